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

// a / b for a >= 0 and b > 0, as a / b gives it. A unit divides times by
// periods at every call of a reading loop; in the 32-bit build a 64-bit
// division is a library call (__divdi3) that costs more than the rest of
// the call: here a quotient that fits 32 bits is one 32-bit division, and
// a divisor below 2^16 divides the rest in three 32-bit steps.
inline std::int64_t quotient(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
  if ((ua | ub) <= UINT32_MAX)
    return static_cast<std::uint32_t>(ua) / static_cast<std::uint32_t>(ub);
  if (ub > 0xFFFF) return a / b;
  const auto d = static_cast<std::uint32_t>(ub), haut = static_cast<std::uint32_t>(ua >> 32);
  const auto bas = static_cast<std::uint32_t>(ua);
  // Long division by halves of 16 bits: each partial dividend, a remainder
  // below d (< 2^16) followed by 16 bits, fits 32 bits.
  const std::uint32_t q_haut = haut / d, r_haut = haut % d;
  const std::uint32_t n1 = r_haut << 16 | bas >> 16;
  const std::uint32_t q1 = n1 / d, n2 = (n1 % d) << 16 | (bas & 0xFFFF);
  const std::uint32_t q2 = n2 / d;
  return static_cast<std::int64_t>(std::uint64_t{q_haut} << 32 | std::uint64_t{q1} << 16 | q2);
}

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
