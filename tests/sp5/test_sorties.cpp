// Outputs (waveform loading, start and stop) and direct reading and writing:
// the exact journal of each call, and each refusal in its order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "banc_sp5.h"
#include "module_sp5.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// A NaN is neither below a minimum nor above a maximum, so a range test lets it through; the
// refusals below need a check of its own for it.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The FIFO and transfer-size calls only, with their counts, runs of the same
// line folded as "xN".
std::vector<std::string> mouvements_fifo(const std::vector<std::string>& journal) {
  std::vector<std::string> lignes;
  // Counts the repeats after the first line of a run, hence the + 1 in the suffix: two "EcrireFifo
  // 256" lines leave 1 here and give "E256x2".
  int repetitions = 0;
  for (const auto& l : journal) {
    std::string court;
    const auto c = champs(l);
    if (c[0] == "TailleTransfertFifo")
      court = "T" + c[1];
    else if (c[0] == "EcrireFifo")
      court = "E" + c[1];
    else
      continue;
    // The suffix is added only once the run is over. Added sooner, it would make back() differ
    // from the next identical line and split the run.
    if (!lignes.empty() && lignes.back() == court) {
      ++repetitions;
      continue;
    }
    if (repetitions) lignes.back() += "x" + std::to_string(repetitions + 1);
    repetitions = 0;
    lignes.push_back(court);
  }
  // The last run has no different line after it to close it, so its suffix is added here. An empty
  // list has no repeats, so back() is not reached on it.
  if (repetitions) lignes.back() += "x" + std::to_string(repetitions + 1);
  return lignes;
}

// Every word EcrireFifo sent, in order.
std::vector<int> mots_ecrits(const std::vector<std::string>& journal) {
  std::vector<int> mots;
  for (const auto& l : journal) {
    const auto c = champs(l);
    if (c[0] != "EcrireFifo") continue;
    // Fields 0 and 1 are the call name and the word count, so the data starts at index 2:
    // "EcrireFifo 3 0 2047 4095" yields 0, 2047 and 4095.
    for (size_t i = 2; i < c.size(); ++i) mots.push_back(std::stoi(c[i]));
  }
  return mots;
}

}  // namespace

using sorties = banc_sp5;

// Pins the whole sequence for three points, order included. The period of 1 gives 1 / 0.2 - 1 = 4
// in register 19, the last index 3 - 1 = 2 goes to register 73, and register 69 is 1 just around
// the FIFO write. The transfer size is first 256, then cut to 3 for the short block. Voltages of
// -12 and 12 saturate at codes 0 and 4095.
TEST_F(sorties, chargement_complet_de_la_sortie_1) {
  ouvrir();
  const double valeurs[] = {-12, 0, 12};
  ASSERT_EQ(sp5_config_sortie(e, 1, 1, valeurs, 3, 0), 1) << e.message;
  EXPECT_THAT(journal(),
              ElementsAre("EcrireRegistre 13 3", "EcrireRegistre 14 0", "EcrireRegistre 15 0",
                          "EcrireRegistre 19 4", "EcrireRegistre 20 0", "EcrireRegistre 21 0",
                          "EcrireRegistre 22 0", "EcrireRegistre 23 0", "LireRegistre 76 -> 0",
                          "EcrireRegistre 76 1", "EcrireRegistre 70 0", "EcrireRegistre 71 0",
                          "EcrireRegistre 72 0", "EcrireRegistre 73 2", "EcrireRegistre 74 0",
                          "EcrireRegistre 75 0", "ViderFifo", "TailleTransfertFifo 256",
                          "EcrireRegistre 69 1", "TailleTransfertFifo 3",
                          "EcrireFifo 3 0 2047 4095", "EcrireRegistre 69 0"));
  EXPECT_EQ(e.nb_points_s1, 3);
  EXPECT_EQ(e.sortie1_configuree, 1);
  EXPECT_EQ(e.sortie2_configuree, 0);
  EXPECT_EQ(e.periode_sortie, 1);
}

