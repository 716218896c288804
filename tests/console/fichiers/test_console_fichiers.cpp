// What the console writes, without a driver: the one write rule before
// hostile names (nothing but the file named is touched, and only a regular
// file or nothing is replaced), the CSV for French spreadsheets, a kept
// matrix's header, the SVG picture read back, and gnuplot given texts it
// can read as nothing but texts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "ecriture.h"
#include "fichiers_essai.h"
#include "sans_droits.h"
#include "sauvegarde.h"
#include "configuration_suivie.h"
#include "svg_lu.h"

using namespace console;
using fichiers_essai::ecrire_fichier;
using fichiers_essai::lire_fichier;
namespace fs = std::filesystem;

namespace {

struct Dossier : ::testing::Test {
  fs::path d;
  void SetUp() override {
    char modele[] = "/tmp/console_fichiersXXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    d = modele;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(d / "ro", fs::perms::owner_all, ec);
    fs::permissions(d / "ferme", fs::perms::owner_all, ec);
    fs::remove_all(d, ec);
  }
  // What the folder holds, names sorted, with what each entry is.
  std::vector<std::string> contenu() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

tableau petit_tableau() {
  tableau t;
  t.titres = {"temps (s)", "entree 0 calibre 10 V (V)"};
  t.colonnes = {{0, 1e-4, 2e-4}, {-1.5, 0.25, 9.9951171875}};
  return t;
}

const std::string csv_attendu =
    "temps (s),entree 0 calibre 10 V (V)\n0,-1.5\n1e-04,0.25\n2e-04,9.9951171875\n";

// Each hostile name: the reply is true with the file written where the name
// leads, or a clear French reason; the sentinels stay as they were, and no
// new file is left beside them.
TEST_F(Dossier, UneRegleDEcritureDevantDesNomsHostiles) {
  ecrire_fichier(d / "garde", "sentinelle\n");
  ecrire_fichier(d / "cible.csv", "ancien\n");
  ecrire_fichier(d / "ancien.csv", "ancien\n");
  fs::permissions(d / "ancien.csv", fs::perms(0640));
  fs::create_directory(d / "d.csv");
  fs::create_symlink("/dev/full", d / "plein.csv");
  fs::create_symlink("/dev/null", d / "nul.csv");
  fs::create_symlink("cible.csv", d / "lien.csv");
  fs::create_symlink("nouveau.csv", d / "pendant.csv");
  fs::create_symlink("boucle2.csv", d / "boucle1.csv");
  fs::create_symlink("boucle1.csv", d / "boucle2.csv");
  ASSERT_EQ(mkfifo((d / "tube.csv").c_str(), 0600), 0);
  const std::string D = d.string() + "/";

  struct cas {
    std::string nom;
    const char* refus;  // part of the reason; nullptr: written
    const char* ecrit;  // the file that must then hold the CSV
  };
  const cas table[] = {
      {D + std::string("garde\0x.csv", 11), "caractere de controle (code 0)", nullptr},
      {D + "a\nb.csv", "caractere de controle (code 10)", nullptr},
      {D + "a\tb.csv", "caractere de controle (code 9)", nullptr},
      {D + "a\x7f"
           "b.csv",
       "caractere de controle (code 127)", nullptr},
      {"", "nom de fichier vide", nullptr},
      {D + "f.csv/", "separateur de dossier", nullptr},
      {D + "d.csv", "c'est un dossier", nullptr},
      {D + ".", "c'est un dossier", nullptr},
      {D + "plein.csv", "ce n'est pas un fichier ordinaire", nullptr},
      {D + "nul.csv", "ce n'est pas un fichier ordinaire", nullptr},
      {D + "tube.csv", "ce n'est pas un fichier ordinaire", nullptr},
      {"/dev/full", "ce n'est pas un fichier ordinaire", nullptr},
      {D + "boucle1.csv", "trop de liens symboliques", nullptr},
      {D + "manque/f.csv", "n'existe pas", nullptr},
      {D + "garde/f.csv", "n'est pas un dossier", nullptr},
      {D + std::string(300, 'n') + ".csv", "nom trop long", nullptr},
      {D + "lien.csv", nullptr, "cible.csv"},
      {D + "pendant.csv", nullptr, "nouveau.csv"},
      {D + "ancien.csv", nullptr, "ancien.csv"},
      {D + "|touch " + D + "PWNED #.csv", "n'existe pas", nullptr},
      {D + "'\"`$(touch PWNED)`@a;b.csv", nullptr, "'\"`$(touch PWNED)`@a;b.csv"},
      {D + std::string(250, 'l') + ".csv", nullptr, nullptr},
  };
  const tableau t = petit_tableau();
  for (const cas& c : table) {
    std::string erreur;
    const bool ecrit = ecrire_csv(c.nom, t, &erreur);
    EXPECT_EQ(ecrit, c.refus == nullptr) << c.nom << " : " << erreur;
    if (c.refus) {
      EXPECT_NE(erreur.find(c.refus), std::string::npos) << c.nom << " : " << erreur;
    }
    if (c.ecrit) {
      EXPECT_EQ(lire_fichier(d / c.ecrit), csv_attendu) << c.nom;
    }
  }
  EXPECT_EQ(lire_fichier(d / "garde"), "sentinelle\n");
  EXPECT_TRUE(fs::is_directory(d / "d.csv"));
  EXPECT_TRUE(fs::is_empty(d / "d.csv"));
  EXPECT_TRUE(fs::is_symlink(d / "plein.csv"));
  EXPECT_TRUE(fs::is_symlink(d / "lien.csv"));
  EXPECT_TRUE(fs::is_symlink(d / "pendant.csv"));
  EXPECT_EQ(fs::status(d / "tube.csv").type(), fs::file_type::fifo);
  // A replaced file keeps its permissions.
  EXPECT_EQ(fs::status(d / "ancien.csv").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_FALSE(fs::exists(d / "PWNED"));
  // Only what the names led to was created; nothing was left beside it.
  const std::set<std::string> attendu = {"'\"`$(touch PWNED)`@a;b.csv",
                                         "ancien.csv",
                                         "boucle1.csv",
                                         "boucle2.csv",
                                         "cible.csv",
                                         "d.csv",
                                         "garde",
                                         std::string(250, 'l') + ".csv",
                                         "lien.csv",
                                         "nouveau.csv",
                                         "nul.csv",
                                         "pendant.csv",
                                         "plein.csv",
                                         "tube.csv"};
  const auto vu = contenu();
  EXPECT_EQ(std::set<std::string>(vu.begin(), vu.end()), attendu);
}

// What the user may not write is refused and left as it is: a folder it may
// not write or not enter, a file made read-only (which the folder's rights
// alone would let a rename replace), the same file behind a link, a
// writable file in a folder that is not. Root may write anything: run as a
// user without rights (sans_droits).
TEST_F(Dossier, LectureSeuleRefusee) {
  if (!sans_droits::ici()) return;
  fs::create_directory(d / "ro");
  fs::create_directory(d / "ferme");
  ecrire_fichier(d / "ro/libre.csv", "garde\n");
  ecrire_fichier(d / "protege.csv", "garde\n");
  ecrire_fichier(d / "ferme/f.csv", "garde\n");
  fs::create_symlink("protege.csv", d / "vers_protege.csv");
  fs::permissions(d / "protege.csv", fs::perms(0444));
  fs::permissions(d / "ro", fs::perms(0555));
  fs::permissions(d / "ferme", fs::perms(0600));
  struct cas {
    const char* nom;
    const char* raison;
  };
  const cas table[] = {
      {"ro/f.csv", "permission refusee"},
      {"ro/libre.csv", "permission refusee"},
      {"protege.csv", "permission refusee (fichier protege en ecriture)"},
      {"vers_protege.csv", "permission refusee (fichier protege en ecriture)"},
      {"ferme/f.csv", "permission refusee"},
      {"ferme/g.csv", "permission refusee"},
  };
  for (const cas& c : table) {
    std::string erreur;
    EXPECT_FALSE(ecrire_csv((d / c.nom).string(), petit_tableau(), &erreur)) << c.nom;
    EXPECT_EQ(erreur, c.raison) << c.nom;
  }
  EXPECT_EQ(lire_fichier(d / "protege.csv"), "garde\n");
  EXPECT_EQ(fs::status(d / "protege.csv").permissions() & fs::perms::all, fs::perms(0444));
  EXPECT_TRUE(fs::is_symlink(d / "vers_protege.csv"));
  EXPECT_EQ(lire_fichier(d / "ro/libre.csv"), "garde\n");
  fs::permissions(d / "ferme", fs::perms(0700));
  EXPECT_EQ(lire_fichier(d / "ferme/f.csv"), "garde\n");
  std::vector<std::string> dans_ro, dans_ferme;
  for (const auto& e : fs::directory_iterator(d / "ro")) dans_ro.push_back(e.path().filename());
  for (const auto& e : fs::directory_iterator(d / "ferme"))
    dans_ferme.push_back(e.path().filename());
  EXPECT_EQ(dans_ro, std::vector<std::string>{"libre.csv"});
  EXPECT_EQ(dans_ferme, std::vector<std::string>{"f.csv"});
  // A file of the user's own that it may write is replaced, its rights kept.
  ecrire_fichier(d / "sien.csv", "ancien\n");
  fs::permissions(d / "sien.csv", fs::perms(0600));
  std::string erreur;
  EXPECT_TRUE(ecrire_csv((d / "sien.csv").string(), petit_tableau(), &erreur)) << erreur;
  EXPECT_EQ(lire_fichier(d / "sien.csv"), csv_attendu);
  EXPECT_EQ(fs::status(d / "sien.csv").permissions() & fs::perms::all, fs::perms(0600));
}

// A file not put in place leaves nothing: neither the target nor a new
// file beside it.
TEST_F(Dossier, UnAbandonNeLaisseRien) {
  {
    fichier_neuf f;
    std::string erreur;
    ASSERT_TRUE(f.ouvrir((d / "x.csv").string(), &erreur)) << erreur;
    std::fputs("demi", f.flux());
    EXPECT_EQ(f.absolu(), (d / "x.csv").string());
    EXPECT_EQ(contenu().size(), 1u);  // the new file, under another name
  }
  EXPECT_TRUE(contenu().empty());
  // The absolute path of a relative name.
  const fs::path ici = fs::current_path();
  fs::current_path(d);
  fichier_neuf f;
  std::string erreur;
  EXPECT_TRUE(f.ouvrir("./y.csv", &erreur)) << erreur;
  EXPECT_EQ(f.absolu(), (d / "y.csv").string());
  f.abandonner();
  fs::current_path(ici);
  EXPECT_TRUE(contenu().empty());
}

// A write the disk refuses half-way (here a file size limit, as a full disk
// does): the failure is said, the old file stays, and nothing is left
// beside it.
TEST_F(Dossier, UneEcritureCourteNeRemplaceRien) {
  tableau t = petit_tableau();
  for (int i = 0; i < 20000; ++i) t.colonnes[0].push_back(i), t.colonnes[1].push_back(-i * 0.5);
  ecrire_fichier(d / "m.csv", "ancien\n");
  rlimit avant{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &avant), 0);
  rlimit petite = avant;
  petite.rlim_cur = 64 * 1024;
  const auto signal_avant = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &petite), 0);
  std::string erreur;
  const bool ecrit = ecrire_csv((d / "m.csv").string(), t, &erreur);
  setrlimit(RLIMIT_FSIZE, &avant);
  std::signal(SIGXFSZ, signal_avant);
  EXPECT_FALSE(ecrit);
  EXPECT_EQ(erreur, "fichier trop grand");
  EXPECT_EQ(lire_fichier(d / "m.csv"), "ancien\n");
  EXPECT_EQ(contenu(), std::vector<std::string>{"m.csv"});
}

