// Every figure a line of the console works out, for each unit, against what
// the driver then does or what the units' rules give, counted by the test:
// the SP5's points kept (the frames the driver then acquires, found with
// CanPaquet), the memory its inputs leave to the outputs, the inputs that
// share a converter, and the PCI card's list length for an output.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

constexpr int64_t memoire_sp5 = 262143;

std::string voies(size_t n) { return std::to_string(n) + (n > 1 ? " voies" : " voie"); }

std::string liste(size_t n) {
  std::string t = "{";
  for (size_t i = 0; i < n; ++i) t += i ? ", 0." : "0.";
  return t + "}";
}

std::string entrees(const std::vector<int>& v) {
  std::string l = "{", c = "{";
  for (size_t i = 0; i < v.size(); ++i) {
    l += (i ? ", " : "") + std::to_string(v[i]);
    c += i ? ", 10." : "10.";
  }
  return "iCanConfigEntrees[" + l + "}, " + c + "}, {}]";
}

session_console::options options_unites() {
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=rythme=immediat", "SYSAMPCI_SIMULATION=rythme=immediat"};
  o.delai_s = 120;
  return o;
}

// The frames the last acquisition holds, read as CanPaquet serves them
// (CanPaquet[p] answers 0 when there is no frame p).
int64_t trames(session_console::session& s, int64_t au_plus) {
  int64_t bas = 0, haut = au_plus + 1;  // frame bas is there (0: none asked), haut is not
  while (haut - bas > 1) {
    const int64_t m = (bas + haut) / 2;
    if (s.demander("CanPaquet[" + std::to_string(m) + "]").value_or("0") == "0")
      haut = m;
    else
      bas = m;
  }
  return bas;
}

