#include "minuterie.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// NtSetTimerResolution(wanted in 100 ns, set or give back, actual) and
// NtDelayExecution(alertable, relative time in 100 ns when negative): ntdll
// is part of every Windows, and looking them up spares an import.
using regler_resolution_t = LONG(NTAPI*)(ULONG, BOOLEAN, PULONG);
using delai_t = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);

void* dans_ntdll(const char* nom) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(ntdll, nom));
}

regler_resolution_t regler_resolution() {
  return reinterpret_cast<regler_resolution_t>(dans_ntdll("NtSetTimerResolution"));
}

delai_t delai() {
  static const delai_t d = reinterpret_cast<delai_t>(dans_ntdll("NtDelayExecution"));
  return d;
}

constexpr ULONG RESOLUTION_VOULUE = 5000;  // 0.5 ms

// Which sleep keeps its deadlines better here, chosen once for the process
// from the sleeps themselves: the first ESSAIS of each, taken in turn, and
// the smaller mean overrun wins. The waitable timer is the one Windows makes
// fine; but where its wake-ups go through a server (Wine's do: 0.9 ms late
// for a 0.4 ms sleep and 70 us of CPU a wake-up on our machine, against
// 0.15 ms and 30 us for NtDelayExecution, a plain sleep there), the delay
// does better. The delay sleeps in steps of the system's timer resolution,
// which is the process's own business only where the process raised it: a
// resolution that another program raised may fall back to Windows' usual
// 15.6 ms at any moment, and each delay would then be a late frame. So a
// minuterie tries and uses the delay only while it holds a resolution of
// 1 ms or finer that it raised itself.
constexpr int ESSAIS = 8;
constexpr ULONG RESOLUTION_ESSAI = 10000;   // 1 ms
std::atomic<int> essais{0};                 // sleeps measured, both kinds
std::atomic<long long> retard_minuteur{0};  // summed, ns
std::atomic<long long> retard_delai{0};
enum : int { INDECIS, MINUTEUR, DELAI };
std::atomic<int> choix{INDECIS};

// Whether this sleep is a delay; `essai` set when its overrun is to be
// noted. `resolution_fine`: the caller holds a raised resolution.
bool par_delai(bool resolution_fine, bool& essai) {
  essai = false;
  if (!resolution_fine || delai() == nullptr) return false;
  const int c = choix.load(std::memory_order_relaxed);
  if (c != INDECIS) return c == DELAI;
  const int n = essais.load();
  if (n >= 2 * ESSAIS) {
    choix.store(retard_delai.load() < retard_minuteur.load() ? DELAI : MINUTEUR);
    return choix.load() == DELAI;
  }
  essai = true;
  return n % 2 == 1;
}

void noter(bool delai_pris, long long retard_ns) {
  (delai_pris ? retard_delai : retard_minuteur).fetch_add(retard_ns < 0 ? 0 : retard_ns);
  essais.fetch_add(1);
}

}  // namespace

// Nothing is taken before the first sleep: an acquisition whose unit always
// has words ready never sleeps, and under Wine the timer's creation and
// closing are two round trips to its server, some 5 % of a full-memory
// acquisition.
minuterie::minuterie() = default;

void minuterie::preparer() {
  prete_ = true;
  minuteur_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
  const bool haute_resolution = minuteur_ != nullptr;
  if (!haute_resolution) minuteur_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  // Raised where the plain timer needs it, and where the delay may still be
  // chosen (undecided, or chosen already), which needs it too.
  const bool delai_possible = delai() != nullptr && choix.load() != MINUTEUR;
  if (haute_resolution && !delai_possible) return;
  if (auto regler = regler_resolution()) {
    ULONG obtenue = 0;
    resolution_levee_ = regler(RESOLUTION_VOULUE, TRUE, &obtenue) >= 0;
    resolution_fine_ = resolution_levee_ && obtenue <= RESOLUTION_ESSAI;
  }
}

minuterie::~minuterie() {
  if (resolution_levee_) {
    ULONG obtenue = 0;
    if (auto regler = regler_resolution()) regler(RESOLUTION_VOULUE, FALSE, &obtenue);
  }
  if (minuteur_ != nullptr) CloseHandle(minuteur_);
}

const char* minuterie::genre() {
  switch (choix.load()) {
    case DELAI:
      return "NtDelayExecution (it kept its deadlines better than the waitable timer)";
    case MINUTEUR:
      return "waitable timer";
    default:
      return "waitable timer or NtDelayExecution (being compared)";
  }
}

void minuterie::dormir_jusqua(horloge::time_point echeance) {
  const auto reste = echeance - horloge::now();
  if (reste <= horloge::duration::zero()) return;
  if (!prete_) preparer();
  const auto centaines = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count() / 100;
  LARGE_INTEGER du;
  du.QuadPart = -static_cast<LONGLONG>(centaines < 1 ? 1 : centaines);  // relative
  bool essai = false;
  const bool delai_pris =
      minuteur_ == nullptr ? delai() != nullptr : par_delai(resolution_fine_, essai);
  bool dormi = false;
  if (delai_pris) {
    dormi = delai()(FALSE, &du) >= 0;
  } else if (minuteur_ != nullptr && SetWaitableTimer(minuteur_, &du, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(minuteur_, INFINITE);
    dormi = true;
  }
  if (!dormi) {
    Sleep(static_cast<DWORD>(centaines / 10000));
    return;
  }
  if (essai)
    noter(delai_pris,
          std::chrono::duration_cast<std::chrono::nanoseconds>(horloge::now() - echeance).count());
}

#else

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

timespec en_timespec(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

}  // namespace

minuterie::minuterie() = default;
const char* minuterie::genre() { return "clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME)"; }
minuterie::~minuterie() = default;

// steady_clock is CLOCK_MONOTONIC here, so its time points are the
// deadline's own.
void minuterie::dormir_jusqua(horloge::time_point echeance) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(echeance.time_since_epoch()).count();
  if (ns <= 0) return;
  const timespec t = en_timespec(ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {}
}

#endif

#if !defined(_WIN32)

bool minuterie::veiller_jusqua(horloge::time_point echeance, const int* descripteurs, int n) {
  constexpr int MAX = 4;
  pollfd p[MAX]{};
  n = std::clamp(n, 0, MAX);
  for (int i = 0; i < n; ++i) {
    p[i].fd = descripteurs[i];
#if defined(POLLRDHUP)
    p[i].events = POLLIN | POLLRDHUP;
#else
    p[i].events = POLLIN;
#endif
  }
  const auto reste =
      std::chrono::duration_cast<std::chrono::nanoseconds>(echeance - horloge::now());
  if (reste.count() <= 0) return false;
#if defined(__linux__)
  // ppoll's timeout runs on the same high-resolution timer as
  // clock_nanosleep, but Linux lets it fire anywhere up to 0.1 % of its
  // length late (0.9 ms for 0.9 s) where clock_nanosleep gets 50 us: asked
  // for that much earlier, it fires at the deadline on an idle processor
  // and at worst that much before it, which the caller's next look sees
  // (a second sleep for the rest would cost a wake-up each time).
  const auto demande = reste - reste / 1000;
  const timespec t = en_timespec(demande.count());
  const int r = ppoll(p, static_cast<nfds_t>(n), &t, nullptr);
#else
  const auto ms = (reste.count() + 999999) / 1000000;
  const int r = poll(p, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(ms, 1 << 30)));
#endif
  // A signal (EINTR) is one of the causes; any other failure is given back
  // as a wake-up too, so that the caller looks and never oversleeps.
  return r != 0;
}

#endif
