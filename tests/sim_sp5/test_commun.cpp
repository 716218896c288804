// What the simulated units share: the configuration string, the signals,
// the converter model, the clock and the journal's number formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "configuration.h"
#include "convertisseur.h"
#include "horloge.h"
#include "journal.h"
#include "signaux.h"

using namespace simulation;

namespace {

// Parses `texte` and returns what went to the error stream.
std::string erreurs_de(const std::string& texte, configuration& c) {
  // The reader writes its complaints to the stream it is given, so a temporary file collects them
  // and is rewound and read back whole. The result is an empty string when every item was
  // accepted, which is what the tests compare with.
  std::FILE* f = std::tmpfile();
  // The reading is handed fresh defaults, not the c passed in, so nothing of an earlier string
  // survives a second call on the same c.
  c = lire_configuration(texte, "SP5_SIMULATION", configuration_par_defaut(), f);
  std::rewind(f);
  std::string s;
  for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
  std::fclose(f);
  return s;
}

// Exact comparison of doubles, which holds because the tests use values that binary represents
// exactly, such as -1.5 or 0.5. A parameter that a form does not use must be 0 on both sides, so a
// constante is expected with a zero frequency and amplitude.
bool meme_source(const source& a, const source& b) {
  return a.type == b.type && a.valeur == b.valeur && a.frequence == b.frequence &&
         a.amplitude == b.amplitude;
}

}  // namespace

TEST(Configuration, ParDefaut) {
  configuration c;
  EXPECT_EQ(erreurs_de("", c), "");
  EXPECT_TRUE(c.journal.empty());
  EXPECT_TRUE(c.present);
  EXPECT_EQ(c.cadence, rythme::reel);
  EXPECT_FALSE(c.externe_jamais);
  EXPECT_EQ(c.externe_apres, 0.0);
  EXPECT_FALSE(c.muette);
  // Every input different from every other.
  for (int i = 0; i < nb_entrees; ++i)
    for (int j = i + 1; j < nb_entrees; ++j)
      EXPECT_FALSE(meme_source(c.entrees[static_cast<std::size_t>(i)],
                               c.entrees[static_cast<std::size_t>(j)]))
          << i << " " << j;
}

TEST(Configuration, ValeursAcceptees) {
  configuration c;
  // One string holds the accepted liberties of spelling: spaces around keys, values and arguments,
  // an empty item between two semicolons, a trailing semicolon, an exponent (1e3 reads as 1000)
  // and a leading plus sign. None of them may cost a message.
  EXPECT_EQ(
      erreurs_de(
          " journal = /x/j.txt ;present=0;rythme=immediat;;e0=constante(-1.5);e1=sinus(50, 2);"
          "e2=carre(1e3,+3);e3=triangle(0.5,-8);e4=s1;e5=s2;e6=constante(7);e7=constante(0);"
          "externe=apres(0.25);muette_apres=1000;sans_retour=LireFifo, LireRegistre;",
          c),
      "");
  EXPECT_EQ(c.journal, "/x/j.txt");
  EXPECT_FALSE(c.present);
  EXPECT_EQ(c.cadence, rythme::immediat);
  EXPECT_TRUE(meme_source(c.entrees[0], {forme::constante, -1.5, 0, 0}));
  EXPECT_TRUE(meme_source(c.entrees[1], {forme::sinus, 0, 50, 2}));
  EXPECT_TRUE(meme_source(c.entrees[2], {forme::carre, 0, 1000, 3}));
  EXPECT_TRUE(meme_source(c.entrees[3], {forme::triangle, 0, 0.5, -8}));
  EXPECT_EQ(sortie_reliee(c.entrees[4]), 1);
  EXPECT_EQ(sortie_reliee(c.entrees[5]), 2);
  EXPECT_EQ(c.externe_apres, 0.25);
  // A single item sets two fields: the flag saying that a limit exists, and the limit itself.
  EXPECT_TRUE(c.muette);
  EXPECT_EQ(c.muette_apres, 1000u);
  EXPECT_TRUE(c.ne_rend_pas("LireFifo"));
  EXPECT_TRUE(c.ne_rend_pas("LireRegistre"));
  EXPECT_FALSE(c.ne_rend_pas("EcrireRegistre"));
  EXPECT_EQ(erreurs_de("sans_retour=AcquerirTable", c), "");
  EXPECT_TRUE(c.ne_rend_pas("AcquerirTable"));
  EXPECT_FALSE(c.ne_rend_pas("LireFifo")) << "a later item wins";
  EXPECT_EQ(erreurs_de("externe=jamais;rythme=reel;present=1", c), "");
  EXPECT_TRUE(c.externe_jamais);
  EXPECT_EQ(c.cadence, rythme::reel);
  EXPECT_TRUE(c.present);
}

