// The console's tools for a person, end to end in front of the real driver
// (from a pipe, as a script would use them): help, the feedback line on
// standard error while standard output keeps one line per expression, kept
// values, Exporter checked value by value against CanTemps and CanEntrees,
// Tracer, and Suivre on a real-time background acquisition.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expression.h"
#include "fichiers_essai.h"
#include "motifs.h"
#include "reference.h"
#include "sauvegarde.h"
#include "session_console.h"
#include "svg_lu.h"

namespace {

using lignes = std::vector<std::string>;

session_console::options sp5(const std::string& simulation = "rythme=immediat") {
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=" + simulation};
  o.delai_s = 60;
  return o;
}

std::string fichier_temporaire(const char* suffixe) {
  char modele[] = "/tmp/console_outilsXXXXXX";
  int fd = mkstemp(modele);
  if (fd >= 0) close(fd);
  std::remove(modele);
  return std::string(modele) + suffixe;
}

size_t compte(const std::string& texte, const std::string& motif) {
  size_t n = 0;
  for (size_t p = 0; (p = texte.find(motif, p)) != std::string::npos; p += motif.size()) ++n;
  return n;
}

console::matrice matrice_de(const std::string& reponse) {
  auto e = console::lire_expression(reponse);
  EXPECT_TRUE(e.has_value()) << reponse.substr(0, 100);
  std::string erreur;
  auto m = e ? console::lire_matrice(*e, &erreur) : std::nullopt;
  EXPECT_TRUE(m.has_value()) << erreur;
  return m ? *m : console::matrice{};
}

// Standard output stays one line per expression, as typed; each expression
// left unevaluated or answered $Failed says why on standard error.
TEST(Outils, LesLignesDeRetourNeChangentPasLaSortie) {
  struct cas {
    const char* tape;
    const char* sortie;
    const char* retour;  // in standard error
  };
  const cas table[] = {
      {"iCanOuvir[\"SysamSP5\"]", "iCanOuvir[\"SysamSP5\"]",
       "console: iCanOuvir : fonction inconnue, non evaluee ; nom proche : iCanOuvrir\n"},
      {"iCanOuvrir[\"SysamSP5\"]", "1", nullptr},
      {"iCanConfigEntrees[{0.}, {10.}, {}]", "$Failed",
       "console: iCanConfigEntrees[{0.}, {10.}, {}] -> $Failed : argument 1 (listeVoies) attend une liste "
       "d'entiers, 0. est un Real : ecrire {0} au lieu de {0.}\n"},
      {"iCanConfigEntrees[{0}, {10.}, {}]", "1", nullptr},
      {"iCanConfigEchantillon[1000, 10]", "iCanConfigEchantillon[1000, 10]",
       "console: iCanConfigEchantillon[1000, 10] non evalue : argument 1 (temps) attend un Real, pas un Integer : "
       "ecrire 1000. au lieu de 1000\n"},
      {"iCanFermer[0]", "iCanFermer[0]",
       "console: iCanFermer[0] non evalue : 1 argument au lieu de 0 : iCanFermer[]\n"},
      {"Quit[]", "Quit[]",
       "console: Quit : fonction inconnue, non evaluee ; pour quitter la console : Ctrl-D (ou Uninstall[])\n"},
      {"help", "help",
       "console: help : pas une commande ; ? liste les fonctions, ?nom donne l'aide de l'une d'elles\n"},
      {"CallPacket[19, {}]", "$Failed",
       "console: CallPacket[19, {}] -> $Failed : le pilote n'a pas de fonction numero 19\n"},
  };
  lignes entrees, sorties;
  for (const cas& c : table) {
    entrees.push_back(c.tape);
    sorties.push_back(c.sortie);
  }
  auto r = session_console::executer(entrees, sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, sorties) << r.erreurs;
  for (const cas& c : table) {
    if (c.retour) {
      EXPECT_EQ(compte(r.erreurs, c.retour), 1u) << c.tape << "\n" << r.erreurs;
    }
  }
  EXPECT_EQ(compte(r.erreurs, "console: "), 7u) << r.erreurs;
}

// Pause waits at most an hour: beyond, it is left as typed with its form.
TEST(Outils, PauseBornee) {
  auto o = sp5();
  o.delai_s = 20;
  auto r = session_console::executer({"Pause[4000]", "Pause[1.*^9]", "Pause[0.01]"}, o);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, (lignes{"Pause[4000]", "Pause[1.*^9]", "Null"})) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "la forme est Pause[s], s secondes de 0 a 3600"), 2u) << r.erreurs;
}

