// Verifier's wiring detection, in front of the real driver and the simulated
// units: each output wired to each input in turn (the SP5's second output to
// another input at the same time), and to none. The report names the input
// that reads each output back, in the fixed levels and while the outputs play
// during an acquisition, and the verdict says which output was not checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fichiers_essai.h"
#include "session_console.h"

namespace {

std::string rapport(const std::string& variable, const std::string& unite) {
  session_console::options o;
  o.environnement = {variable};
  o.delai_s = 60;
  const auto r = session_console::executer({"Verifier[\"" + unite + "\"]"}, o);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  std::string t;
  for (const auto& l : r.lignes) t += l + "\n";
  return t;
}

void contient(const std::string& texte, const std::string& attendu, const std::string& cas) {
  EXPECT_NE(texte.find(attendu), std::string::npos) << cas << ": missing " << attendu << "\n"
                                                    << texte;
}

TEST(Cablage, ChaqueEntreeRelieeTourATourEtAucune) {
  struct cas {
    std::string unite, variable;
    int s1, s2;  // the input wired to each output, -1 for none (s2: the SP5 alone)
  };
  std::vector<cas> table;
  for (int k = 0; k < 8; ++k) {
    table.push_back({"SysamSP5",
                     "SP5_SIMULATION=rythme=immediat;e" + std::to_string(k) + "=s1;e" +
                         std::to_string(7 - k) + "=s2",
                     k, 7 - k});
    // Output 2 alone, output 1 left unwired.
    table.push_back(
        {"SysamSP5", "SP5_SIMULATION=rythme=immediat;e" + std::to_string(k) + "=s2", -1, k});
    table.push_back(
        {"SysamPCI", "SYSAMPCI_SIMULATION=rythme=immediat;e" + std::to_string(k) + "=s1", k, -1});
  }
  // Inputs held at one of an output's two levels, before the wired one: an
  // input must follow both levels to be taken for the output's.
  table.push_back({"SysamSP5",
                   "SP5_SIMULATION=rythme=immediat;e0=constante(2.5);e1=constante(-2.5);"
                   "e2=constante(-4);e3=constante(4);e6=s1;e7=s2",
                   6, 7});
  table.push_back({"SysamPCI",
                   "SYSAMPCI_SIMULATION=rythme=immediat;e0=constante(2.5);e1=constante(-2.5);e6=s1",
                   6, -1});
  // Two inputs on one output: the first is named.
  table.push_back({"SysamSP5", "SP5_SIMULATION=rythme=immediat;e2=s1;e5=s1;e3=s2;e6=s2", 2, 3});
  table.push_back({"SysamPCI", "SYSAMPCI_SIMULATION=rythme=immediat;e2=s1;e5=s1", 2, -1});
  table.push_back({"SysamSP5", "SP5_SIMULATION=rythme=immediat", -1, -1});
  table.push_back({"SysamPCI", "SYSAMPCI_SIMULATION=rythme=immediat", -1, -1});
  for (const cas& c : table) {
    const std::string r = rapport(c.variable, c.unite);
    const bool sp5 = c.unite == "SysamSP5";
    const int sorties = sp5 ? 2 : 1;
    std::vector<std::string> non_relues;
    for (int s = 0; s < sorties; ++s) {
      const int e = s == 0 ? c.s1 : c.s2;
      const std::string sortie = "sortie " + std::to_string(s + 1);
      if (e >= 0) {
        contient(r, sortie + " relue sur e" + std::to_string(e) + " (", c.variable);
        contient(r, sortie + " sur e" + std::to_string(e) + " : ses deux niveaux relus",
                 c.variable);
      } else {
        contient(r, sortie + " relue sur aucune entree", c.variable);
        EXPECT_EQ(r.find(sortie + " sur e"), std::string::npos) << c.variable << "\n" << r;
        non_relues.push_back(std::to_string(s + 1));
      }
    }
    std::string verdict = "Verdict : " + c.unite + " en etat de marche";
    if (non_relues.size() == 1)
      verdict += " (sortie " + non_relues[0] +
                 " jouee mais non relue : pour la verifier, la relier a une entree)";
    else if (non_relues.size() == 2)
      verdict +=
          " (sorties 1 et 2 jouees mais non relues : pour les verifier, relier chacune a "
          "une entree)";
    contient(r, verdict + "\n", c.variable);
  }
}

// An output read back in the fixed levels but showing one level only while
// it plays: a unit no simulation plays, so its session is recorded through
// the recorder with output 1 on e2, then the played acquisition's words of
// e2 in its second half are made those of its first half, and the session
// replayed from that trace. The report must say the levels were not read.
TEST(Cablage, UneSortieQuiNeJoueQuUnNiveauEstDite) {
  if (const char* p = std::getenv("ACQUISITION_PILOTE"); p && *p)
    GTEST_SKIP() << "recorded with the native recorder";
  namespace fs = std::filesystem;
  char modele[] = "/tmp/cablage_XXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const fs::path d = modele;
  const fs::path bin = session_console::dossier_bin();
  fs::copy_file(bin / "acquisition", d / "acquisition");
  fs::copy_file(bin.parent_path() / "enregistreur" / "SP5.dll", d / "SP5.dll");
  fs::copy_file(bin / "SP5.dll", d / "SP5_constructeur.dll");
  session_console::options o;
  o.pilote = (d / "acquisition").string();
  o.environnement = {"SP5_SIMULATION=rythme=immediat;e2=s1",
                     "SP5_ENREGISTREMENT=trace=" + (d / "trace.txt").string()};
  const auto enregistre = session_console::executer({"Verifier[\"SysamSP5\"]"}, o);
  ASSERT_EQ(enregistre.statut, 0) << enregistre.erreurs;
  std::string tout;
  for (const auto& l : enregistre.lignes) tout += l + "\n";
  ASSERT_NE(tout.find("sortie 1 sur e2 : ses deux niveaux relus"), std::string::npos) << tout;

  // The played acquisition: the words read after the last waveform written,
  // eight inputs a frame.
  std::istringstream trace(fichiers_essai::lire_fichier(d / "trace.txt"));
  std::vector<std::string> lignes;
  for (std::string l; std::getline(trace, l);) lignes.push_back(l);
  size_t debut = 0;
  for (size_t i = 0; i < lignes.size(); ++i)
    if (lignes[i].find(" EcrireFifo ") != std::string::npos) debut = i + 1;
  ASSERT_GT(debut, 0u);
  std::vector<std::vector<std::string>> blocs;  // the fields of each delivering LireFifo line
  std::vector<size_t> ou;
  size_t mots = 0;
  for (size_t i = debut; i < lignes.size(); ++i) {
    std::istringstream in(lignes[i]);
    std::vector<std::string> champs;
    for (std::string c; in >> c;) champs.push_back(c);
    if (champs.size() > 6 && champs[3] == "LireFifo" && champs[4] == "->" && champs[5] != "0") {
      mots += champs.size() - 6;
      blocs.push_back(champs);
      ou.push_back(i);
    }
  }
  const size_t trames = mots / 8;
  ASSERT_GT(trames, 2u);
  std::string premier;
  size_t k = 0;
  for (size_t b = 0; b < blocs.size(); ++b) {
    for (size_t j = 6; j < blocs[b].size(); ++j, ++k) {
      if (k % 8 != 2) continue;
      if (k / 8 == 0) premier = blocs[b][j];
      if (k / 8 >= trames / 2) blocs[b][j] = premier;
    }
    std::string l;
    for (const std::string& c : blocs[b]) l += (l.empty() ? "" : " ") + c;
    lignes[ou[b]] = l;
  }
  std::string edite;
  for (const std::string& l : lignes) edite += l + "\n";
  fichiers_essai::ecrire_fichier(d / "edite.txt", edite);

  session_console::options rejeu;
  rejeu.pilote = (bin / "acquisition").string();
  rejeu.environnement = {"SP5_SIMULATION=rythme=immediat;rejouer=" + (d / "edite.txt").string()};
  const auto r = session_console::executer({"Verifier[\"SysamSP5\"]"}, rejeu);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  std::string rapport;
  for (const auto& l : r.lignes) rapport += l + "\n";
  contient(rapport, "sortie 1 relue sur e2 (", "replayed");
  contient(rapport, "sortie 1 sur e2 : niveaux NON relus", "replayed");
  contient(
      rapport,
      "Verdict : ECHEC, une sortie relue en niveaux fixes ne l'est pas pendant une acquisition",
      "replayed");
  std::error_code ec;
  fs::remove_all(d, ec);
}

}  // namespace
