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

#include <time.h>

#include <cerrno>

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
