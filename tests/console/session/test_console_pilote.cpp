// The console in front of a driver written for these tests (pilote_essai):
// what it sends for a call, how it prints each kind of reply, and what it
// does when a driver misbehaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sauvegarde.h"
#include "session_console.h"
#include "svg_lu.h"

namespace {

using lignes = std::vector<std::string>;

session_console::options essai(const std::string& mode = "", std::vector<std::string> args = {}) {
  session_console::options o;
  o.pilote = session_console::dossier_bin() + "/pilote_essai";
  o.environnement = {mode.empty() ? std::string("PILOTE_ESSAI") : "PILOTE_ESSAI=" + mode};
  o.arguments = std::move(args);
  o.delai_s = 30;
  return o;
}

TEST(ConsolePilote, InstallationTelleQueRecue) {
  auto r = session_console::executer({"Definitions[]"}, essai());
  EXPECT_EQ(r.statut, 0);
  const lignes attendues = {
      R"(DefineExternal["echo[x___]", "{x}", 0])",
      R"("echo::usage = \"echo[x...] renvoie ses arguments\"")",
      R"(DefineExternal["tableau[n_Integer,m_Integer]", "{n,m}", 1])",
      R"(DefineExternal["reels[]", "{}", 2])",
      R"(DefineExternal["texte[]", "{}", 3])",
      R"(DefineExternal["entiers[]", "{}", 4])",
      R"(DefineExternal["mourir[]", "{}", 5])",
      R"(DefineExternal["motif[x_?NumberQ]", "{x}", 6])",
      R"(DefineExternal["inverse[a_Integer,b_String]", "{b,a}", 0])",
      R"(DefineExternal["cube[]", "{}", 8])",
      "Autre[1]",
      "End",
  };
  EXPECT_EQ(r.lignes, attendues);
  // A pattern the console does not understand is said at installation.
  EXPECT_NE(r.erreurs.find("motif[x_?NumberQ]"), std::string::npos) << r.erreurs;
}

TEST(ConsolePilote, EnvoisEtReponses) {
  struct cas {
    const char* entree;
    const char* sortie;
  };
  const cas table[] = {
      // echo replies the argument list it received: what the console sent.
      {"echo[]", "{}"},
      {"echo[1, -2, 2.5, 10., 1.*^-6, \"a\\\"b\", x, {}, f[g[1], {2}]]",
       "{1, -2, 2.5, 10., 1.*^-6, \"a\\\"b\", x, {}, f[g[1], {2}]}"},
      {"echo[9223372036854775807, -9223372036854775808]",
       "{9223372036854775807, -9223372036854775808}"},
      {"echo[9223372036854775808]", "$Failed"},
      // The template decides the order of what is sent.
      {"inverse[1, \"a\"]", "{\"a\", 1}"},
      {"inverse[\"a\", 1]", "inverse[\"a\", 1]"},
      // A pattern the console cannot read never matches.
      {"motif[1]", "motif[1]"},
      // Replies of every kind.
      {"tableau[2, 3]", "{{0., 0.1, 0.2}, {1., 1.1, 1.2}}"},
      {"tableau[0, 0]", "{}"},
      {"tableau[1, 0]", "{{}}"},
      {"reels[]",
       "{Indeterminate, DirectedInfinity[1], DirectedInfinity[-1], 0., 1.*^-7, 1.23456789*^8, 0.1, -1.5}"},
      {"texte[]", R"("a\"b\\c\nd")"},
      {"entiers[]", "{1, -2, 2147483647}"},
      {"cube[]", "{{{1., 2.}, {3., 4.}}, {{5., 6.}, {7., 8.}}}"},
      // Raw call packets go as they are.
      {"CallPacket[0, {1, \"deux\"}]", "{1, \"deux\"}"},
      {"CallPacket[0, quoi]", "quoi"},
  };
  lignes entrees, sorties;
  for (const cas& c : table) {
    entrees.push_back(c.entree);
    sorties.push_back(c.sortie);
  }
  auto r = session_console::executer(entrees, essai());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, sorties) << r.erreurs;
}