// A trigger the driver accepts but the unit cannot serve as typed: the
// reply stays 1, standard error says what the unit will do, once each.
TEST(Outils, LeTriggerDitCeQueFeraLaCentrale) {
  auto r = session_console::executer(
      {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
       "iCanConfigTrigger[0, 0, 12., 1, 300000, 0, 300]",
       "iCanConfigTrigger[0, 0, 12., 0, 0, 0, 0]", "iCanConfigTrigger[0, 0, 5., 1, 100, 0, 10]"},
      sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "1"})) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "(seulement a saturation)"), 1u) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "il ne sera jamais atteint en front descendant"), 1u) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "soit 37856 trames"), 1u) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "soit 44\n"), 1u) << r.erreurs;
  EXPECT_EQ(compte(r.erreurs, "console: "), 4u) << r.erreurs;
}

// The help's table follows what the driver installs: the same functions in
// the same order, each argument of the kind its pattern asks for.
TEST(Outils, LaReferenceSuitLInstallationDuPilote) {
  auto r = session_console::executer({"Definitions[]"}, sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  std::vector<console::definition> installees;
  for (const std::string& l : r.lignes) {
    auto e = console::lire_expression(l);
    ASSERT_TRUE(e.has_value()) << l;
    if (auto d = console::lire_definition(*e)) installees.push_back(*d);
  }
  const auto table = console::reference();
  ASSERT_EQ(installees.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(installees[i].nom, table[i].nom);
    ASSERT_EQ(installees[i].motifs.size(), table[i].arguments.size()) << table[i].nom;
    for (size_t j = 0; j < table[i].arguments.size(); ++j)
      EXPECT_EQ(installees[i].motifs[j].tete, table[i].arguments[j].sorte)
          << table[i].nom << " " << j;
  }
}

TEST(Outils, AideDUneFonctionEtListe) {
  auto r = session_console::executer({"?iCanOuvrir", "?", "?iCanOuvir", "iCanFermer[]"}, sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_GE(r.lignes.size(), 25u);
  EXPECT_EQ(r.lignes[0], "iCanOuvrir[nom]");
  const std::string tout = [&] {
    std::string t;
    for (const auto& l : r.lignes) t += l + "\n";
    return t;
  }();
  EXPECT_NE(
      tout.find(
          "\n  nom (String) :\n      \"SysamSP5\" ou \"SysamPCI\", exactement\n  Réponse : 1, ou un "
          "texte"),
      std::string::npos)
      << tout;
  EXPECT_NE(tout.find("\nLes fonctions du pilote (?nom pour l'une d'elles) :\n"), std::string::npos)
      << tout;
  EXPECT_NE(
      tout.find(
          "\n  iCanConfigTrigger[externe, voie, seuil, montant, pretrigger, pretriggerSouple, hysteresis]\n"
          "      Le déclenchement des acquisitions suivantes.\n"),
      std::string::npos)
      << tout;
  EXPECT_NE(tout.find("\nPas d'aide pour iCanOuvir ; noms proches : iCanOuvrir"), std::string::npos)
      << tout;
  EXPECT_EQ(r.lignes.back(), "\"Erreur : CAN non ouvert\"");
}

TEST(Outils, ValeursGardees) {
  auto r = session_console::executer({"v = iCanOuvrir[\"SysamSP5\"]", "w = Inconnue[1]", "v", "w",
                                      "x", "v = 2.5; Pause[0]", "v", "y = ", "y"},
                                     sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes,
            (lignes{"1", "Inconnue[1]", "1", "Inconnue[1]", "x", "Null", "2.5", "$Failed", "y"}));
}

// An acquisition of two channels with a pretrigger, saved: the CSV holds the
// very values CanTemps and CanEntrees answer, under a header that names the
// channels with the ranges the unit chose.
TEST(Outils, ExporterEcritLaDerniereAcquisition) {
  const std::string csv = fichier_temporaire(".csv"), garde = fichier_temporaire(".csv");
  session_console::session s(sp5("rythme=immediat;e0=sinus(500,3);e2=constante(-0.4)"));
  ASSERT_TRUE(s.demarree());
  EXPECT_EQ(s.demander("Exporter[\"" + csv + "\"]"), "\"Erreur : aucune acquisition effectuee\"");
  for (const std::string l :
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{2, 0}, {10., 0.5}, {}]",
        "iCanConfigTrigger[0, 0, 0., 1, 5, 0, 0]", "iCanConfigEchantillon[50., 120]",
        "iCanAcquerir[]"})
    ASSERT_EQ(s.demander(l), "1") << l;
  EXPECT_EQ(s.demander("Exporter[\"" + csv + "\"]"), "\"" + csv + "\"");
  const auto temps = matrice_de(*s.demander("CanTemps[]"));
  const auto tensions = matrice_de(*s.demander("CanEntrees[]"));
  EXPECT_EQ(s.demander("p = CanPaquet[99]").value_or("").substr(0, 2), "{{");
  EXPECT_EQ(s.demander("Exporter[\"" + garde + "\", p]"), "\"" + garde + "\"");
  EXPECT_EQ(s.demander("Exporter[\"/nonexistent/f.csv\"]").value_or("").substr(0, 35),
            "\"Erreur : impossible d'ecrire /none");
  EXPECT_EQ(s.demander("Exporter[\"" + csv + "\", q]"),
            "\"Erreur : q n'est pas une valeur gardee (x = CanEntrees[] en garde une)\"");
  // A French spreadsheet's form, of the acquisition and of a kept value; a
  // vector kept alone, headed by its name.
  const std::string fr = fichier_temporaire(".csv"), garde_fr = fichier_temporaire(".csv"),
                    onde = fichier_temporaire(".csv");
  EXPECT_EQ(s.demander("Exporter[\"" + fr + "\", \"fr\"]"), "\"" + fr + "\"");
  EXPECT_EQ(s.demander("Exporter[\"" + garde_fr + "\", p, \"fr\"]"), "\"" + garde_fr + "\"");
  EXPECT_EQ(s.demander("w = {0.5, -1.25, 3.}"), "{0.5, -1.25, 3.}");
  EXPECT_EQ(s.demander("Exporter[\"" + onde + "\", w]"), "\"" + onde + "\"");
  auto fin = s.terminer();
  EXPECT_EQ(fin.statut, 0) << fin.erreurs;

  ASSERT_EQ(tensions.size(), 2u);
  ASSERT_EQ(tensions[0].size(), 100u);  // 120 points lowered to a multiple of 50 frames
  std::ifstream f(csv);
  std::string ligne;
  ASSERT_TRUE(std::getline(f, ligne));
  // Channels in ascending order: 0 with the first maximum (10 V range), 2 with 0.5 (1 V).
  EXPECT_EQ(ligne, "temps (s),entree 0 calibre 10 V (V),entree 2 calibre 1 V (V)");
  for (size_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(std::getline(f, ligne)) << i;
    std::stringstream cellules(ligne);
    std::vector<double> v;
    for (std::string c; std::getline(cellules, c, ',');)
      v.push_back(std::strtod(c.c_str(), nullptr));
    ASSERT_EQ(v.size(), 3u) << ligne;
    EXPECT_EQ(v[0], temps[0][i]) << i;
    EXPECT_EQ(v[0], temps[1][i]) << i;
    EXPECT_EQ(v[1], tensions[0][i]) << i;
    EXPECT_EQ(v[2], tensions[1][i]) << i;
  }
  EXPECT_FALSE(std::getline(f, ligne));
  std::ifstream g(garde);
  ASSERT_TRUE(std::getline(g, ligne));
  EXPECT_EQ(
      ligne,
      "temps entree 0 (s),temps entree 2 (s),entree 0 calibre 10 V (V),entree 2 calibre 1 V (V)");
  ASSERT_TRUE(std::getline(g, ligne));
  EXPECT_EQ(ligne.substr(0, ligne.find(',')), console::reel_csv(temps[0][98]));
  ASSERT_TRUE(std::getline(g, ligne));
  EXPECT_FALSE(std::getline(g, ligne));
  auto en_francais = [](std::string texte) {
    std::replace(texte.begin(), texte.end(), ',', ';');
    std::replace(texte.begin(), texte.end(), '.', ',');
    return texte;
  };
  EXPECT_EQ(fichiers_essai::lire_fichier(fr), en_francais(fichiers_essai::lire_fichier(csv)));
  EXPECT_EQ(fichiers_essai::lire_fichier(garde_fr),
            en_francais(fichiers_essai::lire_fichier(garde)));
  EXPECT_NE(fichiers_essai::lire_fichier(fr).find(';'), std::string::npos);
  EXPECT_EQ(fichiers_essai::lire_fichier(onde), "w\n0.5\n-1.25\n3\n");
  for (const std::string& nom : {csv, garde, fr, garde_fr, onde}) std::remove(nom.c_str());
}

