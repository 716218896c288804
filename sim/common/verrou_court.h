// The lock of a simulated unit's entry points. A reading loop calls LireFifo
// thousands of times per acquisition, each call held for well under a
// microsecond and almost never contended (the driver serialises its own
// calls): a std::mutex there is the most expensive part of the call in the
// Windows build (winpthreads under Wine: about 21 ns a lock and unlock,
// against 9 for one exchange). A holder that stays long (a journal line
// written to a slow disk, a replay reading its trace) costs a waiter some
// spinning, then yields, then short sleeps: never a processor for long.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace simulation {

class verrou_court {
 public:
  void lock() {
    for (int essais = 0; pris_.exchange(true, std::memory_order_acquire);) {
      while (pris_.load(std::memory_order_relaxed)) attendre(++essais);
    }
  }
  void unlock() { pris_.store(false, std::memory_order_release); }

 private:
  static void attendre(int essais) {
    if (essais < 64) return;
    if (essais < 1024)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

  std::atomic<bool> pris_{false};
};

}  // namespace simulation