// Each item is read alone, so that the one line of error and the untouched defaults can be put
// down to it. The list mixes unknown keys, missing values, wrong argument counts, numbers that are
// not finite or out of range, and lists with one bad name.
TEST(Configuration, UneLigneParItemRefuseDefautGarde) {
  const char* refuses[] = {
      "couleur=bleu",
      "present=2",
      "present=",
      "rythme=lent",
      "journal=",
      "e8=constante(1)",
      "e0=constante(1,2)",
      "e0=constante()",
      "e0=sinus(50)",
      "e0=sinus(-50,1)",
      "e0=carre(a,1)",
      "e0=triangle(1,nan)",
      "e0=constante(+-3)",
      "e0=constante(inf)",
      "e0=constante(1e999)",
      "e0=s3",
      "e0=sinus(1,2",
      "e0=bruit(1,2)",
      "externe=apres(-1)",
      "externe=apres()",
      "externe=toujours",
      "muette_apres=-5",
      "muette_apres=1.5",
      "muette_apres=",
      "sans_retour=",
      "sans_retour=LireFifo,",
      "sans_retour=lirefifo",
      "sans_retour=LireFifo,Attendre",
      "sans_egal",
  };
  const configuration defaut = configuration_par_defaut();
  for (const char* item : refuses) {
    configuration c;
    const std::string e = erreurs_de(item, c);
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << item << ": " << e;
    // rfind from position 0 can match only at the start, so this checks that the message opens
    // with the name of the variable being read.
    EXPECT_EQ(e.rfind("SP5_SIMULATION : ", 0), 0u) << e;
    // For "present=2" the key is "present". For "sans_egal" find returns npos and substr keeps the
    // whole item, which the message must then quote.
    const std::string cle = std::string(item).substr(0, std::string(item).find('='));
    EXPECT_NE(e.find(cle), std::string::npos) << e;
    EXPECT_EQ(c.present, defaut.present) << item;
    EXPECT_EQ(c.cadence, defaut.cadence) << item;
    EXPECT_EQ(c.journal, defaut.journal) << item;
    EXPECT_EQ(c.muette, defaut.muette) << item;
    EXPECT_EQ(c.externe_jamais, defaut.externe_jamais) << item;
    EXPECT_EQ(c.externe_apres, defaut.externe_apres) << item;
    for (std::size_t i = 0; i < c.entrees.size(); ++i)
      EXPECT_TRUE(meme_source(c.entrees[i], defaut.entrees[i])) << item;
  }
  // The items around a bad one are still read, and a later item wins.
  configuration c;
  EXPECT_EQ(std::string(erreurs_de("present=0;couleur=bleu;e0=s2;e0=s1", c)).find("couleur") !=
                std::string::npos,
            true);
  EXPECT_FALSE(c.present);
  EXPECT_EQ(sortie_reliee(c.entrees[0]), 1);
}