TEST(Csv, TableurFrancais) {
  tableau t = petit_tableau();
  t.titres[1] = "a;b";
  char modele[] = "/tmp/console_frXXXXXX";
  const int fd = mkstemp(modele);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string erreur;
  ASSERT_TRUE(ecrire_csv(modele, t, &erreur, csv_francais)) << erreur;
  EXPECT_EQ(lire_fichier(modele), "temps (s);\"a;b\"\n0;-1,5\n1e-04;0,25\n2e-04;9,9951171875\n");
  std::remove(modele);
}

// A kept matrix is labelled by the function it came from: times as times,
// volts with their unit, whatever its row count.
TEST(Csv, EnTeteDUneMatriceGardee) {
  std::vector<voie_acquise> voies(2);
  voies[0].numero = 0;
  voies[0].pleine_echelle = 10;
  voies[1].numero = 3;
  voies[1].pleine_echelle = 1;
  using titres = std::vector<std::string>;
  EXPECT_EQ(tableau_garde({{0}, {0}}, voies, "CanTemps").titres,
            (titres{"temps entree 0 (s)", "temps entree 3 (s)"}));
  EXPECT_EQ(tableau_garde({{0}, {0}}, voies, "CanEntrees").titres,
            (titres{"entree 0 calibre 10 V (V)", "entree 3 calibre 1 V (V)"}));
  EXPECT_EQ(tableau_garde({{0}, {0}}, voies).titres,
            (titres{"entree 0 calibre 10 V (V)", "entree 3 calibre 1 V (V)"}));
  EXPECT_EQ(tableau_garde({{0}, {0}, {1}, {2}}, voies, "CanPaquet").titres,
            (titres{"temps entree 0 (s)", "temps entree 3 (s)", "entree 0 calibre 10 V (V)",
                    "entree 3 calibre 1 V (V)"}));
  EXPECT_EQ(tableau_garde({{0}, {0}, {0}}, voies).titres,
            (titres{"ligne 1", "ligne 2", "ligne 3"}));
  // A vector alone is headed by its kept name, whatever the channel count;
  // a known origin and several rows keep their titles.
  std::vector<voie_acquise> une(voies.begin(), voies.begin() + 1);
  EXPECT_EQ(tableau_garde({{0, 1, 2}}, une, "", "onde").titres, (titres{"onde"}));
  EXPECT_EQ(tableau_garde({{0, 1, 2}}, voies, "", "onde").titres, (titres{"onde"}));
  EXPECT_EQ(tableau_garde({{0}}, une, "CanEntrees", "x").titres,
            (titres{"entree 0 calibre 10 V (V)"}));
  EXPECT_EQ(tableau_garde({{0}, {0}, {0}}, voies, "", "m").titres,
            (titres{"ligne 1", "ligne 2", "ligne 3"}));
}