TEST(Outils, TracerEcritUneImage) {
  if (!console::chercher_programme("gnuplot"))
    GTEST_SKIP() << "gnuplot is not installed (scripts/dependances.sh base)";
  const std::string image = fichier_temporaire(".png");
  auto r = session_console::executer(
      {"Tracer[\"" + image + "\"]", "iCanOuvrir[\"SysamSP5\"]",
       "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]", "iCanConfigTrigger[0, 0, 1., 1, 0, 0, 0]",
       "iCanConfigEchantillon[100., 1000]", "iCanAcquerir[]", "Tracer[\"" + image + "\"]",
       "Tracer[\"" + image + ".txt\"]"},
      sp5("rythme=immediat;e0=sinus(30,4);e1=carre(20,2)"));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes,
            (lignes{"\"Erreur : aucune acquisition effectuee\"", "1", "1", "1", "1", "1",
                    "\"" + image + "\"",
                    "\"Erreur : Tracer ecrit une image .png, .svg ou .pdf : " + image + ".txt\""}))
      << r.erreurs;
  struct stat st {};
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);
  std::ifstream f(image, std::ios::binary);
  char signature[8] = {};
  f.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  std::remove(image.c_str());
}

TEST(Outils, TracerSansGnuplotLeDit) {
  // Under another pilote (wine) the driver's own start needs PATH.
  if (const char* p = std::getenv("ACQUISITION_PILOTE"); p && *p) GTEST_SKIP() << "pilote " << p;
  auto r = session_console::executer({"Tracer[\"/tmp/jamais.png\"]"}, [] {
    auto o = sp5();
    o.environnement.push_back("PATH=/nonexistent");
    return o;
  }());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), 1u);
  EXPECT_EQ(r.lignes[0].rfind("\"Erreur : gnuplot introuvable (paquet Debian gnuplot-nox", 0), 0u)
      << r.lignes[0];
}

