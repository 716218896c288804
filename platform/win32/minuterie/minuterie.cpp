#include "minuterie.h"

#if defined(_WIN32)

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// NtSetTimerResolution(wanted in 100 ns, set or give back, actual): ntdll is
// part of every Windows, and looking it up spares an import.
using regler_resolution_t = LONG(NTAPI*)(ULONG, BOOLEAN, PULONG);

regler_resolution_t regler_resolution() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<regler_resolution_t>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetTimerResolution")));
}

constexpr ULONG RESOLUTION_VOULUE = 5000;  // 0.5 ms

}  // namespace

minuterie::minuterie() {
  minuteur_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
  if (minuteur_ != nullptr) return;
  minuteur_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  if (auto regler = regler_resolution()) {
    ULONG obtenue = 0;
    resolution_levee_ = regler(RESOLUTION_VOULUE, TRUE, &obtenue) >= 0;
  }
}

minuterie::~minuterie() {
  if (resolution_levee_) {
    ULONG obtenue = 0;
    if (auto regler = regler_resolution()) regler(RESOLUTION_VOULUE, FALSE, &obtenue);
  }
  if (minuteur_ != nullptr) CloseHandle(minuteur_);
}

void minuterie::dormir_jusqua(horloge::time_point echeance) {
  const auto reste = echeance - horloge::now();
  if (reste <= horloge::duration::zero()) return;
  const auto centaines = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count() / 100;
  if (minuteur_ != nullptr) {
    LARGE_INTEGER du;
    du.QuadPart = -static_cast<LONGLONG>(centaines < 1 ? 1 : centaines);  // relative
    if (SetWaitableTimer(minuteur_, &du, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(minuteur_, INFINITE);
      return;
    }
  }
  Sleep(static_cast<DWORD>(centaines / 10000));
}

#else

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

minuterie::minuterie() = default;
minuterie::~minuterie() = default;

// steady_clock is CLOCK_MONOTONIC here, so its time points are the
// deadline's own.
void minuterie::dormir_jusqua(horloge::time_point echeance) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(echeance.time_since_epoch()).count();
  if (ns <= 0) return;
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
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
  for (;;) {
    const auto reste =
        std::chrono::duration_cast<std::chrono::nanoseconds>(echeance - horloge::now());
    if (reste.count() <= 0) return false;
#if defined(__linux__)
    // ppoll's timeout runs on the same high-resolution timer as
    // clock_nanosleep: the deadline is kept as closely.
    timespec t{};
    t.tv_sec = static_cast<time_t>(reste.count() / 1000000000);
    t.tv_nsec = static_cast<long>(reste.count() % 1000000000);
    const int r = ppoll(p, static_cast<nfds_t>(n), &t, nullptr);
#else
    const auto ms = (reste.count() + 999999) / 1000000;
    const int r =
        poll(p, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(ms, 1 << 30)));
#endif
    // A signal (EINTR) is one of the causes; any other failure is given
    // back as a wake-up too, so that the caller looks and never oversleeps.
    if (r != 0) return true;
  }
}

#endif
