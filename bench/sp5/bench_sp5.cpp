// Speed of the SP5 driver against the simulated unit (SP5.dll beside this
// program):
//   - a full-memory acquisition at the shortest period, rythme=immediat;
//   - in rythme=reel, how much longer than the signal a blocking acquisition
//     lasts, and the CPU time the process spends meanwhile. The signal lasts
//     until its last sample, (N - 1) periods after the start;
//   - in rythme=reel, how late a frame becomes visible to a reader of
//     nb_points_acquis after the end of the transfer that holds it (the time
//     of its last sample), counted from the conversion start, which the
//     bench sees by reading register 36 until its run bit is set. How long
//     the thread took to start the conversion after the launch is given
//     apart (`demarrage_ms`): it depends on how soon the system runs a new
//     thread, and an idle machine may take milliseconds.
// The first acquisition of a configuration allocates and touches fresh
// buffers (about 3 ms for full memory here, page faults mostly); later ones
// keep them. The reel figures are of later acquisitions, after one untimed
// run; `premiere_ms` gives the first one's excess.
// The reel benchmarks run twice: reading again at once when nothing has
// arrived (pause 0), and with the driver's short pause between empty reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "can_etat.h"
#include "module_sp5.h"
#include "operations_sp5.h"

namespace {

using horloge = std::chrono::steady_clock;

double secondes_depuis(horloge::time_point t) {
  return std::chrono::duration<double>(horloge::now() - t).count();
}

double cpu_processus() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Opens the unit and configures one input (10 V), `periode` us, `points`.
bool preparer(etat_can& e, const char* rythme, double periode, int points, benchmark::State& state,
              const char* signal = "sinus(1000,5)") {
  const std::string config = std::string("rythme=") + rythme + ";e0=" + signal;
  setenv("SP5_SIMULATION", config.c_str(), 1);
  const int voie = 0;
  const double maximum = 10;
  if (sp5_ouvrir(e) != 1 || sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0) != 1 ||
      sp5_config_echantillon(e, periode, points) != 1) {
    state.SkipWithError(e.message);
    return false;
  }
  return true;
}

void regler_pause(int avec_pause) {
  sp5::pause_lecture_max =
      avec_pause ? std::chrono::microseconds(200) : std::chrono::nanoseconds(0);
}