// In real time, 5000 frames at 100 us take half a second: Suivre follows
// them with CanPaquet and answers the whole count.
TEST(Outils, SuivreUneAcquisitionEnArrierePlan) {
  session_console::session s(sp5("rythme=reel;e0=sinus(30,4)"));
  ASSERT_TRUE(s.demarree());
  EXPECT_EQ(s.demander("Suivre[]"),
            "\"Erreur : aucune acquisition en arriere-plan a suivre (iCanLancer[] en lance une)\"");
  for (const char* l :
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[100., 5010]"})
    ASSERT_EQ(s.demander(l), "1") << l;
  const std::string csv = fichier_temporaire(".csv");
  ASSERT_EQ(s.demander("iCanLancer[]"), "1");
  // Not complete yet: nothing saved.
  EXPECT_EQ(s.demander("Exporter[\"" + csv + "\"]")
                .value_or("")
                .rfind("\"Erreur : acquisition en cours (", 0),
            0u);
  EXPECT_EQ(s.demander("Suivre[]", 30), "5000");  // 5010 lowered to whole transfers of 50 frames
  EXPECT_EQ(s.demander("CanPaquet[5000]").value_or("").substr(0, 2), "{{");
  EXPECT_EQ(s.demander("CanPaquet[5001]"), "0");
  EXPECT_EQ(s.demander("Exporter[\"" + csv + "\"]"), "\"" + csv + "\"");
  auto fin = s.terminer();
  EXPECT_EQ(fin.statut, 0) << fin.erreurs;
  std::remove(csv.c_str());
}

// The README's SP5 and PCI sessions, each line pasted as it stands (the
// reply it shows is a comment the console skips): every reply is the one
// shown, and standard error says nothing else than what to do about a text.
TEST(Outils, LesSessionsDuReadmeSeCollentTellesQuelles) {
  std::ifstream f(std::string(RACINE_SOURCES) + "/README.md", std::ios::binary);
  ASSERT_TRUE(f);
  std::stringstream tout;
  tout << f.rdbuf();
  const std::string readme = tout.str();
  for (const char* titre : {"### An SP5 session", "### A PCI session"}) {
    const size_t debut = readme.find(titre);
    ASSERT_NE(debut, std::string::npos) << titre;
    const size_t fin = readme.find("\n#", debut + 1);
    std::istringstream section(readme.substr(debut, fin - debut));
    std::string ligne, variable;
    lignes entrees, attendues;
    while (std::getline(section, ligne)) {
      const size_t v = ligne.find("_SIMULATION='");
      if (variable.empty() && v != std::string::npos) {
        const size_t nom = ligne.rfind('`', v) + 1;
        const size_t guillemet = ligne.find('\'', v + 13);
        variable = ligne.substr(nom, v + 11 - nom) + "=" + ligne.substr(v + 13, guillemet - v - 13);
      }
      if (ligne.rfind("    ", 0) != 0) continue;
      const size_t commentaire = ligne.find("(* ");
      ASSERT_NE(commentaire, std::string::npos) << ligne;
      const size_t fin_commentaire = ligne.find(" *)", commentaire);
      entrees.push_back(ligne.substr(4));
      attendues.push_back(ligne.substr(commentaire + 3, fin_commentaire - commentaire - 3));
    }
    ASSERT_FALSE(variable.empty()) << titre;
    ASSERT_GE(entrees.size(), 10u) << titre;
    session_console::options o;
    o.environnement = {variable};
    auto r = session_console::executer(entrees, o);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.lignes, attendues) << titre << "\n" << r.erreurs;
    // Nothing said but the remedy of each text the driver answered.
    size_t textes = 0;
    for (const std::string& l : attendues) textes += l.rfind("\"Erreur", 0) == 0;
    EXPECT_EQ(compte(r.erreurs, "\n"), textes) << r.erreurs;
    EXPECT_EQ(compte(r.erreurs, "console: que faire : "), textes) << r.erreurs;
  }
}