configuration configuration_hostile(const std::string& unite) {
  configuration c;
  c.unite = unite;
  c.entrees = true;
  c.voies = {0, 1};
  c.maxima = {10, 10};
  c.echantillonnage = true;
  c.temps_us = 100;
  c.nbpoints = 500;
  declenchement d;
  d.voie = 0;
  d.seuil = 0.5;
  d.pretrigger = 0;
  c.trigger = d;
  return c;
}

// Names and texts that a gnuplot script could run or expand, as the unit's
// name and as a curve's title.
const char* const textes_hostiles[] = {
    "x'\nsystem \"touch PWNED1\"\n'",
    "'; system('touch PWNED2'); '",
    "`touch PWNED3`",
    "\"`touch PWNED4`\"",
    "@x $(touch PWNED5)",
    "\\'; !touch PWNED6 #",
    "x\r!touch PWNED7\r",
    "a|touch PWNED8",
};

TEST_F(Dossier, GnuplotNeLitQueDesTextes) {
  auto gnuplot = chercher_programme("gnuplot");
  if (!gnuplot) GTEST_SKIP() << "gnuplot is not installed (scripts/dependances.sh base)";
  const fs::path ici = fs::current_path();
  fs::current_path(d);  // where a command run by gnuplot would leave its file
  int numero = 0;
  for (const char* hostile : textes_hostiles) {
    tableau t = petit_tableau();
    t.titres[1] = std::string(hostile) + " (V)";
    for (sorte_image sorte : {sorte_image::png, sorte_image::pdf}) {
      const std::string image = "image" + std::to_string(numero++);
      std::FILE* f = std::fopen(image.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::string erreur;
      EXPECT_TRUE(dessiner_gnuplot(*gnuplot, sorte, t, configuration_hostile(hostile), f, &erreur))
          << hostile << " : " << erreur;
      std::fclose(f);
      EXPECT_GT(fs::file_size(image), 500u) << hostile;
      const std::string script = script_gnuplot(sorte, t, configuration_hostile(hostile));
      // Outside the one string "'" and the data block's name, none of them.
      std::string reste = script;
      for (const std::string admis : {"\"'\"", "$donnees"})
        for (size_t p; (p = reste.find(admis)) != std::string::npos;) reste.erase(p, admis.size());
      for (const char* interdit : {"`", "\"", "@", "$", "!", "|", "\\", "\r"})
        EXPECT_EQ(reste.find(interdit), std::string::npos) << interdit << " in\n" << script;
    }
  }
  fs::current_path(ici);
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().rfind("image", 0), 0u) << e.path();
}