// 262100 samples (the most one channel can take: whole transfers of 100
// within 262143) at 0.1 us. A constant input keeps the simulated unit's own
// share small (a computed waveform costs it about 30 ns a sample): sinus:1
// for a sine instead. neuves:1 releases the buffers before each acquisition
// (outside the timing), so that each one allocates and touches fresh memory
// as a first acquisition does; neuves:0 is an acquisition repeated with the
// same configuration, which keeps its buffers.
void memoire_pleine_immediat(benchmark::State& state) {
  auto e = std::make_unique<etat_can>();
  if (!preparer(*e, "immediat", 0.1, 262143, state,
                state.range(0) ? "sinus(1000,5)" : "constante(1.5)"))
    return;
  const bool neuves = state.range(1) != 0;
  for (auto _ : state) {
    if (neuves) {
      state.PauseTiming();
      donnees_liberer(*e);
      state.ResumeTiming();
    }
    if (sp5_acquerir(*e) != 1) state.SkipWithError(e->message);
  }
  state.counters["echantillons"] = e->nb_points;
  state.counters["Mech/s"] = benchmark::Counter(static_cast<double>(e->nb_points),
                                                benchmark::Counter::kIsIterationInvariantRate);
  sp5_fermer(*e);
}
BENCHMARK(memoire_pleine_immediat)
    ->ArgNames({"sinus", "neuves"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Args: period in tenths of a microsecond, points, pause (0 or 1).
void bloquante_reel(benchmark::State& state) {
  const double periode = static_cast<double>(state.range(0)) / 10;
  const int points = static_cast<int>(state.range(1));
  regler_pause(static_cast<int>(state.range(2)));
  auto e = std::make_unique<etat_can>();
  if (!preparer(*e, "reel", periode, points, state)) return;
  const double duree = (e->nb_points - 1) * periode * 1e-6;
  const auto t_premiere = horloge::now();
  sp5_acquerir(*e);
  const double premiere = secondes_depuis(t_premiere) - duree;
  double pire = 0, cpu = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_processus();
    const auto t0 = horloge::now();
    if (sp5_acquerir(*e) != 1) state.SkipWithError(e->message);
    const double t = secondes_depuis(t0);
    state.SetIterationTime(t);
    pire = std::max(pire, t - duree);
    cpu += cpu_processus() - cpu0;
  }
  state.counters["signal_ms"] = duree * 1e3;
  state.counters["depassement_max_ms"] = pire * 1e3;
  state.counters["depassement_max_%"] = pire / duree * 100;
  state.counters["cpu_%"] = cpu / (duree * static_cast<double>(state.iterations())) * 100;
  state.counters["premiere_ms"] = premiere * 1e3;
  sp5_fermer(*e);
  regler_pause(1);
}
BENCHMARK(bloquante_reel)
    ->ArgNames({"periode_x10", "points", "pause"})
    ->ArgsProduct({{1}, {262143}, {0, 1}})
    ->ArgsProduct({{10}, {262143}, {0, 1}})
    ->ArgsProduct({{100}, {100000}, {0, 1}})
    ->ArgsProduct({{1000}, {10000}, {0, 1}})
    ->ArgsProduct({{1000000}, {10}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Args as above. A reader thread watches the counter as CanPaquet would.
void visibilite_reel(benchmark::State& state) {
  const double periode = static_cast<double>(state.range(0)) / 10;
  const int points = static_cast<int>(state.range(1));
  regler_pause(static_cast<int>(state.range(2)));
  auto e = std::make_unique<etat_can>();
  if (!preparer(*e, "reel", periode, points, state)) return;
  const int f = e->taille_transfert / e->nb_voies;
  const int transferts = e->nb_points / f;
  sp5_acquerir(*e);  // buffers in place, as for a repeated acquisition
  double demarrage = 0;
  std::vector<double> retards;
  for (auto _ : state) {
    std::vector<double> vue(static_cast<size_t>(transferts), -1);
    const auto avant = horloge::now();
    if (sp5_lancer(*e) != 1) {
      state.SkipWithError(e->message);
      break;
    }
    for (;;) {
      sp5::acces_sp5 acces;
      if (acces.lire(sp5::CONTROLE) & sp5::CONTROLE_CONVERSION) break;
    }
    const auto t0 = horloge::now();
    demarrage = std::max(demarrage, std::chrono::duration<double>(t0 - avant).count());
    const int total = transferts * f;
    for (int n = 0; n < total;) {
      const bool fini = e->en_cours.load(std::memory_order_acquire) == 0;
      const int m = e->nb_points_acquis.load(std::memory_order_acquire);
      if (m > n) {
        const double t = secondes_depuis(t0);
        for (int k = n / f; k < m / f; ++k) vue[static_cast<size_t>(k)] = t;
        n = m;
      }
      if (fini) break;
    }
    while (e->en_cours.load(std::memory_order_acquire)) std::this_thread::yield();
    state.SetIterationTime(secondes_depuis(t0));
    for (int k = 0; k < transferts; ++k)
      retards.push_back(vue[static_cast<size_t>(k)] - ((k + 1) * f - 1) * periode * 1e-6);
  }
  state.counters["transfert_ms"] = f * periode * 1e-3;
  std::sort(retards.begin(), retards.end());
  if (!retards.empty()) {
    double somme = 0;
    for (double r : retards) somme += r;
    state.counters["retard_moyen_ms"] = somme / static_cast<double>(retards.size()) * 1e3;
    state.counters["retard_p99_ms"] = retards[retards.size() * 99 / 100] * 1e3;
    state.counters["retard_max_ms"] = retards.back() * 1e3;
  }
  state.counters["demarrage_ms"] = demarrage * 1e3;
  sp5_fermer(*e);
  regler_pause(1);
}
BENCHMARK(visibilite_reel)
    ->ArgNames({"periode_x10", "points", "pause"})
    ->ArgsProduct({{10}, {262143}, {0, 1}})
    ->ArgsProduct({{100}, {50000}, {0, 1}})
    ->ArgsProduct({{10000}, {1000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