// The PCI card has no background acquisition: Suivre names what it does
// accept instead of iCanLancer, which it refuses. A text of the driver comes
// with its remedy on standard error, and the count it needs.
TEST(Outils, LaCarteDitCeQuElleAccepte) {
  session_console::options o;
  o.environnement = {"SYSAMPCI_SIMULATION=rythme=immediat"};
  auto r = session_console::executer(
      {"iCanOuvrir[\"SysamPCI\"]", "Suivre[]", "iCanConfigEntrees[{0}, {10.}, {}]",
       "iCanConfigEchantillon[100., 4]", "iCanAcquerirAvecSorties[{1., 2.}, {}]"},
      o);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes,
            (lignes{"1",
                    "\"Erreur : la carte SysamPCI n'a pas d'acquisition en arriere-plan a "
                    "suivre ; iCanAcquerir[] (ou iCanAcquerirAvecSorties[...]) rend la main "
                    "a la fin\"",
                    "1", "1", "\"Erreur : nombre de points incorrect\""}));
  EXPECT_EQ(compte(r.erreurs, "console: que faire : "), 1u) << r.erreurs;
  EXPECT_NE(r.erreurs.find(" Ici : la liste de la sortie 1 doit avoir 4 valeurs, autant que de "
                           "points dans iCanConfigEchantillon ; elle en a "),
            std::string::npos)
      << r.erreurs;
}

// Kept names go into calls as their values, and a waveform is built as the
// host would build it: a square wave of 2000 Reals played on output 1 and
// read back on input 0 (wired to it). Types follow the host's rules: a kept
// Real where an Integer is wanted leaves the call unevaluated.
TEST(Outils, NomsGardesEtFormesDOndes) {
  auto r = session_console::executer(
      {"n = 2000", "iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
       "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[100., n]",
       "w = Table[5. Sign[Sin[2. Pi (i + 0.5)/100]], {i, 0, n - 1}];",
       "iCanAcquerirAvecSorties[w, {}]", "v = CanEntrees[]", "k = 2000.",
       "iCanConfigEchantillon[100., k]", "iCanConfigEchantillon[100., m]", "2 Pi",
       "iCanConfigEchantillon[2 Pi, 10]", "Sin[x]"},
      sp5("rythme=immediat;e0=s1"));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), 13u) << r.erreurs;
  EXPECT_EQ((lignes{r.lignes.begin(), r.lignes.begin() + 6}),
            (lignes{"2000", "1", "1", "1", "1", "1"}))
      << r.erreurs;
  const auto v = matrice_de(r.lignes[6]);
  ASSERT_EQ(v.size(), 1u);
  ASSERT_EQ(v[0].size(), 2000u);
  // The output plays the square wave on the input time base: 50 points at
  // +5 V, then 50 at -5 V, read back within a code or two.
  for (size_t i = 0; i < 2000; ++i) EXPECT_NEAR(v[0][i], (i % 100) < 50 ? 5.0 : -5.0, 0.02) << i;
  EXPECT_EQ((lignes{r.lignes.begin() + 7, r.lignes.end()}),
            (lignes{"2000.", "iCanConfigEchantillon[100., 2000.]", "iCanConfigEchantillon[100., m]",
                    "Times[2, Pi]", "iCanConfigEchantillon[Times[2, Pi], 10]", "Sin[x]"}));
  for (const char* l :
       {"console: iCanConfigEchantillon[100., 2000.] non evalue : argument 2 (nbpoints) attend "
        "un Integer, pas un Real : ecrire 2000 au lieu de 2000.\n",
        "console: iCanConfigEchantillon[100., m] non evalue : argument 2 (nbpoints) attend un "
        "Integer, pas un Symbol : m n'a pas de valeur (m = ... en garde une)\n",
        "console: iCanConfigEchantillon[Times[2, Pi], 10] non evalue : argument 1 (temps) attend "
        "un Real, pas un Times : valeur exacte ; N[...] ou un reel (2. Pi, 0.5) en fait un "
        "Real\n",
        "console: Sin[x] non evalue : x n'a pas de valeur\n"})
    EXPECT_EQ(compte(r.erreurs, l), 1u) << l << "\n" << r.erreurs;
  // A plain exact value is said without a word.
  EXPECT_EQ(compte(r.erreurs, "Times : fonction"), 0u) << r.erreurs;
}