// SP5: the points kept for n inputs and N points asked, as the line says
// them, against the frames the driver then acquires.
TEST(Chiffres, PointsGardesParLaSP5) {
  const std::regex multiple(
      R"((\d+) points demandes, (\d+) gardes : la SP5 garde un multiple de (\d+) points pour (\d+) voies? a ([0-9.]+) us)");
  const std::regex memoire(
      R"((\d+) points demandes, (\d+) gardes : la memoire de la SP5 \((\d+) mesures\) tient au plus (\d+) points par voie pour (\d+) voies?, en multiple de (\d+))");
  const std::vector<std::vector<int>> jeux = {
      {0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3, 6}, {0, 1, 2, 3, 4, 5, 6, 7}};
  // Transfers of 100 words below 0.1 s, of 10 from 0.1 s, of one frame from
  // 1 s: each side of those periods.
  struct rythme {
    const char* texte;
    double us;
    std::vector<int64_t> demandes;
  };
  const rythme rythmes[] = {
      {"10.", 10, {7, 1000, 100000, 262143}}, {"99999.9", 99999.9, {7, 1000}},
      {"99999.95", 99999.95, {7, 1000}},  // its period code rounded down: still 100 words
      {"999999.95", 999999.95, {7, 1000}},    {"100000.", 100000, {7, 1000}},
      {"999999.9", 999999.9, {7, 1000}},      {"1000000.", 1000000, {7, 1000}},
  };
  // One console per period (a session costs most under Wine); each line of
  // the points kept names its count asked and its inputs, which tell the
  // cases apart.
  struct mesure {
    size_t n;
    int64_t demandes, acquises;
  };
  for (const rythme& ry : rythmes) {
    SCOPED_TRACE(std::string(ry.texte) + " us");
    session_console::session s(options_unites());
    ASSERT_TRUE(s.demarree());
    ASSERT_EQ(s.demander("iCanOuvrir[\"SysamSP5\"]"), "1");
    std::vector<mesure> mesures;
    for (const auto& jeu : jeux) {
      const auto n = static_cast<int64_t>(jeu.size());
      std::vector<int64_t> demandes_du_jeu = ry.demandes;
      if (ry.us == 10) {
        // Transfers of 100 words, whole frames (the unit's rule): the first
        // whole transfer past the memory's limit per channel, and one point
        // past the limit.
        const int64_t f = 100 / n, limite = memoire_sp5 / n;
        demandes_du_jeu.push_back((limite / f + 1) * f);
        demandes_du_jeu.push_back(limite + 1);
      }
      ASSERT_EQ(s.demander(entrees(jeu)), "1");
      for (int64_t demandes : demandes_du_jeu) {
        ASSERT_EQ(s.demander(std::string("iCanConfigEchantillon[") + ry.texte + ", " +
                             std::to_string(demandes) + "]"),
                  "1");
        ASSERT_EQ(s.demander("iCanAcquerir[]"), "1");
        mesures.push_back({jeu.size(), demandes, trames(s, demandes)});
      }
    }
    const auto r = s.terminer();
    for (const mesure& me : mesures) {
      const size_t n = me.n;
      const int64_t demandes = me.demandes, acquises = me.acquises;
      SCOPED_TRACE(voies(n) + ", " + std::to_string(demandes) + " points");
      // The last line said for this count and these inputs.
      const std::string debut = "\n" + std::to_string(demandes) + " points demandes, ";
      std::string ligne;
      for (size_t p = r.erreurs.find("console: " + debut.substr(1)); p != std::string::npos;
           p = r.erreurs.find("console: " + debut.substr(1), p + 1)) {
        const std::string l = r.erreurs.substr(p, r.erreurs.find('\n', p) - p);
        if (l.find(" pour " + voies(n)) != std::string::npos) ligne = l;
      }
      std::smatch m;
      if (acquises == demandes) {
        EXPECT_EQ(ligne, "") << "nothing to say when every point is kept";
        continue;
      }
      if (std::regex_search(ligne, m, multiple)) {
        EXPECT_EQ(std::stoll(m[1]), demandes);
        EXPECT_EQ(std::stoll(m[2]), acquises) << ligne;
        const int64_t f = std::stoll(m[3]);
        EXPECT_EQ(acquises % f, 0);
        EXPECT_LT(demandes - acquises, f);
        EXPECT_EQ(std::stoull(m[4]), n);
        EXPECT_NEAR(std::stod(m[5]), ry.us, 0.15);
        EXPECT_LE(acquises * static_cast<int64_t>(n), memoire_sp5);
      } else if (std::regex_search(ligne, m, memoire)) {
        EXPECT_EQ(std::stoll(m[1]), demandes);
        EXPECT_EQ(std::stoll(m[2]), acquises) << ligne;
        EXPECT_EQ(std::stoll(m[3]), memoire_sp5);
        const int64_t limite = std::stoll(m[4]), f = std::stoll(m[6]);
        EXPECT_EQ(limite, memoire_sp5 / static_cast<int64_t>(n));
        EXPECT_EQ(std::stoull(m[5]), n);
        EXPECT_EQ(acquises % f, 0);
        EXPECT_EQ(acquises, limite / f * f);
      } else {
        ADD_FAILURE() << "no line of the points kept:\n" << r.erreurs;
      }
      EXPECT_EQ(ligne.find("l'acquisition ne gardera aucun point") != std::string::npos,
                acquises == 0)
          << ligne;
    }
  }
}

// SP5: the memory the inputs take, and what is left for the outputs, when
// an acquisition with outputs does not fit.
TEST(Chiffres, MemoireLaisseeAuxSortiesDeLaSP5) {
  for (const auto& jeu :
       std::vector<std::vector<int>>{{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7}}) {
    const size_t n = jeu.size();
    SCOPED_TRACE(voies(n));
    session_console::session s(options_unites());
    ASSERT_TRUE(s.demarree());
    ASSERT_EQ(s.demander("iCanOuvrir[\"SysamSP5\"]"), "1");
    ASSERT_EQ(s.demander(entrees(jeu)), "1");
    // Inputs that take more than half the memory, an output of the other half.
    const int64_t demandes = memoire_sp5 / static_cast<int64_t>(n) * 3 / 4;
    ASSERT_EQ(s.demander("iCanConfigEchantillon[10., " + std::to_string(demandes) + "]"), "1");
    ASSERT_EQ(s.demander("iCanAcquerir[]"), "1");
    const int64_t acquises = trames(s, demandes);
    const int64_t mesures = acquises * static_cast<int64_t>(n);
    ASSERT_GT(mesures + 131071, memoire_sp5);
    EXPECT_EQ(s.demander("iCanAcquerirAvecSorties[Table[0., {131071}], {}]"),
              "\"Erreur : memoire insuffisante, trop de points en entree et/ou en sortie\"");
    const auto r = s.terminer();
    const std::string attendu = "Ici : " + voies(n) + " x " + std::to_string(acquises) +
                                " points = " + std::to_string(mesures) +
                                " mesures en entree ; il en reste " +
                                std::to_string(memoire_sp5 - mesures) + " pour les sorties.";
    EXPECT_NE(r.erreurs.find(attendu), std::string::npos) << attendu << "\n" << r.erreurs;
  }
}