TEST(ConsolePilote, GrandeMatrice) {
  auto r = session_console::executer({"tableau[8, 10000]", "tableau[1, 1]"}, essai());
  ASSERT_EQ(r.lignes.size(), 2u) << r.erreurs;
  EXPECT_EQ(r.lignes[0].substr(0, 16), "{{0., 0.1, 0.2, ");
  EXPECT_EQ(r.lignes[0].substr(r.lignes[0].size() - 10), ", 1006.9}}");
  EXPECT_EQ(r.lignes[1], "{{0.}}");
}

TEST(ConsolePilote, PiloteQuiMeurtEnCours) {
  auto r = session_console::executer(
      {"echo[1]", "mourir[]", "echo[2]", "Definitions[];", "motif[3]"}, essai());
  EXPECT_EQ(r.statut, 0);
  // The call that killed it and every later one fail; what needs no driver
  // still works.
  EXPECT_EQ(r.lignes, (lignes{"{1}", "$Failed", "$Failed", "motif[3]"}));
  EXPECT_NE(r.erreurs.find("rompu"), std::string::npos) << r.erreurs;
  EXPECT_NE(r.erreurs.find("statut 3"), std::string::npos) << r.erreurs;
}

// The driver's statuses for a fault nothing handled (in the unit's library,
// elsewhere) are said in words with their remedy; any other is given as it is.
TEST(ConsolePilote, LeStatutDUnPiloteMortDitOuEstLaFaute) {
  struct cas {
    const char* statut;
    const char* rompu;
    const char* remede;  // nullptr: none
  };
  const cas CAS[] = {
      {"3", "(le pilote s'est arrete, statut 3)", nullptr},
      {"4", "(le pilote s'est arrete sur une faute dans la bibliotheque de l'unite, statut 4)",
       "que faire : La bibliothèque du constructeur"},
      {"5", "(le pilote s'est arrete sur une faute, statut 5)",
       "que faire : Le programme lui-même a fait une faute"},
  };
  for (const cas& c : CAS) {
    SCOPED_TRACE(c.statut);
    auto o = essai();
    o.environnement.push_back(std::string("PILOTE_STATUT=") + c.statut);
    const auto r = session_console::executer({"mourir[]"}, o);
    EXPECT_EQ(r.lignes, (lignes{"$Failed"}));
    EXPECT_NE(r.erreurs.find(c.rompu), std::string::npos) << r.erreurs;
    EXPECT_EQ(r.erreurs.find("que faire") != std::string::npos, c.remede != nullptr) << r.erreurs;
    if (c.remede) {
      EXPECT_NE(r.erreurs.find(c.remede), std::string::npos) << r.erreurs;
    }
  }
}

// A script ends with its driver: what follows the end is not read.
TEST(ConsolePilote, FinApresUnPiloteMort) {
  for (const char* fin : {"Uninstall[]", "LinkClose[]", "FermerFenetre[]", "EvaluatePacket[1]"}) {
    auto r = session_console::executer({"mourir[]", fin, "motif[3]"}, essai());
    EXPECT_EQ(r.statut, 0) << fin;
    EXPECT_EQ(r.lignes, (lignes{"$Failed", "3"})) << fin << r.erreurs;
  }
  auto r = session_console::executer({"echo[1]", "Uninstall[]", "motif[3]"}, essai());
  EXPECT_EQ(r.lignes, (lignes{"{1}", "0"})) << r.erreurs;
}

TEST(ConsolePilote, RepriseEtSuite) {
  auto r = session_console::executer({"ResumePacket[lien]", "echo[1]"}, essai());
  EXPECT_EQ(r.lignes, (lignes{"EvaluatePacket[lien]", "{1}"})) << r.erreurs;
}