// What gnuplot's run gives: its picture, or its last words (its caret lines
// left out) when it fails, even after writing part of a picture.
TEST_F(Dossier, GnuplotQuiEchoueLeDit) {
  struct cas {
    const char* nom;
    const char* programme;  // the body of a shell script standing for gnuplot
    bool reussi;
    const char* erreur;
  };
  const cas table[] = {
      {"une image", "printf 'image'", true, ""},
      {"une image a moitie, puis l'echec",
       "printf 'ima'; printf '\"x\" line 3: undefined variable: x\\n   ^\\n' >&2; exit 1",
       false, "\"x\" line 3: undefined variable: x"},
      {"un statut de succes sans image", "exit 0", false, "gnuplot a echoue"},
  };
  for (const cas& c : table) {
    const fs::path faux = d / "gnuplot";
    ecrire_fichier(faux, std::string("#!/bin/sh\n") + c.programme + "\n");
    fs::permissions(faux, fs::perms(0755));
    for (sorte_image sorte : {sorte_image::png, sorte_image::pdf}) {
      std::FILE* f = std::tmpfile();
      ASSERT_NE(f, nullptr);
      std::string erreur;
      EXPECT_EQ(dessiner_gnuplot(faux.string(), sorte, petit_tableau(),
                                 configuration_hostile("SysamSP5"), f, &erreur),
                c.reussi)
          << c.nom;
      EXPECT_EQ(erreur, c.erreur) << c.nom;
      std::fclose(f);
    }
  }
}

