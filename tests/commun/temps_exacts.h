// The exact sample time of a frame, as a decimal read back: frame f of a
// period of d tenths of a microsecond is f x d / 10^7 s exactly, written out
// in decimal and converted by strtod, which rounds to the nearest double. A
// driver's time is right when it is that double, bit for bit.
#ifndef TESTS_COMMUN_TEMPS_EXACTS_H
#define TESTS_COMMUN_TEMPS_EXACTS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline double temps_exact(uint64_t trame, uint64_t dixiemes_us) {
  const uint64_t n = trame * dixiemes_us;  // tenths of a microsecond
  char texte[64];
  std::snprintf(texte, sizeof texte, "%llu.%07llu", static_cast<unsigned long long>(n / 10000000),
                static_cast<unsigned long long>(n % 10000000));
  return std::strtod(texte, nullptr);
}

#endif