// Points go out in blocks of 256 and the size is changed only for a remainder. 256 points need no
// second size call, 257 need T1 and E1, and 131071 = 511 x 256 + 255 is the largest count
// accepted. With 0 points the size is still set to 256 but nothing is written.
TEST_F(sorties, blocs_de_256_et_reste) {
  ouvrir();
  const std::pair<int, std::vector<std::string>> table[] = {
      {0, {"T256"}},
      {1, {"T256", "T1", "E1"}},
      {255, {"T256", "T255", "E255"}},
      {256, {"T256", "E256"}},
      {257, {"T256", "E256", "T1", "E1"}},
      {513, {"T256", "E256x2", "T1", "E1"}},
      {131071, {"T256", "E256x511", "T255", "E255"}},
  };
  for (const auto& [n, attendus] : table) {
    std::vector<double> valeurs(static_cast<size_t>(n));
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) {
      // A ramp from -10 V to 10 V in 4096 steps, restarted when n is larger. Neighbouring points
      // differ, so a block sent twice, lost or out of order shows up in the comparison of codes.
      valeurs[static_cast<size_t>(i)] = -10 + 20.0 * (i % 4096) / 4095;
      codes.push_back(sp5::code_sortie(valeurs[static_cast<size_t>(i)]));
    }
    // Both outputs must cut their points the same way; marquer() before each call keeps the
    // previous load out of the journal that is compared.
    for (int sortie : {1, 2}) {
      marquer();
      ASSERT_EQ(sp5_config_sortie(e, sortie, 1, valeurs.data(), n, 1), 1);
      const auto j = journal();
      EXPECT_THAT(mouvements_fifo(j), ElementsAreArray(attendus)) << n << " points";
      EXPECT_EQ(mots_ecrits(j), codes) << n << " points";
    }
  }
}

// The code is (v + 10) / 20 x 4095 with the fraction dropped, not rounded: 0 V gives 2047.5, so
// 2047, and 9.99 V gives 4092.95, so 4092. Values outside the range saturate, infinities included;
// only NaN is refused.
TEST_F(sorties, codes_de_sortie) {
  ouvrir();
  const double valeurs[] = {-12, -10, 0, 12, 2.5, -INF, INF, 9.99, -9.99};
  ASSERT_EQ(sp5_config_sortie(e, 2, 1, valeurs, 9, 0), 1);
  EXPECT_THAT(mots_ecrits(journal()), ElementsAre(0, 0, 2047, 4095, 2559, 0, 4095, 4092, 2));
}

// Registers 70 to 72 hold the first address of the window and 73 to 75 the last, low byte first.
// Output 1 fills from address 0: 1000 points end at 999 = 3 x 256 + 231. Output 2 ends at 262143 =
// 2^18 - 1 and starts at 262144 - 1000 = 261144, which is 24, 252, 3. Two loads of the maximum
// 131071 points therefore cannot overlap. With no points the window is the full range.
TEST_F(sorties, fenetres_de_chargement) {
  ouvrir();
  const std::vector<double> mille(1000, 1.0);
  struct cas {
    int sortie, n;
    std::vector<std::string> registres_fenetre;  // 70 to 75
  };
  const cas table[] = {
      {1, 0, registres({{70, 0}, {71, 0}, {72, 0}, {73, 255}, {74, 255}, {75, 3}})},
      {2, 0, registres({{70, 0}, {71, 0}, {72, 0}, {73, 255}, {74, 255}, {75, 3}})},
      {1, 1000, registres({{70, 0}, {71, 0}, {72, 0}, {73, 231}, {74, 3}, {75, 0}})},
      {2, 1000, registres({{70, 24}, {71, 252}, {72, 3}, {73, 255}, {74, 255}, {75, 3}})},
  };
  for (const auto& c : table) {
    marquer();
    ASSERT_EQ(sp5_config_sortie(e, c.sortie, 1, mille.data(), c.n, 0), 1);
    std::vector<std::string> fenetre;
    for (const auto& l : ecritures()) {
      const int r = std::stoi(champs(l)[0]);
      // The load writes many other registers, so just the six of the window are kept, in the order
      // they were written.
      if (r >= 70 && r <= 75) fenetre.push_back(l);
    }
    EXPECT_THAT(fenetre, ElementsAreArray(c.registres_fenetre)) << c.sortie << " " << c.n;
    EXPECT_EQ(c.sortie == 1 ? e.sortie1_configuree : e.sortie2_configuree, 1);
  }
  // Each output was loaded with 0 points, then with 1000. The sum shows that the later count
  // replaces the earlier one and that one output's load leaves the other's count alone.
  EXPECT_EQ(e.nb_points_s1 + e.nb_points_s2, 2000);
}

