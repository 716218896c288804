// The unit's clock, in ticks of 100 ns (the finest step of either unit's
// sampling clock), so that frame times are exact integers.
#pragma once

#include <chrono>
#include <cstdint>

#include "configuration.h"

namespace simulation {

using tics = std::int64_t;
constexpr double secondes_par_tic = 1e-7;
constexpr tics tics_max = INT64_MAX;

// a * b, saturated at tics_max (both non-negative): a time that far away
// is never reached, and an overflow would wrap it into the past.
tics produit_sature(tics a, tics b);

// reel: the monotonic clock, counted from the construction or the last
// remettre_a_zero; it never goes back.
// immediat: a virtual clock that only avancer_jusqu_a moves, the unit moving
// it to the time of the samples it has produced.
class horloge {
 public:
  explicit horloge(rythme cadence = rythme::reel);

  rythme cadence() const { return cadence_; }
  tics maintenant() const;
  double secondes() const { return static_cast<double>(maintenant()) * secondes_par_tic; }

  // immediat: moves the virtual time forward to t (never back); reel: nothing.
  void avancer_jusqu_a(tics t);
  // Time 0 is now (reel) / the virtual time goes back to 0 (immediat).
  void remettre_a_zero();

 private:
  rythme cadence_;
  std::chrono::steady_clock::time_point origine_;
  tics virtuel_ = 0;
};

}  // namespace simulation
