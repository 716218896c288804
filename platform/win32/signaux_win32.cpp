#include "signaux_win32.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <mutex>

namespace {

// A lock-free atomic is safe to store from a signal handler.
std::atomic<int> signal_recu{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<unsigned> nombre_signaux{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The self-pipe: written by the handler (write is async-signal-safe), read
// by whoever waits. Set once, before any handler can run.
std::atomic<int> reveil_lecture{-1};
std::atomic<int> reveil_ecriture{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void ecrire_reveil() {
  const int fd = reveil_ecriture.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A full pipe already wakes the wait: the byte is not needed then.
    const int erreur = errno;
    const char octet = 1;
    [[maybe_unused]] const ssize_t r = write(fd, &octet, 1);
    errno = erreur;
  }
}

extern "C" void noter_signal(int) {
  nombre_signaux.fetch_add(1, std::memory_order_relaxed);
  signal_recu.store(1, std::memory_order_relaxed);
  ecrire_reveil();
}

bool sans_blocage(int fd) {
  const int drapeaux = fcntl(fd, F_GETFL);
  return drapeaux >= 0 && fcntl(fd, F_SETFL, drapeaux | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void creer_reveil() {
  int fds[2];
  if (pipe(fds) != 0) return;
  if (!sans_blocage(fds[0]) || !sans_blocage(fds[1])) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  reveil_lecture.store(fds[0]);
  reveil_ecriture.store(fds[1]);
}

void detourner(int numero, bool respecter_ignore) {
  struct sigaction ancienne {};
  if (sigaction(numero, nullptr, &ancienne) != 0) return;
  // A program started under nohup, or in the background by a shell, was
  // meant not to hear SIGHUP or SIGINT; it keeps that.
  if (respecter_ignore && ancienne.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = noter_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(numero, &action, nullptr);
}

}  // namespace

namespace win32_signaux {

void installer() {
  static std::once_flag fait;
  std::call_once(fait, [] {
    creer_reveil();
    detourner(SIGTERM, false);
    detourner(SIGINT, true);
    detourner(SIGHUP, true);
  });
}

unsigned signaux_recus() { return nombre_signaux.load(std::memory_order_relaxed); }

bool signal_en_attente() {
  return signal_recu.load(std::memory_order_relaxed) != 0 && signal_recu.exchange(0) != 0;
}

int descripteur_reveil() { return reveil_lecture.load(); }

void vider_reveil() {
  const int fd = reveil_lecture.load();
  if (fd < 0) return;
  char octets[64];
  while (read(fd, octets, sizeof octets) > 0) {}
}

void reveiller() { ecrire_reveil(); }

}  // namespace win32_signaux