// The period code is te / 0.2 - 1 with the fraction dropped, written in five bytes, low byte
// first. 0.5 gives 1.5, so 1; 1000 gives 4999 = 19 x 256 + 135. A period such as 0.3 is thus
// accepted but runs as 0.2.
TEST_F(sorties, code_de_periode) {
  ouvrir();
  const double v = 0;
  const std::pair<double, std::vector<int>> table[] = {
      {0.2, {0, 0, 0, 0, 0}},
      {0.3, {0, 0, 0, 0, 0}},
      {0.5, {1, 0, 0, 0, 0}},
      {1, {4, 0, 0, 0, 0}},
      {1000, {135, 19, 0, 0, 0}},
      // A code beyond 40 bits keeps its low 40 bits: 2^40 + 4, then
      // 2^43 + 2^41 - 1 and a huge multiple of 2^40, minus 1.
      {219902325556.2, {4, 0, 0, 0, 0}},
      {2199023255552.0, {255, 255, 255, 255, 255}},
      {1e300, {255, 255, 255, 255, 255}},
  };
  for (const auto& [te, octets] : table) {
    for (int sortie : {1, 2}) {
      marquer();
      ASSERT_EQ(sp5_config_sortie(e, sortie, te, &v, 1, 0), 1) << te;
      std::vector<int> periode;
      // Output 1 has its five period bytes in registers 19 to 23, output 2 in 24 to 28.
      const int premier = sortie == 1 ? 19 : 24;
      for (const auto& l : ecritures()) {
        const auto c = champs(l);
        const int r = std::stoi(c[0]);
        if (r >= premier && r < premier + 5) periode.push_back(std::stoi(c[1]));
      }
      EXPECT_THAT(periode, ElementsAreArray(octets)) << te;
      // The field keeps the period as asked, before the fraction is dropped, and both outputs
      // store into this same field, so it holds the latest one configured.
      EXPECT_EQ(e.periode_sortie, te);
    }
  }
}

// Register 76 has one repetition bit per output, bit 0 for output 1 and bit 1 for output 2. Of the
// values tried, only -1 clears the bit; 0, 1, 7 and even -2 set it. The other output's bit must
// survive.
TEST_F(sorties, repetition_bit_par_bit) {
  ouvrir();
  const double v = 0;
  struct cas {
    int sortie, repetition, avant, apres;
  };
  // The cases form a chain and cannot be reordered: the register is not reset between them, so
  // each "avant" is the "apres" of the case before, starting from 0.
  const cas table[] = {{2, 1, 0, 2},  {1, 0, 2, 3},  {1, -1, 3, 2}, {2, 7, 2, 2},
                       {2, -1, 2, 0}, {1, -2, 0, 1}, {2, -1, 1, 1}};
  for (const auto& c : table) {
    marquer();
    ASSERT_EQ(sp5_config_sortie(e, c.sortie, 1, &v, 1, c.repetition), 1);
    const auto j = journal();
    const std::string lu = "LireRegistre 76 -> " + std::to_string(c.avant);
    const std::string ecrit = "EcrireRegistre 76 " + std::to_string(c.apres);
    EXPECT_EQ(std::count(j.begin(), j.end(), lu), 1) << c.sortie << " " << c.repetition;
    EXPECT_EQ(std::count(j.begin(), j.end(), ecrit), 1) << c.sortie << " " << c.repetition;
  }
}

