// The finest sleep the system offers, to an absolute time of the steady
// clock: the reading loop sleeps until shortly before a transfer is due.
// POSIX: clock_nanosleep on CLOCK_MONOTONIC with TIMER_ABSTIME. Windows: a
// high-resolution waitable timer where the system has one; otherwise a plain
// waitable timer with the system's timer resolution raised (through ntdll,
// looked up at run time) for the life of the object, and given back after.
#ifndef PLATFORM_WIN32_MINUTERIE_H
#define PLATFORM_WIN32_MINUTERIE_H

#include <chrono>

class minuterie {
 public:
  using horloge = std::chrono::steady_clock;

  minuterie();
  ~minuterie();
  minuterie(const minuterie&) = delete;
  minuterie& operator=(const minuterie&) = delete;

  // Returns at `echeance` or a little after it; at once when it has passed.
  void dormir_jusqua(horloge::time_point echeance);

 private:
  void* minuteur_ = nullptr;  // Windows: the waitable timer
  bool resolution_levee_ = false;
};

#endif