TEST(Signaux, FormesEtPhases) {
  struct cas {
    source s;
    double t, attendu;
  };
  // Times are picked from the period. At 50 Hz it lasts 20 ms, so 5 ms is the crest and 15 ms the
  // trough. The 20 Hz square flips at 25 ms, hence 24 and 26 ms on either side, clear of rounding
  // at the edge. The 10 Hz triangle peaks at 25 ms, so 12.5 ms gives half of 8. At frequency 0 the
  // phase stays at its start and the square holds +3.
  const cas table[] = {
      {{forme::constante, 2.5, 0, 0}, 123.0, 2.5}, {{forme::sinus, 0, 50, 5}, 0.0, 0.0},
      {{forme::sinus, 0, 50, 5}, 0.005, 5.0},      {{forme::sinus, 0, 50, 5}, 0.015, -5.0},
      {{forme::carre, 0, 20, 2}, 0.0, 2.0},        {{forme::carre, 0, 20, 2}, 0.024, 2.0},
      {{forme::carre, 0, 20, 2}, 0.026, -2.0},     {{forme::carre, 0, 20, 2}, 0.051, 2.0},
      {{forme::triangle, 0, 10, 8}, 0.0, 0.0},     {{forme::triangle, 0, 10, 8}, 0.025, 8.0},
      {{forme::triangle, 0, 10, 8}, 0.05, 0.0},    {{forme::triangle, 0, 10, 8}, 0.075, -8.0},
      {{forme::triangle, 0, 10, 8}, 0.0125, 4.0},  {{forme::carre, 0, 0, 3}, 99.0, 3.0},
      {{forme::sortie1, 0, 0, 0}, 1.0, 0.0},
  };
  for (const cas& k : table) EXPECT_NEAR(tension_source(k.s, k.t), k.attendu, 1e-9) << k.t;
  EXPECT_TRUE(source_constante({forme::constante, 1, 0, 0}));
  // A periodic form at zero frequency counts as constant, whereas a source tied to an output does
  // not, although it has no frequency either.
  EXPECT_TRUE(source_constante({forme::sinus, 0, 0, 1}));
  EXPECT_FALSE(source_constante({forme::sinus, 0, 1, 1}));
  EXPECT_FALSE(source_constante({forme::sortie2, 0, 0, 0}));
  // Huge times stay finite and within the amplitude.
  const double v = tension_source({forme::sinus, 0, 1e6, 2}, 1e300);
  // Frequency times time is 1e306, still finite but far beyond the precision of a double, so the
  // phase means nothing there and only the bounds can be checked.
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_LE(std::abs(v), 2.0);
}