// The SVG of a real acquisition, read back: each curve holds the very
// values CanTemps and CanEntrees answer, the trigger and threshold marked.
TEST(Outils, TracerSvgPorteLAcquisition) {
  const std::string image = fichier_temporaire(".svg");
  session_console::session s(sp5("rythme=immediat;e0=sinus(500,3);e2=constante(-0.4)"));
  ASSERT_TRUE(s.demarree());
  for (const std::string l :
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{2, 0}, {10., 0.5}, {}]",
        "iCanConfigTrigger[0, 0, 0.5, 1, 20, 0, 0]", "iCanConfigEchantillon[20., 1000]",
        "iCanAcquerir[]"})
    ASSERT_EQ(s.demander(l), "1") << l;
  EXPECT_EQ(s.demander("Tracer[\"" + image + "\"]"), "\"" + image + "\"");
  const auto temps = matrice_de(*s.demander("CanTemps[]"));
  const auto tensions = matrice_de(*s.demander("CanEntrees[]"));
  EXPECT_EQ(s.terminer().statut, 0);
  const svg_lu::image i = svg_lu::lire(image);
  ASSERT_TRUE(i.bien_formee) << i.erreur;
  ASSERT_EQ(i.courbes.size(), 2u);
  EXPECT_EQ(i.courbes[0].voie, "entree 0 calibre 10 V");
  EXPECT_EQ(i.courbes[1].voie, "entree 2 calibre 1 V");
  const double ex = (i.domaine[1] - i.domaine[0]) / (i.cadre[1] - i.cadre[0]) * 1e-3;
  const double ey = (i.domaine[3] - i.domaine[2]) / (i.cadre[2] - i.cadre[3]) * 1e-3;
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(i.courbes[k].temps.size(), tensions[k].size());
    for (size_t r = 0; r < tensions[k].size(); ++r) {
      ASSERT_NEAR(i.courbes[k].temps[r], temps[k][r], ex) << k << " " << r;
      ASSERT_NEAR(i.courbes[k].tensions[r], tensions[k][r], ey) << k << " " << r;
    }
  }
  EXPECT_EQ(i.lignes_declenchement, 2);
  EXPECT_EQ(i.textes[0],
            "SysamSP5, 2 entrees, 1000 points a 20 us ; declenchement sur l'entree 0 montante a "
            "0.5 V");
  std::remove(image.c_str());
}

// At real time, Exporter and Tracer called over and over while a launched
// acquisition runs answer its progress or, once it is complete, the file:
// never a pair of CanTemps and CanEntrees read at two moments.
TEST(Outils, PendantUneAcquisitionLancee) {
  const std::string csv = fichier_temporaire(".csv"), svg = fichier_temporaire(".svg");
  const std::regex en_cours(
      R"("Erreur : acquisition en cours \(([0-9]+) trames sur 3000\) ; Suivre\[\] attend sa fin")");
  int vus = 0;
  for (int essai = 0; essai < 4; ++essai) {
    session_console::session s(sp5("rythme=reel;e0=sinus(30,4);e1=carre(20,2)"));
    ASSERT_TRUE(s.demarree());
    for (const char* l : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
                          "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]",
                          "iCanConfigEchantillon[100., 3000]", "iCanLancer[]"})
      ASSERT_EQ(s.demander(l), "1") << l;
    long avant = -1;
    bool fini = false;
    // Bounded in time, not in calls: on a loaded machine a call takes
    // longer than the acquisition's frames.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; std::chrono::steady_clock::now() < limite && !fini; ++i) {
      const std::string fichier = i % 2 ? svg : csv;
      const std::string r =
          s.demander((i % 2 ? "Tracer[\"" : "Exporter[\"") + fichier + "\"]").value_or("");
      std::smatch m;
      if (std::regex_match(r, m, en_cours)) {
        const long n = std::stol(m[1]);
        EXPECT_GE(n, avant) << r;
        EXPECT_LT(n, 3000) << r;
        avant = n;
        ++vus;
      } else {
        ASSERT_EQ(r, "\"" + fichier + "\"") << essai << " " << i;
        fini = true;
      }
    }
    EXPECT_TRUE(fini);
    EXPECT_EQ(s.demander("Exporter[\"" + csv + "\"]"), "\"" + csv + "\"");
    EXPECT_EQ(s.terminer().statut, 0);
    std::ifstream f(csv);
    size_t n_lignes = 0;
    for (std::string l; std::getline(f, l);) ++n_lignes;
    EXPECT_EQ(n_lignes, 3001u);
  }
  EXPECT_GT(vus, 4);
  std::remove(csv.c_str());
  std::remove(svg.c_str());
}

