/*
 * Measures time in 100 ns ticks, either from the monotonic clock relative to an origin or from a
 * counter moved by hand.
 */
#include "horloge.h"

#include <limits>

namespace simulation {

tics produit_sature(tics a, tics b) {
  if (a <= 0 || b <= 0) return 0;
  // Dividing the limit by b detects overflow without causing it; the test above keeps b from being
  // zero.
  if (a > std::numeric_limits<tics>::max() / b) return tics_max;
  return a * b;
}

horloge::horloge(rythme cadence) : cadence_(cadence), origine_(std::chrono::steady_clock::now()) {}

tics horloge::maintenant() const {
  if (cadence_ == rythme::immediat) return virtuel_;
  const auto ecoule = std::chrono::steady_clock::now() - origine_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ecoule).count();
  return ns < 0 ? ns / 100 : quotient(ns, 100);
}

void horloge::avancer_jusqu_a(tics t) {
  if (cadence_ == rythme::immediat && t > virtuel_) virtuel_ = t;
}

void horloge::remettre_a_zero() {
  origine_ = std::chrono::steady_clock::now();
  virtuel_ = 0;
}

}  // namespace simulation