// SP5: the two inputs k and k+4 of a pair share a converter; any other set
// (a differential pair among them) is held to the unit's own minimum.
TEST(Chiffres, PeriodeMinimaleDeLaSP5) {
  struct cas {
    std::string entrees;
    std::string ici;
  };
  std::vector<cas> table;
  for (int k = 0; k < 4; ++k) {
    const std::string paire = " Ici : au moins 2 us, les voies " + std::to_string(k) + " et " +
                              std::to_string(k + 4) + " etant acquises toutes deux.";
    table.push_back({entrees({k, k + 4}), paire});
    table.push_back({entrees({k + 4, (k + 1) % 4, k}), paire});
    table.push_back(
        {"iCanConfigEntrees[{" + std::to_string(k) + "}, {10.}, {" + std::to_string(k) + "}]",
         " Ici : au moins 0.1 us."});
    // Both listed, the first differential: k + 4 is its second input.
    table.push_back({"iCanConfigEntrees[{" + std::to_string(k) + ", " + std::to_string(k + 4) +
                         "}, {10.}, {" + std::to_string(k) + "}]",
                     " Ici : au moins 0.1 us."});
  }
  table.push_back({entrees({0, 1, 2, 3}), " Ici : au moins 0.1 us."});
  table.push_back({entrees({4, 5, 6, 7}), " Ici : au moins 0.1 us."});
  for (const cas& c : table) {
    SCOPED_TRACE(c.entrees);
    session_console::session s(options_unites());
    ASSERT_TRUE(s.demarree());
    ASSERT_EQ(s.demander("iCanOuvrir[\"SysamSP5\"]"), "1");
    ASSERT_EQ(s.demander(c.entrees), "1");
    EXPECT_EQ(s.demander("iCanConfigEchantillon[0.05, 1000]"),
              "\"Erreur : periode d'echantillonnage trop faible\"");
    const auto r = s.terminer();
    EXPECT_NE(r.erreurs.find("que faire : "), std::string::npos) << r.erreurs;
    const auto fin = r.erreurs.find(c.ici + "\n");
    EXPECT_NE(fin, std::string::npos) << c.ici << "\n" << r.erreurs;
  }
}

// The PCI card: the output's list must have as many values as points asked,
// one fewer and one more refused with that count said.
TEST(Chiffres, ListeDeSortieDeLaCartePCI) {
  for (int64_t points : {int64_t{1}, int64_t{2}, int64_t{100}, int64_t{5600}}) {
    SCOPED_TRACE(points);
    session_console::session s(options_unites());
    ASSERT_TRUE(s.demarree());
    ASSERT_EQ(s.demander("iCanOuvrir[\"SysamPCI\"]"), "1");
    ASSERT_EQ(s.demander(entrees({0, 3})), "1");
    ASSERT_EQ(s.demander("iCanConfigEchantillon[100., " + std::to_string(points) + "]"), "1");
    // (An empty list is no output at all.)
    for (int64_t valeurs : {points - 1, points + 1}) {
      if (valeurs == 0) continue;
      EXPECT_EQ(
          s.demander("iCanAcquerirAvecSorties[" + liste(static_cast<size_t>(valeurs)) + ", {}]"),
          "\"Erreur : nombre de points incorrect\"")
          << valeurs;
    }
    EXPECT_EQ(s.demander("iCanAcquerirAvecSorties[" + liste(static_cast<size_t>(points)) + ", {}]"),
              "1");
    const auto r = s.terminer();
    // Both numbers: the count asked for and the list's length.
    for (int64_t valeurs : {points - 1, points + 1}) {
      if (valeurs == 0) continue;
      const std::string ici = " Ici : la liste de la sortie 1 doit avoir " +
                              std::to_string(points) +
                              " valeurs, autant que de points dans iCanConfigEchantillon ; elle "
                              "en a " +
                              std::to_string(valeurs) + ".\n";
      EXPECT_NE(r.erreurs.find(ici), std::string::npos) << ici << "\n" << r.erreurs;
    }
  }
}

}  // namespace
