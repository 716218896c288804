// The finest sleep the system offers, to an absolute time of the steady
// clock: the reading loop sleeps until shortly before a transfer is due.
// POSIX: clock_nanosleep on CLOCK_MONOTONIC with TIMER_ABSTIME. Windows: a
// high-resolution waitable timer where the system has one; otherwise a plain
// waitable timer with the system's timer resolution raised (through ntdll,
// looked up at run time) from the object's first sleep to its end, and given
// back after; NtDelayExecution where it keeps deadlines better than the
// timer (Wine), tried and used only while the object holds a resolution it
// raised itself.
// On POSIX also a sleep that descriptors (a socket, a signal's pipe) wake.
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

  // Which sleep the process uses, for the benchmarks' reports.
  static const char* genre();

#if !defined(_WIN32)
  // The same sleep, on the same timer (ppoll's timeout on Linux), cut short
  // as soon as one of the `n` descriptors is readable or at its end, or a
  // signal interrupts it: true then, false at the deadline. Dearer than
  // dormir_jusqua by the descriptors' look: for long sleeps that something
  // else may have to end.
  static bool veiller_jusqua(horloge::time_point echeance, const int* descripteurs, int n);
#endif

 private:
#if defined(_WIN32)
  void preparer();  // the timer and the resolution, at the first sleep
#endif
  void* minuteur_ = nullptr;       // Windows: the waitable timer
  bool resolution_levee_ = false;  // Windows: raised by this object, given back at its end
  bool resolution_fine_ = false;   // ... to 1 ms or finer: the delay may be tried and used
  bool prete_ = false;
};

#endif
