// The console's built-ins are one table: their texts (textes/) name the
// same built-ins in the same order, and a terminal completes every one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "explications.h"
#include "session.h"

namespace {

TEST(CommandesConsole, ChaqueCommandeASaFormeEtSaCompletion) {
  std::vector<std::string> formes;
  for (const console::forme_console& f : console::formes_console()) formes.emplace_back(f.nom);
  const auto noms = console::session::noms_commandes();
  EXPECT_EQ(noms, formes);

  // A session without a driver completes the built-ins alone.
  const console::session s;
  const auto completions = s.completions();
  ASSERT_EQ(completions.size(), noms.size());
  for (size_t i = 0; i < noms.size(); ++i) {
    EXPECT_EQ(completions[i].rfind(noms[i] + "[", 0), 0u) << completions[i];
    // Those without arguments complete to the whole call.
    const bool sans_argument = std::string(console::formes_console()[i].forme) == noms[i] + "[]";
    EXPECT_EQ(completions[i] == noms[i] + "[]", sans_argument) << completions[i];
  }
}

// `?` names the main ones and sends to console/README.md for the rest: the
// README then describes each, as its call.
TEST(CommandesConsole, LeReadmeDeLaConsoleDecritChacune) {
  std::ifstream f(std::string(RACINE_SOURCES) + "/console/README.md", std::ios::binary);
  ASSERT_TRUE(f.good());
  std::stringstream tout;
  tout << f.rdbuf();
  const std::string readme = tout.str();
  for (const std::string& nom : console::session::noms_commandes())
    EXPECT_NE(readme.find(nom + "["), std::string::npos) << nom;
}

}  // namespace
