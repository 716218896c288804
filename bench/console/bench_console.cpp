// The console's printing of reals against std::to_chars alone, per real, in
// one run: ecrire_reel into a buffer (the form a reply line is built from)
// against the shortest std::to_chars into a buffer. Two sets: the voltages a 12-bit
// converter gives on the SP5 ranges, and reals spread over every exponent.
// Rounds alternate the two sides; the figure is the median of the rounds'
// ratios. Goal: at most 1.5 times std::to_chars.
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "expression.h"

namespace {

using horloge = std::chrono::steady_clock;

volatile std::size_t puits;

double par_reel(horloge::time_point a, horloge::time_point b, std::size_t n) {
  return std::chrono::duration<double, std::nano>(b - a).count() / static_cast<double>(n);
}

struct figure {
  double console_ns, to_chars_ns, ratio;
};

figure mesurer(const std::vector<double>& v, int tours) {
  std::vector<double> c, t, r;
  char tampon[64];
  for (int k = 0; k < tours; ++k) {
    auto a = horloge::now();
    std::size_t total = 0;
    for (double x : v)
      total +=
          static_cast<std::size_t>(std::to_chars(tampon, tampon + sizeof tampon, x).ptr - tampon);
    auto m = horloge::now();
    for (double x : v) total += static_cast<std::size_t>(console::ecrire_reel(tampon, x) - tampon);
    auto z = horloge::now();
    puits = total;
    t.push_back(par_reel(a, m, v.size()));
    c.push_back(par_reel(m, z, v.size()));
    r.push_back(c.back() / t.back());
  }
  auto mediane = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  return {mediane(c), mediane(t), mediane(r)};
}

}  // namespace

int main() {
  std::mt19937_64 alea(2026);
  const double pleines_echelles[] = {10, 5, 1, 0.2};
  std::vector<double> tensions(100000), reels(100000);
  for (double& x : tensions)
    x = (static_cast<double>(alea() % 4096) - 2048) / 2048 * pleines_echelles[alea() % 4];
  for (double& x : reels) {
    do x = std::bit_cast<double>(alea());
    while (!std::isfinite(x));
  }
  const double but = 1.5;
  bool tout = true;
  for (auto [nom, v] : {std::pair{"voltages of 12-bit codes", &tensions},
                        std::pair{"reals of every exponent", &reels}}) {
    figure f = mesurer(*v, 31);
    tout = tout && f.ratio <= but;
    std::printf(
        "console printing, %s: %.1f ns/real, std::to_chars %.1f ns/real, ratio %.2f (goal <= %.1f) %s\n",
        nom, f.console_ns, f.to_chars_ns, f.ratio, but, f.ratio <= but ? "MET" : "MISSED");
  }
  return 0;
}
