// Verifier's wiring detection, in front of the real driver and the simulated
// units: each output wired to each input in turn (the SP5's second output to
// another input at the same time), and to none. The report names the input
// that reads each output back, in the fixed levels and while the outputs play
// during an acquisition, and the verdict says which output was not checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