// Drivers that do not install themselves: an error and a non-zero status,
// within the allowed time, and nothing left running.
TEST(ConsolePilote, InstallationsManquees) {
  struct cas {
    const char* mode;
    const char* delai;
    const char* motif;
  };
  // The endless installation must hit the count bound before the time
  // bound, even in a slow (sanitizer) build: it gets room to.
  const cas table[] = {
      {"muet", "0.5", "n'a pas fini son installation dans les 0.5 s"},
      {"incomplet", "0.5", "pendant son installation"},
      {"sans_fin", "8", "installation sans fin"},
  };
  for (const cas& c : table) {
    auto debut = std::chrono::steady_clock::now();
    auto r = session_console::executer({"echo[1]"}, essai(c.mode, {"--delai", c.delai}));
    double duree = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    EXPECT_FALSE(r.delai_depasse) << c.mode;
    EXPECT_NE(r.statut, 0) << c.mode;
    EXPECT_TRUE(r.lignes.empty()) << c.mode;
    EXPECT_NE(r.erreurs.find(c.motif), std::string::npos) << c.mode << ": " << r.erreurs;
    EXPECT_LT(duree, std::stod(c.delai) + 10.0) << c.mode;
  }
}

// A driver that will not end when asked is ended after the allowed time.
TEST(ConsolePilote, PiloteSourd) {
  struct cas {
    std::vector<std::string> entrees;
    lignes sorties;
  };
  const cas table[] = {
      {{"Uninstall[]"}, {"137"}}, {{"FermerFenetre[]"}, {"137"}}, {{}, {}},  // end of input
  };
  for (const cas& c : table) {
    auto r = session_console::executer(c.entrees, essai("sourd", {"--delai", "0.5"}));
    EXPECT_FALSE(r.delai_depasse);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.lignes, c.sorties) << r.erreurs;
    EXPECT_NE(r.erreurs.find("il est tue"), std::string::npos) << r.erreurs;
  }
}

}  // namespace

namespace {

// A driver that accepts any unit name: whatever the name, Tracer runs
// nothing and writes the picture, and the SVG stays well-formed.
TEST(ConsolePilote, UnNomDUniteHostileNeFaitRienExecuter) {
  char modele[] = "/tmp/console_uniteXXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const std::string d = modele;
  const std::string noms[] = {
      "x'\\nsystem \\\"touch " + d + "/P1\\\"\\n'",
      "'; system('touch " + d + "/P2'); '",
      "`touch " + d + "/P3`",
      "@x $(touch " + d + "/P4) \\\\",
      "<svg>&amp;\\.ff\\.01",
  };
  const bool gnuplot = console::chercher_programme("gnuplot").has_value();
  for (const std::string& nom : noms) {
    std::vector<std::string> entrees = {"iCanOuvrir[\"" + nom + "\"]",
                                        "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
                                        "iCanConfigTrigger[0, 0, 0.5, 1, 0, 0, 0]",
                                        "iCanConfigEchantillon[100., 4]", "iCanAcquerir[]"};
    for (const char* suffixe : {".svg", ".png", ".pdf"})
      entrees.push_back("Tracer[\"" + d + "/t" + suffixe + "\"]");
    auto r = session_console::executer(entrees, essai("unite"));
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    ASSERT_EQ(r.lignes.size(), 8u) << r.erreurs;
    EXPECT_EQ(r.lignes[0], "1") << nom;
    EXPECT_EQ(r.lignes[5], "\"" + d + "/t.svg\"") << nom;
    if (gnuplot) {
      EXPECT_EQ(r.lignes[6], "\"" + d + "/t.png\"") << nom << "\n" << r.erreurs;
      EXPECT_EQ(r.lignes[7], "\"" + d + "/t.pdf\"") << nom << "\n" << r.erreurs;
    }
    const svg_lu::image i = svg_lu::lire(d + "/t.svg");
    ASSERT_TRUE(i.bien_formee) << nom << " : " << i.erreur;
    ASSERT_EQ(i.courbes.size(), 2u);
    EXPECT_EQ(i.courbes[1].tensions.size(), 4u);
  }
  for (const char* p : {"/P1", "/P2", "/P3", "/P4"})
    EXPECT_FALSE(std::filesystem::exists(d + p)) << p;
  std::filesystem::remove_all(d);
}

}  // namespace