// Several cases hold two faults at once, which fixes the order of the checks: the output number
// comes before the period, and the period before the point count. -INF is below the minimum and
// gets that message, while NaN and INF get "invalide". In the last case the NaN is the second
// point, so the full list has to be checked before the first write.
TEST_F(sorties, refus_de_config_sortie_dans_l_ordre_sans_rien_ecrire) {
  ouvrir();
  const std::vector<double> beaucoup(131072, 0.0);
  const double v[] = {0, NaN};
  struct cas {
    int sortie;
    double te;
    const double* valeurs;
    int n;
    const char* message;
  };
  const cas table[] = {
      {3, 0.1, v, 1, "Erreur : numero de sortie incorrect"},
      {0, 1, v, 1, "Erreur : numero de sortie incorrect"},
      {1, 0.19, beaucoup.data(), 131072,
       "Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)"},
      {2, -INF, v, 1,
       "Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)"},
      {1, NaN, v, 1, "Erreur : periode d'echantillonnage de sortie invalide"},
      {2, INF, v, 1, "Erreur : periode d'echantillonnage de sortie invalide"},
      {1, 1, beaucoup.data(), 131072,
       "Erreur : nombre de points trop grand en sortie (max 131071)"},
      {2, 1, v, 2, "Erreur : tension de sortie invalide"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(sp5_config_sortie(e, c.sortie, c.te, c.valeurs, c.n, 0), 0);
    EXPECT_STREQ(e.message, c.message);
  }
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.nb_points_s1 + e.nb_points_s2 + e.sortie1_configuree + e.sortie2_configuree, 0);
}

// Register 36 before and after, for every starting state of the two run
// bits (with the direct-reading bits set, which must survive) and every
// request.
TEST_F(sorties, declencher_et_stopper_bit_par_bit) {
  // Both outputs must be configured first, since starting an unconfigured one is refused and would
  // stop the loops at once.
  ouvrir();
  const double v = 0;
  ASSERT_EQ(sp5_config_sortie(e, 1, 1, &v, 1, 0), 1);
  ASSERT_EQ(sp5_config_sortie(e, 2, 1, &v, 1, 0), 1);
  const int lecture = 0;
  ASSERT_EQ(sp5_activer_lecture(e, &lecture, 1, 1), 1);  // bits 4 and 5
  // Bit 0 of depart says whether output 1 runs at the start, bit 1 whether output 2 does.
  for (int depart = 0; depart < 4; ++depart) {
    for (int s1 = 0; s1 < 2; ++s1) {
      for (int s2 = 0; s2 < 2; ++s2) {
        // Starting also clears the run bit of an output that is not requested, so this one call
        // sets any of the four starting states, whatever the previous round left.
        ASSERT_EQ(sp5_declencher_sorties(e, depart & 1, depart >> 1), 1);
        // 48 is bits 4 and 5 of direct reading; the shift puts the two run bits at 1 and 2.
        // Starting from depart = 1 gives 48 + 2 = 50.
        const int a = 48 | (depart << 1);
        const int demande = s1 << 1 | s2 << 2;
        marquer();
        ASSERT_EQ(sp5_declencher_sorties(e, s1, s2), 1);
        // The first write drops the bits of the requested outputs, so one that already runs goes
        // through 0 and starts again: with a = 50 and output 1 requested, the writes are 48, then
        // 50.
        const int b = a & ~demande;
        // The second write sets exactly the requested outputs. From a = 50 with only output 2
        // requested, b stays 50 and c = (50 & ~6) | 4 = 52: output 1 stops. Stopping, tested next,
        // touches only the outputs named.
        const int c = (b & ~6) | demande;
        EXPECT_THAT(journal(), ElementsAre("LireRegistre 36 -> " + std::to_string(a),
                                           "EcrireRegistre 36 " + std::to_string(b),
                                           "LireRegistre 36 -> " + std::to_string(b),
                                           "EcrireRegistre 36 " + std::to_string(c)))
            << "declencher " << s1 << s2 << " depuis " << depart;

        // The start just tested has changed the run bits, so the starting state is put back before
        // the stop is tried from it.
        ASSERT_EQ(sp5_declencher_sorties(e, depart & 1, depart >> 1), 1);
        marquer();
        ASSERT_EQ(sp5_stopper_sorties(e, s1, s2), 1);
        EXPECT_THAT(journal(), ElementsAre("LireRegistre 36 -> " + std::to_string(a),
                                           "EcrireRegistre 36 " + std::to_string(a & ~demande)))
            << "stopper " << s1 << s2 << " depuis " << depart;
      }
    }
  }
}

