#include "signaux_win32.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace {

// A lock-free atomic is safe to store from a signal handler.
std::atomic<int> signal_recu{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<unsigned> nombre_signaux{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void noter_signal(int) {
  nombre_signaux.fetch_add(1, std::memory_order_relaxed);
  signal_recu.store(1, std::memory_order_relaxed);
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
    detourner(SIGTERM, false);
    detourner(SIGINT, true);
    detourner(SIGHUP, true);
  });
}

unsigned signaux_recus() { return nombre_signaux.load(std::memory_order_relaxed); }

bool signal_en_attente() {
  return signal_recu.load(std::memory_order_relaxed) != 0 && signal_recu.exchange(0) != 0;
}

}  // namespace win32_signaux
