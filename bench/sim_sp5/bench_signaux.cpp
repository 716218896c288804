// P6: the simulated units' default input signals, samples per second, as
// the units hand them out, in one run:
//   - SP5.dll (loaded as a driver loads it, rythme=immediat): the eight
//     inputs, 10 us apart, read by LireFifo in transfers of 256 words;
//   - the PCI card's model: AcquerirTable of 100000 frames of the eight
//     inputs, 20 us apart;
// beside the coder alone (simulation::codeur_source, what both units call:
// its blocks, and its run with the tables of one repetition that the units
// read) and the exact per-sample formula (code_entree of tension_source, a sin
// call per sine sample) they stand for. Goal: each unit at least 200
// million samples per second. Median of alternating rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "carte.h"
#include "configuration.h"
#include "convertisseur.h"
#include "horloge.h"
#include "signaux.h"
#include "sp5_charge.h"

using namespace simulation;

namespace {

using horloge_bench = std::chrono::steady_clock;
volatile unsigned puits;

double par_seconde(horloge_bench::time_point a, horloge_bench::time_point b, double n) {
  return n / std::chrono::duration<double>(b - a).count();
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr std::uint64_t trames_max = (1u << 24) - 1;  // the 24-bit point count

void demarrer(essai::sp5& u) {
  u.Reset();
  u.entrees(0xFF, std::vector<int>(8, 0), 99, trames_max);  // 10 us
  u.TailleTransfertFifo(256);
  u.ViderFifo();
  u.bits_36(0x01);
}

void afficher(const char* nom, double r, double e) {
  const double but = 200e6;
  std::printf(
      "P6 %s: %.0f million samples/s (exact per-sample formula: %.0f million/s, %.1fx) "
      "(goal >= %.0f million/s) %s\n",
      nom, r / 1e6, e / 1e6, r / e, but / 1e6, r >= but ? "MET" : "MISSED");
}

}  // namespace

int main() {
  const configuration d = configuration_par_defaut();
  essai::sp5 u("rythme=immediat");
  demarrer(u);
  configuration cp = d;
  cp.cadence = rythme::immediat;
  simulation_pci::carte carte(cp);
  const unsigned char liste[] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
  constexpr int trames_pci = 100000;
  std::vector<short> table(static_cast<std::size_t>(trames_pci) * 8 + 1);

  std::vector<codeur_source> codeurs, suivis;
  for (const source& s : d.entrees) codeurs.emplace_back(s, 10.0);
  suivis = codeurs;
  constexpr std::size_t bloc = 256, blocs = 400;
  constexpr std::int64_t pas = 100;  // 10 us
  std::vector<std::uint16_t> codes(bloc);

  std::vector<double> unite, pci, codeur, suivi, exact;
  std::int64_t t = 0, t_suivi = 0;
  for (int tour = 0; tour < 15; ++tour) {
    unsigned somme = 0;
    unsigned short tampon[256];
    constexpr int transferts = 4000;
    auto a = horloge_bench::now();
    std::uint64_t lus = 0;
    for (int k = 0; k < transferts; ++k) {
      int n = u.LireFifo(tampon);
      if (n <= 0) {  // the count is reached: start again
        demarrer(u);
        n = u.LireFifo(tampon);
      }
      lus += static_cast<std::uint64_t>(std::max(n, 0));
      somme += tampon[0];
    }
    auto b = horloge_bench::now();
    carte.PreparerAcquisition(trames_pci, 0, 20.0, liste, 0);
    int nb = 0;
    carte.AcquerirTable(table.data(), &nb);
    somme += static_cast<unsigned>(table[1]);
    auto c = horloge_bench::now();
    for (std::size_t k = 0; k < blocs; ++k, t += static_cast<std::int64_t>(bloc) * pas)
      for (const codeur_source& x : codeurs) {
        x.codes(t, pas, bloc, codes.data());
        somme += codes[bloc - 1];
      }
    auto m = horloge_bench::now();
    for (std::size_t k = 0; k < blocs; ++k, t_suivi += static_cast<std::int64_t>(bloc) * pas)
      for (codeur_source& x : suivis) {
        x.codes_suivis(t_suivi, pas, bloc, codes.data());
        somme += codes[bloc - 1];
      }
    auto y = horloge_bench::now();
    for (std::size_t k = 0; k < blocs / 8; ++k, t += static_cast<std::int64_t>(bloc) * pas)
      for (const source& s : d.entrees)
        for (std::size_t i = 0; i < bloc; ++i)
          somme += static_cast<unsigned>(code_entree(
              tension_source(s, static_cast<double>(t + static_cast<std::int64_t>(i) * pas) *
                                    secondes_par_tic),
              10.0));
    auto z = horloge_bench::now();
    puits = somme;
    suivi.push_back(par_seconde(m, y, static_cast<double>(blocs * bloc * suivis.size())));
    unite.push_back(par_seconde(a, b, static_cast<double>(lus)));
    pci.push_back(par_seconde(b, c, static_cast<double>(nb) * 8.0));
    codeur.push_back(par_seconde(c, m, static_cast<double>(blocs * bloc * codeurs.size())));
    exact.push_back(par_seconde(y, z, static_cast<double>(blocs / 8 * bloc * d.entrees.size())));
  }
  const double e = mediane(exact);
  afficher("SP5.dll, LireFifo, eight default inputs", mediane(unite), e);
  afficher("PCI card, AcquerirTable, eight default inputs", mediane(pci), e);
  std::printf(
      "   (SP5.dll's first round, a fresh acquisition that builds its channels' tables: %.0f "
      "million samples/s)\n",
      unite.front() / 1e6);
  std::printf(
      "   (the coder alone, eight default inputs by blocks of %zu: %.0f million samples/s by the "
      "blocks, %.0f following a run with its tables)\n",
      bloc, mediane(codeur) / 1e6, mediane(suivi) / 1e6);
  return 0;
}