TEST_F(sorties, refus_de_declencher_et_stopper) {
  ouvrir();
  struct cas {
    bool declencher;
    int s1, s2;
    const char* message;
  };
  // The flags are checked before the configuration: {-1, 1} reports the flag although output 2 is
  // not configured. When both outputs lack a configuration, output 1 is the one reported.
  const cas avant_configuration[] = {
      {true, 2, 0, "Erreur : l'indice d'activation doit etre 0 ou 1"},
      {true, 0, 2, "Erreur : l'indice d'activation doit etre 0 ou 1"},
      {true, -1, 1, "Erreur : l'indice d'activation doit etre 0 ou 1"},
      {true, 1, 1, "Erreur : sortie 1 non configuree"},
      {true, 0, 1, "Erreur : sortie 2 non configuree"},
      {false, 1, -1, "Erreur : l'indice de desactivation doit etre 0 ou 1"},
      {false, 2, 0, "Erreur : l'indice de desactivation doit etre 0 ou 1"},
  };
  for (const auto& c : avant_configuration) {
    const int r =
        c.declencher ? sp5_declencher_sorties(e, c.s1, c.s2) : sp5_stopper_sorties(e, c.s1, c.s2);
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(e.message, c.message);
  }
  EXPECT_THAT(journal(), IsEmpty());
  // Stopping needs no configured output; starting one needs it configured.
  EXPECT_EQ(sp5_stopper_sorties(e, 1, 1), 1);
  const double v = 0;
  ASSERT_EQ(sp5_config_sortie(e, 1, 1, &v, 1, 0), 1);
  // One unconfigured output refuses the whole request, even though output 1 is ready; the same
  // request for output 1 alone then succeeds.
  EXPECT_EQ(sp5_declencher_sorties(e, 1, 1), 0);
  EXPECT_STREQ(e.message, "Erreur : sortie 2 non configuree");
  EXPECT_EQ(sp5_declencher_sorties(e, 1, 0), 1);
}

// ---- Direct writing -------------------------------------------------------------

TEST_F(sorties, ecriture_directe) {
  // Each output takes its 12-bit code as a low byte then a high byte, in registers 100 and 101 for
  // output 1, 102 and 103 for output 2. 0 V gives 2047 = 7 x 256 + 255 and 2.5 V gives 2559 = 9 x
  // 256 + 255.
  ouvrir();
  struct cas {
    int s1;
    double t1;
    int s2;
    double t2;
    std::vector<std::string> ecritures;
  };
  // Only a flag of exactly 1 writes an output; 2 and -1 count as not selected, without an error.
  // The voltage of an output not selected is not looked at, so its NaN passes.
  const cas table[] = {
      {1, 0, 0, 5, registres({{100, 255}, {101, 7}})},
      {1, 10, 1, -10, registres({{100, 255}, {101, 15}, {102, 0}, {103, 0}})},
      {1, 12.5, 0, 0, registres({{100, 255}, {101, 15}})},
      {0, NaN, 1, 2.5, registres({{102, 255}, {103, 9}})},
      {1, -INF, -1, 3, registres({{100, 0}, {101, 0}})},
      {2, 3, 0, 0, {}},
  };
  for (const auto& c : table) {
    marquer();
    EXPECT_EQ(sp5_ecrire(e, c.s1, c.t1, c.s2, c.t2), 1);
    EXPECT_THAT(ecritures(), ElementsAreArray(c.ecritures));
  }
  marquer();
  // Both voltages are checked before either is written: the valid 1 V of output 1 must not go out
  // when output 2 is refused.
  EXPECT_EQ(sp5_ecrire(e, 1, 1, 1, NaN), 0);
  EXPECT_STREQ(e.message, "Erreur : tension de sortie invalide");
  EXPECT_THAT(journal(), IsEmpty());
}