TEST(Convertisseur, CodesEntreeEtTensionsSortie) {
  struct cas {
    double v, f;
    int code;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each side of zero has 2048 steps: 0.5 V on 1 V gives 2048 + 1024 = 3072. Codes go to the
  // nearest step, since 0.00024 is 0.49 step and stays at 2048 while 0.00025 is 0.51 step and
  // gives 2049. Full scale would be 4096 and is held at 4095. A zero range or a NaN gives the
  // middle code, and a quotient that overflows ends at the limit like an infinity.
  const cas table[] = {
      {0, 10, 2048},
      {-10, 10, 0},
      {10, 10, 4095},
      {9.9951171875, 10, 4095},
      {-12, 10, 0},
      {12, 10, 4095},
      {0.5, 1, 3072},
      {0.00024, 1, 2048},
      {0.00025, 1, 2049},
      {5, 0, 2048},
      {inf, 10, 4095},
      {-inf, 10, 0},
      {std::nan(""), 10, 2048},
      {1e308, 1e-300, 4095},
  };
  for (const cas& k : table) EXPECT_EQ(code_entree(k.v, k.f), k.code) << k.v << " on " << k.f;
  // Outputs spread 20 V over 4095 steps, so both ends are reached exactly and no code gives 0 V:
  // 2047 is about -0.0024 V. Codes outside 0 to 4095 are held at the ends.
  EXPECT_DOUBLE_EQ(tension_sortie(0), -10);
  EXPECT_DOUBLE_EQ(tension_sortie(4095), 10);
  EXPECT_DOUBLE_EQ(tension_sortie(2047), 2047.0 / 4095 * 20 - 10);
  EXPECT_DOUBLE_EQ(tension_sortie(-3), -10);
  EXPECT_DOUBLE_EQ(tension_sortie(5000), 10);
}

TEST(Horloge, ImmediatNAvanceQuAvecLesEchantillons) {
  horloge h(rythme::immediat);
  EXPECT_EQ(h.maintenant(), 0);
  h.avancer_jusqu_a(500);
  h.avancer_jusqu_a(100);  // never back
  EXPECT_EQ(h.maintenant(), 500);
  // A tic is 100 ns, so 500 tics make 50 microseconds.
  EXPECT_DOUBLE_EQ(h.secondes(), 500e-7);
  h.remettre_a_zero();
  EXPECT_EQ(h.maintenant(), 0);
  horloge r(rythme::reel);
  const tics a = r.maintenant();
  // The target, 2^50 tics, is years ahead. Had it moved the clock, the check against 2^40 tics,
  // about 30 hours, would fail.
  r.avancer_jusqu_a(tics{1} << 50);  // no effect on the wall clock
  EXPECT_GE(r.maintenant(), a);
  EXPECT_LT(r.maintenant(), tics{1} << 40);
  // The true product, 2^80, does not fit in 64 bits; it must stop at the maximum instead of
  // wrapping round to a small or negative time.
  EXPECT_EQ(produit_sature(tics{1} << 40, tics{1} << 40), tics_max);
  EXPECT_EQ(produit_sature(3, 4), 12);
}

TEST(Horloge, QuotientEgalALaDivision) {
  // Each path of the 32-bit steps: both below 2^32, a divisor below 2^16
  // with a dividend beyond 2^32 (remainders at every step), a large one.
  const std::int64_t dividendes[] = {0,
                                     1,
                                     99,
                                     100,
                                     0xFFFFFFFF,
                                     std::int64_t{1} << 32,
                                     (std::int64_t{1} << 32) + 99,
                                     123456789012345,
                                     (std::int64_t{1} << 62) - 1,
                                     INT64_MAX};
  // The divisors sit on both sides of 2^16 and of 2^32, where the 32-bit steps change path. All
  // operands are non-negative and no divisor is zero, so the built-in division is a valid
  // reference for every pair.
  const std::int64_t diviseurs[] = {
      1, 3, 7, 100, 0xFFFF, 0x10000, 0xFFFFFFFF, std::int64_t{1} << 33, INT64_MAX};
  for (const std::int64_t a : dividendes)
    for (const std::int64_t b : diviseurs) EXPECT_EQ(quotient(a, b), a / b) << a << " / " << b;
}

TEST(Journal, FormatsDesNombres) {
  struct cas {
    double v;
    const char* texte;
  };
  // A number takes the fewest digits that read back as the same double: 0.5 stays short, while 0.1
  // + 0.2 needs 17 digits to be told from 0.3.
  const cas table[] = {{0.5, "0.5"},
                       {10, "10"},
                       {7.5, "7.5"},
                       {-1.2, "-1.2"},
                       {1e-6, "1e-06"},
                       {0, "0"},
                       {0.1 + 0.2, "0.30000000000000004"},
                       {123456789, "123456789"},
                       {2.5e-6, "2.5e-06"}};
  for (const cas& k : table) EXPECT_EQ(format_reel(k.v), k.texte);
  const unsigned char liste[] = {0, 1, 255};
  const unsigned short mots[] = {0, 2047, 4095};
  const short table_pci[] = {-1, 7};
  // octets joins its values with commas, so the list stays one field of the line, whereas mots and
  // entiers separate theirs with spaces. The bytes are written as numbers, not as characters.
  EXPECT_EQ(ligne_journal("PreparerAcquisition")
                .entier(1000)
                .entier(1)
                .reel(5)
                .octets(liste, 3)
                .entier(0)
                .texte(),
            "PreparerAcquisition 1000 1 5 0,1,255 0");
  EXPECT_EQ(ligne_journal("EcrireFifo").entier(3).mots(mots, 3).texte(),
            "EcrireFifo 3 0 2047 4095");
  EXPECT_EQ(ligne_journal("AcquerirTable").entiers(table_pci, 2).resultat(3).texte(),
            "AcquerirTable -1 7 -> 3");
  EXPECT_EQ(ligne_journal("ProgrammerDeclenchement").entier(70).reel(0.5).entier(0).texte(),
            "ProgrammerDeclenchement 70 0.5 0");
  EXPECT_EQ(ligne_journal("Present").resultat(1).texte(), "Present -> 1");
}

TEST(Journal, FichierImpossibleSignaleEtCoupe) {
  std::FILE* f = std::tmpfile();
  // The folder does not exist, so opening fails. The complaint goes to the stream passed in, where
  // the test can read it, and must name the path.
  journal j("/nonexistent-folder/j.txt", f);
  EXPECT_FALSE(j.actif());
  j.ecrire("rien");  // harmless
  std::rewind(f);
  char ligne[256] = {};
  ASSERT_NE(std::fgets(ligne, sizeof ligne, f), nullptr);
  EXPECT_NE(std::string(ligne).find("nonexistent-folder"), std::string::npos);
  std::fclose(f);
  // A journal built without a path is inactive too.
  EXPECT_FALSE(journal().actif());
}