// Hostile names for both commands, through the console: nothing run,
// the sentinels unchanged, each reply the absolute path written or a clear
// "Erreur" line, nothing left beside.
TEST(Outils, NomsHostilesPourExporterEtTracer) {
  char modele[] = "/tmp/console_nomsXXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const std::string d = modele;
  const std::string garde = d + "/garde";
  { std::ofstream(garde) << "sentinelle\n"; }
  ASSERT_EQ(mkdir((d + "/d.png").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/d.csv").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/d.svg").c_str(), 0700), 0);
  for (const char* suffixe : {".csv", ".png", ".svg"})
    ASSERT_EQ(symlink("/dev/full", (d + "/plein" + suffixe).c_str()), 0);
  struct cas {
    std::string nom;  // as typed, between the quotes
    bool ecrit;
  };
  const std::vector<cas> table = {
      {"|touch " + d + "/PWNED #", false},
      {d + "/garde\\.00x", false},
      {d + "/a\\nb", false},
      {d + "/d", false},
      {d + "/plein", false},
      {d + "/`touch PWNED`'\\\"@x", true},
      {"/nonexistent/f", false},
      {d + "/bon", true},
  };
  std::vector<std::string> entrees = {"iCanOuvrir[\"SysamSP5\"]",
                                      "iCanConfigEntrees[{0}, {10.}, {}]",
                                      "iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]",
                                      "iCanConfigEchantillon[100., 100]", "iCanAcquerir[]"};
  for (const cas& c : table)
    for (const char* suffixe : {".csv", ".png", ".svg"})
      entrees.push_back(std::string(suffixe[1] == 'c' ? "Exporter" : "Tracer") + "[\"" + c.nom +
                        suffixe + "\"]");
  const bool gnuplot = console::chercher_programme("gnuplot").has_value();
  auto r = session_console::executer(entrees, sp5("rythme=immediat;e0=sinus(300,2)"));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), entrees.size()) << r.erreurs;
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t k = 0; k < 3; ++k) {
      const std::string& l = r.lignes[5 + 3 * i + k];
      if (table[i].ecrit && (k != 1 || gnuplot)) {
        auto e = console::lire_expression(l);
        ASSERT_TRUE(e && e->type == console::sorte::chaine) << l;
        EXPECT_EQ(e->texte.rfind(d + "/", 0), 0u) << l;
        struct stat st {};
        EXPECT_EQ(stat(e->texte.c_str(), &st), 0) << l;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << l;
      } else {
        EXPECT_EQ(l.rfind("\"Erreur : ", 0), 0u) << entrees[5 + 3 * i + k] << " -> " << l;
      }
    }
  std::ifstream g(garde);
  std::string contenu;
  std::getline(g, contenu);
  EXPECT_EQ(contenu, "sentinelle");
  struct stat st {};
  EXPECT_NE(stat((d + "/PWNED").c_str(), &st), 0);
  EXPECT_NE(stat("PWNED", &st), 0);
  lstat((d + "/plein.png").c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(rmdir((d + "/d.png").c_str()), 0);  // still an empty folder
  EXPECT_EQ(rmdir((d + "/d.csv").c_str()), 0);
  EXPECT_EQ(rmdir((d + "/d.svg").c_str()), 0);
  // What is left: the sentinel, the links and the files written, no other.
  size_t restants = 0;
  if (DIR* dir = opendir(d.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      ++restants;
      EXPECT_EQ(n.find(".console-"), std::string::npos) << n;
      std::remove((d + "/" + n).c_str());
    }
    closedir(dir);
  }
  EXPECT_EQ(restants, 1u + 3u + (gnuplot ? 6u : 4u));
  rmdir(d.c_str());
}