// ---- Direct reading -------------------------------------------------------------

using lecture_directe = banc_sp5;

// Activation sets register 36 in two steps, each a read and a write: bit 4 first (16), then bit 5
// for the latch (48). The channels are kept in the order given, which is the order of the results
// later.
TEST_F(lecture_directe, activation_registres_et_verrou) {
  ouvrir();
  const int voies[] = {3, 0};
  ASSERT_EQ(sp5_activer_lecture(e, voies, 2, 1), 1);
  EXPECT_THAT(journal(),
              ElementsAre("EcrireRegistre 8 0", "EcrireRegistre 7 0", "EcrireRegistre 6 0",
                          "EcrireRegistre 5 0", "EcrireRegistre 4 0", "LireRegistre 36 -> 0",
                          "EcrireRegistre 36 16", "LireRegistre 36 -> 16", "EcrireRegistre 36 48"));
  EXPECT_EQ(e.nb_voies_lecture, 2);
  EXPECT_EQ(e.voies_lecture[0], 3);
  EXPECT_EQ(e.voies_lecture[1], 0);
  // Any of the non-zero latch values tried sets bit 5, unlike the output flags, where only 1
  // counts. The zeros in between clear it again, so each following 48 is a real change.
  const std::pair<int, int> verrous[] = {{0, 16}, {2, 48}, {0, 16}, {-1, 48}};
  for (const auto& [latch, apres] : verrous) {
    marquer();
    ASSERT_EQ(sp5_activer_lecture(e, voies, 2, latch), 1);
    const auto j = journal();
    EXPECT_EQ(j.back(), "EcrireRegistre 36 " + std::to_string(apres)) << latch;
  }
}

TEST_F(lecture_directe, liste_vide_puis_lire_refuse) {
  ouvrir();
  const int voies[] = {1};
  ASSERT_EQ(sp5_activer_lecture(e, voies, 1, 1), 1);
  marquer();
  // An empty list, even a null one, is accepted: it sets the channel count to 0 without touching a
  // register, and the next read is refused because of that count.
  EXPECT_EQ(sp5_activer_lecture(e, nullptr, 0, 0), 1);
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.nb_voies_lecture, 0);
  EXPECT_EQ(sp5_lire(e), 0);
  EXPECT_STREQ(e.message, "Erreur : lecture directe non activee");
  EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(lecture_directe, lire_dans_l_ordre_de_la_liste) {
  // Channel 3 on the 1 V range, channel 0 on 10 V; three extreme inputs.
  ouvrir("e3=constante(0.7);e0=constante(-3);e1=constante(-20);e2=constante(20)");
  const int entrees[] = {0, 1, 2, 3};
  const double maxima[] = {10, 10, 10, 0.5};
  ASSERT_EQ(sp5_config_entrees(e, entrees, 4, maxima, 4, nullptr, 0), 1);
  const int voies[] = {3, 0, 1, 2, 3};
  ASSERT_EQ(sp5_activer_lecture(e, voies, 5, 0), 1);
  marquer();
  ASSERT_EQ(sp5_lire(e), 1) << e.message;
  std::vector<std::string> registres_lus;
  for (const auto& l : journal()) {
    const auto c = champs(l);
    // The values read are left out here, since this check is about which registers are visited and
    // in what order.
    registres_lus.push_back(c[0] + " " + c[1]);
  }
  // Channel n is read from registers 83 + 2n and 84 + 2n, so channel 3 uses 89 and 90. A channel
  // listed twice is read twice.
  EXPECT_THAT(registres_lus, ElementsAre("LireRegistre 36", "EcrireRegistre 36", "LireRegistre 89",
                                         "LireRegistre 90", "LireRegistre 83", "LireRegistre 84",
                                         "LireRegistre 85", "LireRegistre 86", "LireRegistre 87",
                                         "LireRegistre 88", "LireRegistre 89", "LireRegistre 90",
                                         "LireRegistre 36", "EcrireRegistre 36"));
  const auto j = journal();
  // Bit 0 of register 36 is raised before the first channel is read and dropped after the last,
  // with bit 4 kept: 17, then 16.
  EXPECT_EQ(j[1], "EcrireRegistre 36 17");
  EXPECT_EQ(j.back(), "EcrireRegistre 36 16");
  // 0.7 V on 1 V: code floor(1.7 x 2048 + 0.5) = 3482; -3 V on 10 V: 1434.
  EXPECT_EQ(e.tensions_lecture[0], (3482 - 2048) / 2048.0);
  EXPECT_EQ(e.tensions_lecture[1], (1434 - 2048) / 2048.0 * 10);
  // -20 V saturates at code 0, exactly -10 V. 20 V saturates at code 4095, which is 2047 / 2048 x
  // 10 = 9.9951171875: the top of the range is never quite reached.
  EXPECT_EQ(e.tensions_lecture[2], -10);
  EXPECT_EQ(e.tensions_lecture[3], 9.9951171875);
  EXPECT_EQ(e.tensions_lecture[4], e.tensions_lecture[0]);
}

