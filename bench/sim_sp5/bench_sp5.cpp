// How fast the simulated SP5 unit hands samples to a reading loop
// (rythme=immediat, journal off), and how closely rythme=reel keeps to the
// programmed period.
#include <benchmark/benchmark.h>

#include <chrono>

#include "sp5_charge.h"

using essai::sp5;

namespace {

constexpr std::uint64_t trames_max = (1u << 24) - 1;  // the 24-bit point count

void demarrer(sp5& u, unsigned char voies, std::uint64_t periode, std::uint64_t trames,
              int taille) {
  u.Reset();
  u.entrees(voies, std::vector<int>(8, 0), periode, trames);
  u.TailleTransfertFifo(taille);
  u.ViderFifo();
  u.bits_36(0x01);
}

// A driver's reading loop: LireFifo until something comes, then take it.
void lecture_immediate(benchmark::State& etat, const char* signaux) {
  const auto voies = static_cast<unsigned char>(etat.range(0));
  const int taille = static_cast<int>(etat.range(1));
  sp5 u(std::string("rythme=immediat;") + signaux);
  demarrer(u, voies, 0, trames_max, taille);
  unsigned short tampon[256];
  std::int64_t echantillons = 0;
  for (auto _ : etat) {
    int n = u.LireFifo(tampon);
    if (n <= 0) {  // the count is reached: start again, outside the measure
      etat.PauseTiming();
      u.bits_36(0, 0x01);
      u.bits_36(0x01);
      etat.ResumeTiming();
      n = u.LireFifo(tampon);
    }
    benchmark::DoNotOptimize(tampon[0]);
    echantillons += n;
  }
  etat.SetItemsProcessed(echantillons);  // items_per_second: samples per second
}

const char* constantes =
    "e0=constante(1);e1=constante(-2);e2=constante(3);e3=constante(0.5);"
    "e4=constante(4);e5=constante(-4);e6=constante(0.05);e7=constante(9)";

void BM_immediat_constantes(benchmark::State& etat) { lecture_immediate(etat, constantes); }
void BM_immediat_signaux_par_defaut(benchmark::State& etat) { lecture_immediate(etat, ""); }

// rythme=reel: read N samples at a programmed rate and compare the time taken
// with N x period. "rapport" is the measured rate over the programmed one.
void BM_reel_cadence(benchmark::State& etat) {
  const auto code_periode = static_cast<std::uint64_t>(etat.range(0));
  const double periode_s = static_cast<double>(code_periode + 1) * 1e-7;
  const std::uint64_t trames = 20000;
  sp5 u("rythme=reel");
  unsigned short tampon[256];
  double rapport = 0;
  std::int64_t appels_vides = 0, echantillons = 0;
  for (auto _ : etat) {
    demarrer(u, 0x01, code_periode, trames, 100);
    const auto debut = std::chrono::steady_clock::now();
    std::uint64_t lus = 0;
    while (lus < trames) {
      const int n = u.LireFifo(tampon);
      if (n > 0)
        lus += static_cast<std::uint64_t>(n);
      else
        ++appels_vides;
    }
    const double duree =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    // The first frame is due at once, the last one (trames - 1) periods later.
    rapport = static_cast<double>(trames - 1) * periode_s / duree;
    echantillons += static_cast<std::int64_t>(lus);
    u.bits_36(0, 0x01);
  }
  etat.SetItemsProcessed(echantillons);
  etat.counters["rapport"] = rapport;
  etat.counters["periode_us"] = periode_s * 1e6;
  etat.counters["appels_vides/ech"] = static_cast<double>(appels_vides) /
                                      static_cast<double>(std::max<std::int64_t>(echantillons, 1));
}

}  // namespace

BENCHMARK(BM_immediat_constantes)->ArgsProduct({{0x01, 0xFF}, {100, 256}});
BENCHMARK(BM_immediat_signaux_par_defaut)->ArgsProduct({{0x01, 0xFF}, {256}});
BENCHMARK(BM_reel_cadence)->Arg(99)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