// gnuplot's pictures draw each curve in its SVG colour, and put the legend
// on a line of its own at the foot, under the axis's name.
TEST(Gnuplot, CouleursDuSvgEtLegendeSousLeNomDeLAxe) {
  tableau t;
  t.titres = {"temps (s)", "entree 0 calibre 10 V (V)", "entree 1 calibre 1 V (V)"};
  t.colonnes = {{0, 1e-4, 2e-4}, {-1.5, 0.25, 9.9}, {0.5, -0.5, 0.5}};
  const std::string svg = texte_svg(t, configuration_hostile("SysamSP5"));
  for (sorte_image sorte : {sorte_image::png, sorte_image::pdf}) {
    const std::string script = script_gnuplot(sorte, t, configuration_hostile("SysamSP5"));
    const auto liste = courbes(t);
    ASSERT_EQ(liste.size(), 2u);
    for (size_t k = 0; k < liste.size(); ++k) {
      const std::string couleur = couleur_courbe(k);
      EXPECT_NE(svg.find("stroke=\"" + couleur + "\""), std::string::npos) << couleur;
      EXPECT_NE(script.find("linecolor rgb '" + couleur + "' title '" + liste[k].nom + "'"),
                std::string::npos)
          << script;
    }
    EXPECT_NE(couleur_courbe(0), std::string(couleur_courbe(1)));
    EXPECT_NE(script.find("set bmargin 6\nset key at screen 0.5, screen 0.02 center bottom"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("set key outside below"), std::string::npos) << script;
  }
}

// The SVG is well-formed whatever the unit's name, and its curves carry the
// values: read back through the span it declares, each point is the
// acquired (seconds, volts) pair.
TEST_F(Dossier, SvgBienFormeQuiPorteLesValeurs) {
  tableau t;
  t.titres = {"temps (s)", "entree 0 calibre 10 V (V)", "entree 1 calibre 1 V (V)"};
  for (int i = 0; i < 500; ++i) {
    const double s = i * 1e-5;
    t.colonnes.resize(3);
    t.colonnes[0].push_back(s);
    t.colonnes[1].push_back(4 * std::sin(2 * M_PI * 300 * s));
    t.colonnes[2].push_back(i % 100 < 50 ? 0.5 : -0.5);
  }
  const std::string noms[] = {"SysamSP5", "<&>\"'", std::string("\xff\xc3(\x01\xe9t\xc3\xa9"),
                              textes_hostiles[0]};
  for (const std::string& nom : noms) {
    const fs::path p = d / "t.svg";
    ecrire_fichier(p, texte_svg(t, configuration_hostile(nom)));
    const svg_lu::image i = svg_lu::lire(p.string());
    ASSERT_TRUE(i.bien_formee) << nom << " : " << i.erreur;
    EXPECT_EQ(i.racine, "svg");
    ASSERT_EQ(i.courbes.size(), 2u);
    EXPECT_EQ(i.courbes[0].voie, "entree 0 calibre 10 V");
    EXPECT_EQ(i.courbes[1].voie, "entree 1 calibre 1 V");
    EXPECT_NE(i.courbes[0].couleur, i.courbes[1].couleur);
    for (size_t k = 0; k < 2; ++k) {
      ASSERT_EQ(i.courbes[k].temps.size(), 500u);
      const double ex = (i.domaine[1] - i.domaine[0]) / (i.cadre[1] - i.cadre[0]) * 1e-3;
      const double ey = (i.domaine[3] - i.domaine[2]) / (i.cadre[2] - i.cadre[3]) * 1e-3;
      for (size_t r = 0; r < 500; ++r) {
        ASSERT_NEAR(i.courbes[k].temps[r], t.colonnes[0][r], ex) << k << " " << r;
        ASSERT_NEAR(i.courbes[k].tensions[r], t.colonnes[k + 1][r], ey) << k << " " << r;
      }
    }
    // A margin around the data on both axes: the trigger at t = 0 stands
    // inside the frame, and no curve lies on it.
    EXPECT_LT(i.domaine[0], 0);
    EXPECT_GT(i.domaine[1], 499e-5);
    EXPECT_LT(i.domaine[2], -4);
    EXPECT_GT(i.domaine[3], 4);
    EXPECT_EQ(i.lignes_declenchement, 2);  // the instant and the threshold
    ASSERT_FALSE(i.textes.empty());
    const std::string titre = i.textes[0];
    EXPECT_NE(titre.find(
                  "2 entrees, 500 points a 100 us ; declenchement sur l'entree 0 montante a 0.5 V"),
              std::string::npos)
        << titre << " / " << nom;
    bool seuil = false, temps = false, legende = false;
    for (const std::string& x : i.textes) {
      seuil |= x == "seuil 0.5 V";
      temps |= x == "temps (s)";
      legende |= x == "entree 1 calibre 1 V";
    }
    EXPECT_TRUE(seuil && temps && legende);
  }
}

// The points a picture keeps of each pixel column: the first, the lowest,
// the highest and the last of each run of points in one column, in order,
// each once; every point while there are no more than four per column.
TEST(Decimation, CeQuUneColonneGarde) {
  const double nan = std::nan("");
  struct cas {
    const char* nom;
    std::vector<double> temps, volts;
    size_t colonnes;
    std::vector<size_t> gardes;
  };
  // Twelve points in one column (echelle 0.05: times 0 to 11 fall in 0).
  const std::vector<double> douze = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const cas table[] = {
      {"un seul point", {0}, {1.5}, 1, {0}},
      {"moins de points que de colonnes", {0, 1, 2, 3, 4}, {1, 5, -2, 7, 0}, 10, {0, 1, 2, 3, 4}},
      {"peu de points, des valeurs non finies laissees de cote",
       {0, 1, nan, 3, 4},
       {1, -INFINITY, 2, 7, nan},
       10,
       {0, 3}},
      {"quatre par colonne au plus", douze, douze, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"les extremes et les bouts",
       douze,
       {0, 3, -2, 5, 1, -7, 2, 9, 0, 4, -1, 2},
       2,
       {0, 5, 7, 11}},
      {"le plus haut avant le plus bas",
       douze,
       {0, 9, -7, 1, 2, 3, 4, 3, 2, 1, 0, 1},
       2,
       {0, 1, 2, 11}},
      {"montant : le premier est le plus bas", douze, douze, 2, {0, 11}},
      {"constant : le premier et le dernier", douze, std::vector<double>(12, 1.5), 2, {0, 11}},
      {"une marche montante : son coin",
       douze,
       {-3, -3, -3, -3, -3, -3, 3, 3, 3, 3, 3, 3},
       2,
       {0, 5, 6, 11}},
      {"une marche descendante : son coin",
       douze,
       {3, 3, 3, 3, -3, -3, -3, -3, -3, -3, -3, 3},
       2,
       {0, 3, 4, 11}},
      {"des valeurs non finies laissees de cote",
       douze,
       {nan, 3, -2, 5, 1, INFINITY, 2, 9, 0, 4, -1, nan},
       2,
       {1, 2, 7, 10}},
  };
  for (const cas& c : table)
    EXPECT_EQ(points_gardes(c.temps, c.volts, 0, 0.05, c.colonnes), c.gardes) << c.nom;

  // Columns after one another: the order is that of the points, and runs
  // are cut where the column changes (times going back included).
  const std::vector<double> t = {0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8, 0.1, 0.3};
  const std::vector<double> v = {5, 1, 9, 2, 3, 6, 0, 4, 8, 7, 1, 1};
  EXPECT_EQ(points_gardes(t, v, 0, 1, 2), (std::vector<size_t>{0, 1, 2, 4, 5, 6, 8, 9, 10, 11}));
}

// A full memory's picture: a few hundred kilobytes, every column's extremes
// on the curve, and the points acquired values, in order.
struct forme_pleine {
  size_t voies, points;
};
const forme_pleine formes_pleines[] = {{1, 262100}, {8, 32760}};

// A full memory: sines of several frequencies with a spike every 13 frames.
tableau memoire_pleine(const forme_pleine& f) {
  tableau t;
  t.titres = {"temps (s)"};
  t.colonnes.emplace_back();
  for (size_t i = 0; i < f.points; ++i) t.colonnes[0].push_back(static_cast<double>(i) * 1e-7);
  for (size_t k = 0; k < f.voies; ++k) {
    t.titres.push_back("entree " + std::to_string(k) + " calibre 10 V (V)");
    t.colonnes.emplace_back();
    for (size_t i = 0; i < f.points; ++i)
      t.colonnes.back().push_back(5 * std::sin(2 * M_PI * 40 * static_cast<double>(i * (k + 1)) /
                                               static_cast<double>(f.points)) +
                                  ((i * 7919) % 13 == 0 ? 0.5 : 0.0));
  }
  return t;
}

TEST_F(Dossier, SvgDUneMemoirePleine) {
  for (const forme_pleine f : formes_pleines) {
    const tableau t = memoire_pleine(f);
    configuration c = configuration_hostile("SysamSP5");
    c.trigger.reset();
    const fs::path p = d / "m.svg";
    ecrire_fichier(p, texte_svg(t, c));
    EXPECT_LE(fs::file_size(p), 400000u) << f.voies;
    const svg_lu::image i = svg_lu::lire(p.string());
    ASSERT_TRUE(i.bien_formee) << i.erreur;
    ASSERT_EQ(i.courbes.size(), f.voies);
    const double ey = (i.domaine[3] - i.domaine[2]) / (i.cadre[2] - i.cadre[3]) * 1e-3;
    for (size_t k = 0; k < f.voies; ++k) {
      const auto& lu = i.courbes[k];
      const auto& volts = t.colonnes[k + 1];
      ASSERT_GE(lu.temps.size(), 2u);
      EXPECT_LE(lu.temps.size(), 4u * 860);
      EXPECT_TRUE(std::is_sorted(lu.temps.begin(), lu.temps.end())) << k;
      EXPECT_NEAR(*std::min_element(lu.tensions.begin(), lu.tensions.end()),
                  *std::min_element(volts.begin(), volts.end()), ey);
      EXPECT_NEAR(*std::max_element(lu.tensions.begin(), lu.tensions.end()),
                  *std::max_element(volts.begin(), volts.end()), ey);
      EXPECT_NEAR(lu.tensions.front(), volts.front(), ey);
      EXPECT_NEAR(lu.tensions.back(), volts.back(), ey);
    }
  }
}

// gnuplot's data of a full memory: one data set per curve, each holding a
// bounded number of the acquired points, in order, with the curve's
// extremes and ends.
TEST(Decimation, DonneesGnuplotDUneMemoirePleine) {
  for (const forme_pleine f : formes_pleines) {
    const tableau t = memoire_pleine(f);
    configuration c = configuration_hostile("SysamSP5");
    c.trigger.reset();
    for (const auto& [sorte, colonnes] :
         {std::pair{sorte_image::png, 2400u}, std::pair{sorte_image::pdf, 3000u}}) {
      const std::string script = script_gnuplot(sorte, t, c);
      const std::string entete = "$donnees << EOD\n";
      const size_t debut = script.find(entete), fin = script.find("\nEOD\n", debut);
      ASSERT_NE(debut, std::string::npos);
      ASSERT_NE(fin, std::string::npos);
      std::istringstream bloc(
          script.substr(debut + entete.size(), fin + 1 - debut - entete.size()));
      std::vector<std::vector<std::pair<double, double>>> ensembles(1);
      int vides = 0;
      for (std::string l; std::getline(bloc, l);) {
        if (l.empty()) {
          if (++vides == 2) ensembles.emplace_back();
          continue;
        }
        vides = 0;
        const size_t virgule = l.find(',');
        ensembles.back().emplace_back(std::stod(l.substr(0, virgule)),
                                      std::stod(l.substr(virgule + 1)));
      }
      ASSERT_EQ(ensembles.size(), f.voies);
      for (size_t k = 0; k < f.voies; ++k) {
        const auto& e = ensembles[k];
        const auto& volts = t.colonnes[k + 1];
        ASSERT_GE(e.size(), 2u);
        EXPECT_LE(e.size(), 4u * colonnes);
        EXPECT_TRUE(std::is_sorted(e.begin(), e.end())) << k;
        double bas = e[0].second, haut = e[0].second;
        for (const auto& [x, v] : e) bas = std::min(bas, v), haut = std::max(haut, v);
        EXPECT_EQ(bas, *std::min_element(volts.begin(), volts.end())) << k;
        EXPECT_EQ(haut, *std::max_element(volts.begin(), volts.end())) << k;
        EXPECT_EQ(e.front(), std::pair(t.colonnes[0].front(), volts.front()));
        EXPECT_EQ(e.back(), std::pair(t.colonnes[0].back(), volts.back()));
      }
    }
  }
}

}  // namespace