TEST_F(lecture_directe, desactiver_et_refus) {
  ouvrir();
  EXPECT_EQ(sp5_desactiver_lecture(e), 1);
  // Turning off what is not on still succeeds and makes both writes; neither depends on the
  // current state.
  EXPECT_THAT(journal(), ElementsAre("LireRegistre 36 -> 0", "EcrireRegistre 36 0",
                                     "LireRegistre 36 -> 0", "EcrireRegistre 36 0"));
  const int voies[] = {2};
  ASSERT_EQ(sp5_activer_lecture(e, voies, 1, 1), 1);
  marquer();
  EXPECT_EQ(sp5_desactiver_lecture(e), 1);
  // The bits go in the reverse order of activation, the latch (bit 5) first and then bit 4: 48,
  // 16, 0.
  EXPECT_THAT(journal(), ElementsAre("LireRegistre 36 -> 48", "EcrireRegistre 36 16",
                                     "LireRegistre 36 -> 16", "EcrireRegistre 36 0"));
  EXPECT_EQ(e.nb_voies_lecture, 0);

  marquer();
  // Each number is valid and a repeat is allowed, so the count of nine is the sole reason for the
  // refusal.
  const int neuf[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(sp5_activer_lecture(e, neuf, 9, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : trop de voies en lecture directe (max 8)");
  // The first channel is good and the second is not; the count checked at the end shows that no
  // part of a refused list is kept.
  const int hors[] = {1, 8};
  EXPECT_EQ(sp5_activer_lecture(e, hors, 2, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : numero de voie incorrect (0 a 7)");
  const int negative[] = {-1};
  EXPECT_EQ(sp5_activer_lecture(e, negative, 1, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : numero de voie incorrect (0 a 7)");
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.nb_voies_lecture, 0);
}

TEST(decodage, mot_en_volts) {
  // The code sits in the upper 12 bits of the word and the low four are ignored: 16 x 2048 + 15
  // still reads 0 V, and 0xFFFF reads the same as 16 x 4095. One step is 10 / 2048 V.
  const std::pair<uint16_t, double> sur_10_V[] = {{0, -10},
                                                  {16 * 2048, 0},
                                                  {16 * 2049, 0.0048828125},
                                                  {16 * 4095, 9.9951171875},
                                                  {16 * 2048 + 15, 0},
                                                  {0xFFFF, 9.9951171875},
                                                  {15, -10}};
  for (const auto& [mot, volts] : sur_10_V) EXPECT_EQ(sp5::tension_mot(mot, 10), volts) << mot;
  EXPECT_EQ(sp5::tension_mot(16 * 4095, 1), 0.99951171875);
  EXPECT_EQ(sp5::tension_mot(16 * 2049, 1), 0.00048828125);
}
