// The fast coder of sim/common against the exact formula it stands for:
// code for code, over millions of samples of the default signals and of
// sines of many frequencies, amplitudes and ranges, near boundaries too;
// its strided blocks; and both units, which produce their samples with it,
// against the same formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "carte.h"
#include "configuration.h"
#include "convertisseur.h"
#include "horloge.h"
#include "signaux.h"
#include "sp5_charge.h"

using namespace simulation;

namespace {

void comparer(const source& s, double pleine_echelle, std::int64_t debut, std::int64_t pas,
              std::size_t n) {
  const codeur_source c(s, pleine_echelle);
  std::vector<std::uint16_t> codes(n);
  c.codes(debut, pas, n, codes.data());
  for (std::size_t k = 0; k < n; ++k) {
    const double t =
        static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
    const int exact = code_entree(tension_source(s, t), pleine_echelle);
    ASSERT_EQ(codes[k], exact) << "t = " << t << " F = " << pleine_echelle << " A = " << s.amplitude
                               << " f = " << s.frequence;
    ASSERT_EQ(c.code(t), exact) << t;
  }
}

TEST(CodeurSource, LesSignauxParDefautCodePourCode) {
  const configuration d = configuration_par_defaut();
  for (const source& s : d.entrees)
    for (double f : {10.0, 5.0, 1.0, 0.2}) comparer(s, f, 0, 100, 200000);  // 10 us, 20 s
}

TEST(CodeurSource, DesFormesQuelconquesCodePourCode) {
  std::mt19937_64 alea(99);
  std::uniform_real_distribution<double> frequence(0.0, 50000.0), amplitude(-30.0, 30.0);
  const double gammes[] = {10.0, 5.0, 1.0, 0.2, 0.05, 1e-3};
  for (int k = 0; k < 600; ++k) {
    // Sines, and squares and triangles, whose codes the blocks compute
    // by the exact formula's own operations.
    const forme formes[] = {forme::sinus, forme::triangle, forme::carre};
    const source s{formes[k % 3], 0.0, frequence(alea), amplitude(alea)};
    comparer(s, gammes[k % 6], static_cast<std::int64_t>(alea() % 100000000),
             1 + static_cast<std::int64_t>(alea() % 1000), 20000);
  }
  // Amplitudes whose peaks sit on a code boundary, and huge or tiny ones.
  for (double a : {10.0, 5.0, 10.0 * 2047.5 / 2048.0, 1e6, 1e-9, 0.0})
    comparer({forme::sinus, 0.0, 50.0, a}, 10.0, 0, 1, 400000);
}

TEST(CodeurSource, LesAutresFormesEtLesCasLimites) {
  const source autres[] = {
      {forme::constante, 1.5, 0, 0},   {forme::carre, 0, 20, 2},     {forme::triangle, 0, 10, 8},
      {forme::sortie1, 0, 0, 0},       {forme::sinus, 0, 0, 5},      {forme::sinus, 0, 1e12, 5},
      {forme::sinus, 0, 50, HUGE_VAL}, {forme::sinus, 0, 50, 1e308},
  };
  for (const source& s : autres)
    for (double f : {10.0, 0.0, std::nan("")}) comparer(s, f, 0, 37, 20000);
  comparer({forme::sinus, 0, 50, 5}, 10.0, INT64_MAX / 4, 1, 1000);  // late times: phase rounding
}

TEST(CodeurSource, LesBlocsEspacesEtDecalesSansDeborder) {
  // Lengths around the two-sample, eight-sample and 256-sample steps,
  // strides of interleaved frames, the SP5's shift: every code in its
  // place, nothing written between.
  const configuration d = configuration_par_defaut();
  for (const source& s : {d.entrees[0], d.entrees[1], d.entrees[2], d.entrees[3],
                          source{forme::sinus, 0, 777.7, 1e7}})
    for (std::size_t n : {1u, 2u, 7u, 8u, 9u, 255u, 256u, 257u, 1000u})
      for (std::ptrdiff_t foulee : {1, 3, 8})
        for (unsigned decalage : {0u, 4u}) {
          const codeur_source c(s, 5.0);
          std::vector<std::uint16_t> sortie(n * static_cast<std::size_t>(foulee) + 16, 0xABCD);
          c.codes(12345, 37, n, sortie.data() + 1, foulee, decalage);
          for (std::size_t k = 0; k < sortie.size(); ++k) {
            const std::size_t i = k - 1;
            const bool place = k >= 1 && i % static_cast<std::size_t>(foulee) == 0 &&
                               i / static_cast<std::size_t>(foulee) < n;
            if (!place) {
              ASSERT_EQ(sortie[k], 0xABCD) << "n " << n << " foulee " << foulee << " k " << k;
              continue;
            }
            const auto j = static_cast<std::int64_t>(i / static_cast<std::size_t>(foulee));
            const int exact = code_entree(
                tension_source(s, static_cast<double>(12345 + j * 37) * secondes_par_tic), 5.0);
            ASSERT_EQ(sortie[k], static_cast<std::uint16_t>(exact << decalage))
                << "n " << n << " j " << j;
          }
        }
}

// A coder following one run, called by pieces of random lengths from tick
// debut on, against the exact formula; whether it ends on a table.
void comparer_suivi(const source& s, double pleine_echelle, std::int64_t debut, std::int64_t pas,
                    std::size_t n, bool table_attendue, std::ptrdiff_t foulee = 1,
                    unsigned decalage = 0) {
  codeur_source c(s, pleine_echelle);
  std::mt19937_64 alea(static_cast<std::uint64_t>(debut + pas) ^ n);
  std::vector<std::uint16_t> sortie;
  for (std::size_t fait = 0; fait < n;) {
    const std::size_t m = std::min<std::size_t>(n - fait, 1 + alea() % 700);
    sortie.assign(m * static_cast<std::size_t>(foulee), 0xABCD);
    const std::int64_t t0 = debut + static_cast<std::int64_t>(fait) * pas;
    c.codes_suivis(t0, pas, m, sortie.data(), foulee, decalage);
    for (std::size_t k = 0; k < m; ++k) {
      const double t =
          static_cast<double>(t0 + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
      const int exact = code_entree(tension_source(s, t), pleine_echelle);
      ASSERT_EQ(sortie[k * static_cast<std::size_t>(foulee)],
                static_cast<std::uint16_t>(exact << decalage))
          << "tic " << t0 + static_cast<std::int64_t>(k) * pas << " F = " << pleine_echelle
          << " A = " << s.amplitude << " f = " << s.frequence << " forme "
          << static_cast<int>(s.type);
      if (foulee > 1) {
        ASSERT_EQ(sortie[k * static_cast<std::size_t>(foulee) + 1], 0xABCD);
      }
    }
    fait += m;
  }
  EXPECT_EQ(c.table_prete(), table_attendue)
      << "f = " << s.frequence << " pas " << pas << " debut " << debut;
}

TEST(CodeurSource, LesTablesDeRepetitionCodePourCode) {
  // Each default signal over several repetitions at the units' steps.
  const configuration d = configuration_par_defaut();
  for (const source& s : d.entrees)
    for (double f : {10.0, 1.0}) {
      const bool periodique = !source_constante(s);
      comparer_suivi(s, f, 0, 100, 250000, periodique);         // SP5, 10 us: 1 Hz = 100000
      comparer_suivi(s, f, 75, 200, 130000, periodique, 9, 0);  // PCI, 20 us, 7.5 us late
    }
  // Squares whose edges fall on samples (phases exactly 0 and 1/2, where
  // the rounding of later periods' phases takes either side), many periods
  // of short tables, from time 0 and from late times, where the phases'
  // rounding is larger; triangles whose codes change at samples; a table
  // of several periods (3 Hz: 3 periods in
  // 100000 samples of 10 us); a range the signal overflows.
  struct cas {
    source s;
    double pleine_echelle;
    std::int64_t debut, pas;
  };
  const std::int64_t tard = std::int64_t{1} << 36, tres_tard = (std::int64_t{1} << 44) + 3;
  const cas tables[] = {
      {{forme::carre, 0, 2000, 2}, 10, 0, 100},
      {{forme::carre, 0, 2000, 2}, 10, tard, 100},
      {{forme::carre, 0, 50000, 9}, 5, tres_tard, 10},
      {{forme::triangle, 0, 2500, 8}, 10, 0, 4},
      {{forme::triangle, 0, 2500, 8}, 0.2, tard, 4},
      {{forme::sinus, 0, 1000, 10}, 10, 0, 100},
      {{forme::sinus, 0, 1000, 0.5}, 10, tres_tard, 100},
      {{forme::sinus, 0, 3, 5}, 1, 0, 100},
      {{forme::sinus, 0, 12500, 0.5}, 0.05, tard, 16},
      {{forme::sinus, 0, 40000, 9.99}, 10, 0, 25},
      {{forme::triangle, 0, 3, 2}, 10, tard, 100},
      // 8192 samples to a period and a slope of 128 codes a period: y falls
      // on whole codes at one sample in 64, which later periods round to
      // either side.
      {{forme::triangle, 0, 244.140625, 0.15625}, 10, 0, 5},
      {{forme::triangle, 0, 244.140625, 0.15625}, 10, tard, 5},
  };
  for (const cas& c : tables) {
    comparer_suivi(c.s, c.pleine_echelle, c.debut, c.pas, 300000, true);
    comparer_suivi(c.s, c.pleine_echelle, c.debut, c.pas, 210000, true, 8, 4);
  }
  // No table: no whole number of samples to a repetition, too long a one,
  // a run too short to have covered it, too late for any horizon.
  const cas sans[] = {
      {{forme::sinus, 0, 50.000001, 5}, 10, 0, 100},
      {{forme::carre, 0, 0.3, 2}, 10, 0, 100},
      {{forme::sinus, 0, 0.5, 5}, 10, 0, 100},
      {{forme::triangle, 0, 1, 8}, 10, 0, 10},
      {{forme::sinus, 0, 50, 5}, 10, std::int64_t{1} << 50, 100},
  };
  for (const cas& c : sans) comparer_suivi(c.s, c.pleine_echelle, c.debut, c.pas, 120000, false);
  comparer_suivi({forme::sinus, 0, 50, 5}, 10, 0, 100, 1999, false);  // 2000 to a period
}

TEST(CodeurSource, DesRepetitionsQuelconquesCodePourCode) {
  // Random periodic sources (a whole number of periods in N samples), at
  // late times, where the phases' rounding and drift between repetitions
  // are largest and a table's margin must cover them; some runs announced.
  std::mt19937_64 alea(7);
  const forme formes[] = {forme::sinus, forme::carre, forme::triangle};
  const double gammes[] = {10, 5, 1, 0.2, 0.05};
  std::vector<std::uint16_t> sortie(1000);
  int avec_table = 0;
  for (int k = 0; k < 400; ++k) {
    const std::int64_t pas = 1 + static_cast<std::int64_t>(alea() % 400);
    const std::int64_t n = 2 + static_cast<std::int64_t>(alea() % 5000);
    const double f = static_cast<double>(1 + alea() % 5) * 1e7 /
                     (static_cast<double>(n) * static_cast<double>(pas));
    const source s{formes[k % 3], 0, f, std::uniform_real_distribution<double>(-20, 20)(alea)};
    const double pleine_echelle = gammes[alea() % 5];
    codeur_source c(s, pleine_echelle);
    if (k % 2) c.prevoir(std::uint64_t{1} << 30);
    const auto debut = static_cast<std::int64_t>(alea() % (std::uint64_t{1} << (42 + alea() % 6)));
    for (std::int64_t fait = 0; fait < 2 * n + 2000;) {
      const std::size_t m = 1 + alea() % sortie.size();
      const std::int64_t t0 = debut + fait * pas;
      c.codes_suivis(t0, pas, m, sortie.data());
      for (std::size_t i = 0; i < m; ++i) {
        const std::int64_t tic = t0 + static_cast<std::int64_t>(i) * pas;
        const int exact = code_entree(
            tension_source(s, static_cast<double>(tic) * secondes_par_tic), pleine_echelle);
        ASSERT_EQ(sortie[i], exact) << "tic " << tic << " f = " << f << " A = " << s.amplitude
                                    << " F = " << pleine_echelle << " pas " << pas;
      }
      fait += static_cast<std::int64_t>(m);
    }
    avec_table += c.table_prete() ? 1 : 0;
  }
  EXPECT_GT(avec_table, 240);  // the tables were read, not only the blocks (late, steep ones: not)
}

TEST(CodeurSource, UneTableSuitSonHorizonEtSonPas) {
  // A run that crosses the first table's horizon (2^37 ticks) goes on
  // with a further one; a change of step or of the ticks modulo the step
  // is another run; pieces need not follow each other.
  const source s{forme::carre, 0, 2000, 2}, t{forme::sinus, 0, 1000, 10};
  for (const source& x : {s, t}) {
    codeur_source c(x, 10.0);
    std::vector<std::uint16_t> sortie(512);
    const auto verifier = [&](std::int64_t debut, std::int64_t pas, std::size_t n) {
      c.codes_suivis(debut, pas, n, sortie.data());
      for (std::size_t k = 0; k < n; ++k) {
        const double tk =
            static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
        ASSERT_EQ(sortie[k], code_entree(tension_source(x, tk), 10.0)) << debut << " " << k;
      }
    };
    for (std::int64_t k = 0; k < 20; ++k) verifier(k * 51200, 100, 512);
    EXPECT_TRUE(c.table_prete());
    const std::int64_t horizon = std::int64_t{1} << 37;
    for (std::int64_t debut = horizon - 100 * 3000; debut < horizon + 100 * 3000; debut += 51200)
      verifier(debut, 100, 512);
    EXPECT_TRUE(c.table_prete());
    verifier(7 * 51200, 100, 512);  // back to early times
    verifier(5, 100, 512);          // another run: the blocks until it covers a repetition
    EXPECT_FALSE(c.table_prete());
    for (std::int64_t k = 0; k < 400; ++k) verifier(k * 12800 * 3 + 5, 25, 512);
    EXPECT_TRUE(c.table_prete());
    // A run announced long enough builds its table at its first call.
    c = codeur_source(x, 10.0);
    c.prevoir(1000000);
    verifier(300, 100, 512);
    EXPECT_TRUE(c.table_prete());
    for (std::int64_t k = 1; k < 30; ++k) verifier(300 + k * 51200, 100, 512);
    c = codeur_source(x, 10.0);
    c.prevoir(3000);  // a square of 2000 Hz: 50 samples to a period; a sine of 1000 Hz: 100
    verifier(300, 100, 1);
    EXPECT_TRUE(c.table_prete());
    c = codeur_source(x, 10.0);
    c.prevoir(60);
    verifier(300, 100, 1);
    EXPECT_FALSE(c.table_prete());
  }
}

TEST(CodeurSource, LeSp5DonneLaFormuleExacteParTransfertEtParVoie) {
  // The default signals as LireFifo hands them out: transfers that do not
  // hold whole frames, two differential pairs, mixed ranges.
  essai::sp5 u("rythme=immediat");
  const std::vector<int> calibres = {0, 1, 4, 5, 2, 6, 0, 1};
  const double pleines[] = {10, 2, 0.2, 0, 5, 1, 0.1, 0};
  for (unsigned char differentiel : {std::uint8_t{0x00}, std::uint8_t{0x05}}) {
    for (int taille : {100, 256, 7}) {
      u.Reset();
      constexpr std::uint64_t trames = 3001;
      u.entrees(0xFF, calibres, 99, trames, differentiel);
      u.TailleTransfertFifo(taille);
      u.ViderFifo();
      u.bits_36(0x01);
      std::vector<int> voies;
      for (int c = 0; c < 8; ++c)
        if (!(c >= 4 && (differentiel >> (c - 4) & 1))) voies.push_back(c);
      const std::vector<essai::sp5::mot> mots = u.lire(trames * voies.size());
      ASSERT_EQ(mots.size(), trames * voies.size());
      const configuration d = configuration_par_defaut();
      for (std::size_t i = 0; i < mots.size(); ++i) {
        const int c = voies[i % voies.size()];
        const double t = static_cast<double>(static_cast<std::int64_t>(i / voies.size()) * 100) *
                         secondes_par_tic;
        double v = tension_source(d.entrees[static_cast<std::size_t>(c)], t);
        if (c < 4 && (differentiel >> c & 1))
          v -= tension_source(d.entrees[static_cast<std::size_t>(c) + 4], t);
        const int code = code_entree(v, pleines[calibres[static_cast<std::size_t>(c)]]);
        ASSERT_EQ(mots[i], code << 4) << "taille " << taille << " mot " << i << " voie " << c;
      }
      u.bits_36(0, 0x01);
    }
  }
}

TEST(CodeurSource, LesUnitesDonnentLaFormuleExacteSurDesRepetitionsEntieres) {
  // Long enough for every channel's table (1 Hz: 100000 frames of 10 us,
  // 50000 of 20 us), and higher frequencies for many repetitions: each
  // word still the exact formula's code, whole transfers and single words.
  const configuration d = configuration_par_defaut();
  const std::string aigus = "e1=carre(2000,2);e2=triangle(244.140625,0.15625);e6=sinus(12500,9)";
  const configuration config_aigus = lire_configuration(aigus, "essai");
  for (const configuration* c : {&d, &config_aigus}) {
    essai::sp5 u(std::string("rythme=immediat;") + (c == &d ? "" : aigus));
    for (int taille : {256, 7}) {
      constexpr std::uint64_t trames = 210000;
      u.Reset();
      u.entrees(0xFF, std::vector<int>(8, 0), 99, trames);
      u.TailleTransfertFifo(taille);
      u.ViderFifo();
      u.bits_36(0x01);
      const std::vector<essai::sp5::mot> mots = u.lire(trames * 8);
      ASSERT_EQ(mots.size(), trames * 8);
      for (std::size_t i = 0; i < mots.size(); ++i) {
        const double t =
            static_cast<double>(static_cast<std::int64_t>(i / 8) * 100) * secondes_par_tic;
        const int code = code_entree(tension_source(c->entrees[i % 8], t), 10.0);
        ASSERT_EQ(mots[i], code << 4) << "taille " << taille << " mot " << i;
      }
      u.bits_36(0, 0x01);
    }
  }
  for (const configuration* c : {&d, &config_aigus}) {
    configuration config = *c;
    config.cadence = rythme::immediat;
    simulation_pci::carte carte(config);
    const unsigned char liste[] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
    constexpr int trames = 120000;
    std::vector<short> table(trames * 8 + 1);
    carte.PreparerAcquisition(trames, 0, 20.0, liste, 0);
    int n = 0;
    carte.AcquerirTable(table.data(), &n);
    ASSERT_EQ(n, trames);
    for (std::size_t i = 0; i < trames * 8; ++i) {
      const auto f = static_cast<std::int64_t>(i / 8), j = static_cast<std::int64_t>(i % 8);
      const double t = static_cast<double>(f * 200 + j * 25) * secondes_par_tic;
      ASSERT_EQ(table[1 + i], code_entree(tension_source(config.entrees[i % 8], t),
                                          carte.pleine_echelle(static_cast<int>(i % 8))))
          << "trame " << f << " voie " << j;
    }
  }
}

TEST(CodeurSource, LaCartePciDonneLaFormuleExacteParColonne) {
  // Lists with repeated inputs, an output, differential pairs; the frame's
  // inputs 2.5 us apart.
  configuration config = configuration_par_defaut();
  config.cadence = rythme::immediat;
  const std::vector<std::vector<unsigned char>> listes = {
      {0, 1, 2, 3, 4, 5, 6, 7, 255}, {4, 4, 0, 255}, {2, 9, 6, 255}, {7, 255}};
  for (int differentiel : {0, 1})
    for (const auto& liste : listes) {
      simulation_pci::carte carte(config);
      carte.EcrireCalibreEA(2, 3);
      carte.EcrireCalibreEA(4, 4);
      carte.ProgrammerEtatSysteme(1, differentiel);
      constexpr int trames = 2000;
      const std::size_t largeur = liste.size() - 1;
      std::vector<short> table(trames * largeur + 1, 100);
      carte.PreparerAcquisition(trames, 0, 37.5, liste.data(), 0);
      int n = 0;
      carte.AcquerirTable(table.data(), &n);
      ASSERT_EQ(n, trames);
      const simulation_pci::tics periode = std::max<simulation_pci::tics>(
          375, simulation_pci::periode_minimale(static_cast<std::size_t>(std::count_if(
                   liste.begin(), liste.end() - 1, [](unsigned char o) { return o != 9; }))));
      for (int f = 0; f < trames; ++f) {
        std::int64_t j = 0;
        for (std::size_t i = 0; i < largeur; ++i) {
          const int c = liste[i];
          if (c == 9) continue;
          const double t = static_cast<double>(f * periode + j * 25) * secondes_par_tic;
          ++j;
          double v = tension_source(config.entrees[static_cast<std::size_t>(c)], t);
          if (differentiel && c < 4)
            v -= tension_source(config.entrees[static_cast<std::size_t>(c) + 4], t);
          ASSERT_EQ(table[static_cast<std::size_t>(f) * largeur + 1 + i],
                    code_entree(v, carte.pleine_echelle(c)))
              << "trame " << f << " voie " << c;
        }
      }
    }
}

}  // namespace
