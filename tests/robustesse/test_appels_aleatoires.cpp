// Random calls from a host that keeps to no rule: any function number, any
// argument list, values of every kind and size, well-typed often enough to
// reach deep into both drivers (acquisitions, outputs, direct reading, a
// background acquisition running under later calls). Whatever comes, the
// driver answers every call with exactly one expression and is still there
// to end cleanly at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

class generateur {
 public:
  explicit generateur(uint32_t graine) : alea_(graine) {}

  // One raw call, as the console sends it whatever its number and arguments.
  std::string appel() {
    // Half the calls follow the functions a session uses most, so that the
    // sequence gets units open, configured and acquiring.
    static const int usuelles[] = {0, 2, 2, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 13, 15, 16, 18};
    const int n = chance(50) ? usuelles[entier(0, std::size(usuelles) - 1)] : entier(-2, 20);
    std::string texte = "CallPacket[" + std::to_string(n) + ", {";
    const std::vector<std::string> arguments = chance(75) ? bien_types(n) : quelconques();
    for (size_t i = 0; i < arguments.size(); ++i) texte += (i ? ", " : "") + arguments[i];
    return texte + "}]";
  }

 private:
  int entier(int a, int b) { return std::uniform_int_distribution<int>(a, b)(alea_); }
  bool chance(int pour_cent) { return entier(1, 100) <= pour_cent; }

  std::string un_entier() {
    switch (entier(0, 5)) {
      case 0:
        return std::to_string(entier(-1, 2));
      case 1:
        return std::to_string(entier(0, 9));
      case 2:
        return std::to_string(entier(-300000, 300000));
      case 3:
        return "2147483647";
      case 4:
        return "-2147483648";
      default:
        return std::to_string(entier(-40, 40));
    }
  }

  std::string un_reel() {
    switch (entier(0, 6)) {
      case 0:
        return "0.";
      case 1:
        return "1.*^308";
      case 2:
        return "-1.*^308";
      case 3:
        return "4.9*^-324";
      case 4:
        return std::to_string(entier(-20, 20)) + "." + std::to_string(entier(0, 99));
      case 5:
        return std::to_string(entier(0, 2000000)) + ".5";
      default:
        return "0." + std::to_string(entier(0, 999));
    }
  }

  std::string liste(int longueur_max, bool reels) {
    std::string texte = "{";
    const int n = entier(0, longueur_max);
    for (int i = 0; i < n; ++i) texte += (i ? ", " : "") + (reels ? un_reel() : un_entier());
    return texte + "}";
  }

  std::string quoi_que_ce_soit(int profondeur) {
    switch (entier(0, profondeur > 0 ? 5 : 3)) {
      case 0:
        return un_entier();
      case 1:
        return un_reel();
      case 2:
        return chance(50) ? "\"SysamSP5\"" : "\"x\\\"y\"";
      case 3:
        return "Null";
      default: {
        std::string texte = "{";
        const int n = entier(0, 4);
        for (int i = 0; i < n; ++i) texte += (i ? ", " : "") + quoi_que_ce_soit(profondeur - 1);
        return texte + "}";
      }
    }
  }

  // Distinct channels 0..7 with one maximum each, mostly.
  std::vector<std::string> voies_sensees() {
    std::string voies = "{", maxima = "{";
    const int premiere = entier(0, 7), n = entier(1, 4);
    for (int i = 0; i < n && premiere + i < 8; ++i) {
      voies += (i ? ", " : "") + std::to_string(premiere + i);
      static const char* const valeurs[] = {"0.5", "2.", "5.", "10."};
      maxima += (i ? ", " : "") + std::string(valeurs[entier(0, 3)]);
    }
    return {voies + "}", maxima + "}",
            chance(80) ? "{}" : "{" + std::to_string(entier(0, 3)) + "}"};
  }

  std::vector<std::string> quelconques() {
    std::vector<std::string> arguments(static_cast<size_t>(entier(0, 8)));
    for (auto& a : arguments) a = quoi_que_ce_soit(2);
    return arguments;
  }

  // Arguments of the kinds the function reads, so that calls get past the
  // readers and into the operations.
  std::vector<std::string> bien_types(int n) {
    switch (n) {
      case 0: {
        const int k = entier(0, 9);
        return {k < 5 ? "\"SysamSP5\"" : k < 9 ? "\"SysamPCI\"" : "\"sysamSP5\""};
      }
      case 2:
        if (chance(60)) return voies_sensees();
        return {liste(9, false), liste(9, true), chance(70) ? "{}" : liste(3, false)};
      // A trigger that never fires would make the next SP5 acquisition wait
      // for it without bound, as it must: only "no trigger" here.
      case 3:
        return {un_entier(), "-1", un_reel(), un_entier(), un_entier(), un_entier(), un_entier()};
      case 4:
        if (chance(60))
          return {std::to_string(entier(1, 200)) + ".", std::to_string(entier(0, 3000))};
        return {un_reel(), un_entier()};
      case 7:
      case 8:
        return {liste(20, true), chance(70) ? "{}" : liste(20, true)};
      case 11:
        return {un_entier()};
      case 12:
        return {std::to_string(entier(0, 3)), un_reel(), liste(300, true), un_entier()};
      case 13:
      case 14:
        return {std::to_string(entier(-1, 2)), std::to_string(entier(-1, 2))};
      case 15:
        return {liste(9, false), un_entier()};
      case 18:
        return {std::to_string(entier(0, 2)), un_reel(), std::to_string(entier(0, 2)), un_reel()};
      default:
        return {};
    }
  }

  std::mt19937 alea_;
};

class appels_aleatoires : public ::testing::TestWithParam<uint32_t> {};

TEST_P(appels_aleatoires, une_reponse_par_appel_et_une_fin_propre) {
  generateur g(GetParam());
  std::vector<std::string> entrees;
  for (int i = 0; i < 1500; ++i) entrees.push_back(g.appel());
  entrees.push_back("Uninstall[]");
  session_console::options opt;
  opt.environnement = {"SP5_SIMULATION=rythme=immediat", "SYSAMPCI_SIMULATION=rythme=immediat"};
  opt.delai_s = 240;
  const auto r = session_console::executer(entrees, opt);
  ASSERT_FALSE(r.delai_depasse) << r.erreurs;
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), entrees.size()) << r.erreurs;
  for (size_t i = 0; i + 1 < entrees.size(); ++i) EXPECT_FALSE(r.lignes[i].empty()) << entrees[i];
  EXPECT_EQ(r.lignes.back(), "0") << r.erreurs;
}

INSTANTIATE_TEST_SUITE_P(graines, appels_aleatoires, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