// Away from a terminal nothing is shortened: a long reply is one line.
TEST(Outils, LesScriptsRecoiventLesReponsesEntieres) {
  auto r = session_console::executer(
      {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
       "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[10., 5000]",
       "iCanAcquerir[]", "CanTemps[]"},
      sp5());
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), 6u);
  EXPECT_EQ(r.lignes[5].find("<<"), std::string::npos);
  EXPECT_EQ(compte(r.lignes[5], ","), 4999u);
  EXPECT_EQ(r.erreurs.find("console:"), std::string::npos) << r.erreurs;
}

}  // namespace

namespace {

// The hostile lines of a lab session, each answered with one line and one
// short line on standard error, within the bounds the README states; the
// console goes on and the next line works.
TEST(Outils, LignesHostilesBornees) {
  std::string iterateurs = "Table[1";
  for (int i = 0; i < 30000; ++i) iterateurs += ", {i, 1}";
  iterateurs += "]";
  std::string somme = "E";
  for (int i = 1; i < 100000; ++i) somme += "+E";
  lignes entrees = {iterateurs + ";", "s = \"" + std::string(1000000, 'a') + "\";",
                    "t = Table[s, {3000}];"};
  for (int i = 0; i < 12; ++i) entrees.push_back("s = {s, s};");
  entrees.push_back("e = Sin[1] + Pi;");
  for (int i = 0; i < 30; ++i) entrees.push_back("e = e + e;");
  for (const std::string& l :
       {somme + ";", std::string(1000000, '{') + std::string(1000000, '}'),
        "Sin[" + std::string(10000000, 'x') + "];", std::string("Table[i, {i, 10^7}];"),
        std::string("w = Table[5. Sin[2. Pi k/1000], {k, 0, 99999}];"),
        std::string("{Length[w], Round[Max[w] - Min[w]], Round[1000 Mean[w]]}")})
    entrees.push_back(l);
  auto o = sp5();
  o.delai_s = 120;
  const auto debut = std::chrono::steady_clock::now();
  auto r = session_console::executer(entrees, o);
  const double duree =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
  EXPECT_EQ(r.statut, 0) << r.erreurs.substr(0, 2000);
  EXPECT_EQ(r.lignes, (lignes{"$Failed", "{100000, 10, 0}"})) << r.erreurs.substr(0, 2000);
  EXPECT_LT(duree, 60.0);
  // One short line each: the expression quoted is cut.
  std::istringstream erreurs(r.erreurs);
  size_t n = 0;
  for (std::string l; std::getline(erreurs, l); ++n) EXPECT_LT(l.size(), 400u) << l.substr(0, 400);
  EXPECT_GE(n, 6u) << r.erreurs.substr(0, 2000);
  for (const char* dit :
       {"resultat imbrique 256 fois ou plus", "valeurs trop grandes",
        "valeur exacte de plus de 1000 termes", "expression trop imbriquee", "listes trop grandes"})
    EXPECT_GE(compte(r.erreurs, dit), 1u) << dit << "\n" << r.erreurs.substr(0, 2000);
}

}  // namespace

namespace {

// The sessions the Windows suite plays under Wine print here what they
// print there (a raw CallPacket's argument list reaches the driver's
// getters one by one however it was read, ...).
TEST(Outils, LesSessionsWindowsSeJouentAussiIci) {
  for (const char* nom : {"01_installation", "02_echecs", "03_sp5", "04_pci", "05_reprise"}) {
    const std::string base = std::string(RACINE_SOURCES) + "/tests/windows/sessions/" + nom;
    std::ifstream m(base + ".m", std::ios::binary), a(base + ".attendu", std::ios::binary);
    ASSERT_TRUE(m && a) << base;
    session_console::options o;
    o.delai_s = 60;
    lignes entrees, attendu;
    const std::string marque = "(* env ", journal = fichier_temporaire(".journal");
    for (std::string l; std::getline(m, l);) {
      if (l.rfind(marque, 0) == 0 && l.size() > marque.size() + 3) {
        std::string env = l.substr(marque.size(), l.size() - marque.size() - 3);
        for (size_t p; (p = env.find("@JOURNAL@")) != std::string::npos;)
          env.replace(p, 9, journal);
        o.environnement.push_back(env);
      }
      entrees.push_back(l);
    }
    for (std::string l; std::getline(a, l);) attendu.push_back(l);
    auto r = session_console::executer(entrees, o);
    std::remove(journal.c_str());
    EXPECT_EQ(r.statut, 0) << nom << "\n" << r.erreurs.substr(0, 2000);
    EXPECT_EQ(r.lignes, attendu) << nom << "\n" << r.erreurs.substr(0, 2000);
  }
}

}  // namespace
