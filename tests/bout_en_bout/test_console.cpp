// The console's own behaviour in front of the real driver: what it sends,
// what it leaves alone, what it prints, and how it fails when the driver
// cannot be started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

using lignes = std::vector<std::string>;
const char* const non_ouvert = "\"Erreur : CAN non ouvert\"";

session_console::options options_de_base() {
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=rythme=immediat", "SYSAMPCI_SIMULATION=rythme=immediat"};
  o.delai_s = 60;
  return o;
}

// Lines typed, and the one line (or none) each prints.
TEST(Console, CeQuiEstEnvoyeEtCeQuiNeLEstPas) {
  struct cas {
    const char* entree;
    std::vector<const char*> sorties;
  };
  const cas table[] = {
      // A call whose arguments do not match comes back as typed: 10 is no Real.
      {"iCanConfigEchantillon[10, 1000]", {"iCanConfigEchantillon[10, 1000]"}},
      {"iCanConfigEchantillon[10., 1000]", {non_ouvert}},
      {"iCanOuvrir[SysamSP5]", {"iCanOuvrir[SysamSP5]"}},
      {"iCanFermer[0]", {"iCanFermer[0]"}},
      {"CanPaquet[1.]", {"CanPaquet[1.]"}},
      {"CanPaquet[99999999999999999999]", {"$Failed"}},
      // Unknown functions and bare values, as the host leaves them.
      {"Inconnue[1, {2., \"x\"}]", {"Inconnue[1, {2., \"x\"}]"}},
      {"10.", {"10."}},
      {"1.*^-6", {"1.*^-6"}},
      {"{1, 2}", {"{1, 2}"}},
      {"Null", {"Null"}},
      {"Pause[0.01]", {"Null"}},
      {"Pause[0]", {"Null"}},
      // Nothing for a line ending with ';', blank lines and comments.
      {"iCanFermer[];", {}},
      {"iCanFermer[] ; ", {}},
      {"", {}},
      {"   ", {}},
      {"(* un commentaire *)", {}},
      {"iCanFermer[] (* suivi d'un commentaire *)", {non_ouvert}},
      {"(* avant *) CanPaquet[(* dedans *) 1]", {"0"}},
      // Several expressions on a line: each is evaluated, the last printed.
      {"iCanFermer[]; CanPaquet[1]", {"0"}},
      {"Pause[0]; iCanFermer[];", {}},
      // Lines that cannot be read.
      {"iCanFermer[", {"$Failed"}},
      {"1 +", {"$Failed"}},
      {"\"non termine", {"$Failed"}},
  };
  lignes entrees, sorties;
  for (const cas& c : table) {
    entrees.push_back(c.entree);
    sorties.insert(sorties.end(), c.sorties.begin(), c.sorties.end());
  }
  auto r = session_console::executer(entrees, options_de_base());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, sorties) << r.erreurs;
  // Each unreadable line said why on standard error.
  size_t messages = 0;
  for (size_t p = 0; (p = r.erreurs.find("syntaxe", p)) != std::string::npos; ++p) ++messages;
  EXPECT_EQ(messages, 3u) << r.erreurs;
}

TEST(Console, CommentaireSurPlusieursLignes) {
  auto r = session_console::executer(
      {"(* debut", "iCanFermer[]", "fin *) CanPaquet[1]", "iCanFermer[]"}, options_de_base());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, (lignes{"0", non_ouvert}));
}

TEST(Console, DepuisUnFichier) {
  char modele[] = "/tmp/console_essaiXXXXXX";
  int fd = mkstemp(modele);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream f(modele);
    f << "(* session d'essai *)\r\n\niCanFermer[]\r\nCanPaquet[2];\nCanTemps[]\n";
  }
  auto o = options_de_base();
  o.arguments = {modele};
  // Standard input is not read when a file is given.
  auto r = session_console::executer({"Uninstall[]"}, o);
  std::remove(modele);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, (lignes{non_ouvert, "\"Erreur : aucune acquisition effectuee\""}));
}

// Each reply can be read before the next line is sent.
TEST(Console, DialogueLigneALigne) {
  session_console::session s(options_de_base());
  ASSERT_TRUE(s.demarree());
  EXPECT_EQ(s.demander("iCanFermer[]"), non_ouvert);
  EXPECT_EQ(s.demander("CanPaquet[1]"), "0");
  EXPECT_EQ(s.demander("iCanOuvrir[\"x\"]"), "\"Erreur de nom du CAN : SysamSP5 ou SysamPCI\"");
  EXPECT_EQ(s.demander("Uninstall[]"), "0");
  auto r = s.terminer();
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_TRUE(r.lignes.empty());
}

// The driver cannot be started or installed: a message and a non-zero
// status, soon, with nothing left running.
TEST(Console, PiloteQuiNeDemarrePas) {
  // A driver that never connects.
  char muet[] = "/tmp/console_muetXXXXXX";
  int fd = mkstemp(muet);
  ASSERT_GE(fd, 0);
  const char script[] = "#!/bin/sh\nexec sleep 30\n";
  ASSERT_EQ(write(fd, script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
  fchmod(fd, 0700);
  close(fd);
  struct cas {
    std::string pilote;
    std::vector<std::string> arguments;
    const char* motif;  // expected in the message
  };
  const cas table[] = {
      {session_console::dossier_bin() + "/introuvable", {}, "pilote"},
      {"/bin/false", {}, "statut 1"},
      {"/bin/sh -c exit", {}, "statut 0"},
      {muet, {"--delai", "0.5"}, "0.5 s"},
  };
  for (const cas& c : table) {
    auto o = options_de_base();
    o.pilote = c.pilote;
    o.arguments = c.arguments;
    o.delai_s = 15;
    auto debut = std::chrono::steady_clock::now();
    auto r = session_console::executer({"iCanFermer[]"}, o);
    double duree = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    EXPECT_FALSE(r.delai_depasse) << c.pilote;
    EXPECT_NE(r.statut, 0) << c.pilote;
    EXPECT_TRUE(r.lignes.empty()) << c.pilote;
    EXPECT_NE(r.erreurs.find("Erreur"), std::string::npos) << c.pilote << ": " << r.erreurs;
    EXPECT_NE(r.erreurs.find(c.motif), std::string::npos) << c.pilote << ": " << r.erreurs;
    EXPECT_LT(duree, 10.0) << c.pilote;
  }
  std::remove(muet);
}

TEST(Console, ArgumentsRefuses) {
  for (const lignes& args : {lignes{"--inconnue"}, lignes{"a", "b"}, lignes{"/nonexistent/fichier"},
                             lignes{"--delai", "-1"}}) {
    auto o = options_de_base();
    o.arguments = args;
    o.delai_s = 15;
    auto r = session_console::executer({}, o);
    EXPECT_NE(r.statut, 0) << args.front();
    EXPECT_FALSE(r.erreurs.empty()) << args.front();
  }
}

}  // namespace
