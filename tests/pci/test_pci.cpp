// The PCI driver in-process: its operations on a record of its own, against
// the simulated card SYSAMPCI.dll (in the bin folder, beside this program),
// checked on the card's journal and on the record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "operations_pci.h"

namespace {

using lignes = std::vector<std::string>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infini = std::numeric_limits<double>::infinity();

// The tests compare refusal texts in full, so the wording and the number must match the driver's
// to the letter.
std::string avec_max(int m) {
  return "Erreur : nombre de points trop grand (max " + std::to_string(m) + ")";
}

// Each test gets a record and a journal file of its own, but the library name, the allocators and
// the environment belong to the whole process. TearDown puts the name and the allocators back.
// SYSAMPCI_SIMULATION stays as last set, so a test that opens the simulated card sets it first,
// through ouvrir() or by hand.
class Pci : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process number keeps two runs of the same test at the same time from writing to one
    // journal.
    chemin_ = ::testing::TempDir() + "pci_" + info->test_suite_name() + "_" + info->name() + "_" +
              std::to_string(getpid()) + ".journal";
    // lues_ starts at 0, so lines left in an old journal would be returned as this test's own
    // calls.
    std::remove(chemin_.c_str());
  }
  void TearDown() override {
    // The close comes before the defaults are put back and the journal removed, so the next test
    // starts with no library held through this record.
    pci_fermer(e);
    nom_bibliotheque_pci = "SYSAMPCI.dll";
    allocateurs_pci = {allouer_table_pci, donnees_allouer};
    std::remove(chemin_.c_str());
  }

  // Loads the card afresh with `reglages` (immediat, journal) and opens it;
  // the journal of the open is read, so nouvelles() starts after it.
  int ouvrir(const std::string& reglages = "") {
    // The simulated card reads its configuration when it is loaded. Without this close, a library
    // still loaded from an earlier open would keep the old settings.
    pci_fermer(e);
    // The settings of the test are appended to the two common ones, separated by semicolons, as in
    // "e0=constante(0);e1=constante(0)".
    const std::string config = "journal=" + chemin_ + ";rythme=immediat;" + reglages;
    setenv("SYSAMPCI_SIMULATION", config.c_str(), 1);
    const int r = pci_ouvrir(e);
    nouvelles();
    return r;
  }

  // Reads the whole journal again and returns the lines past the lues_ already seen: with 10 lines
  // read and 2 added since, it returns those 2. Every call moves the mark, so a call whose result
  // is dropped serves to skip the lines of a set-up step.
  lignes nouvelles() {
    lignes toutes;
    std::ifstream f(chemin_);
    for (std::string l; std::getline(f, l);) toutes.push_back(l);
    // The min covers a journal that has become shorter than the mark, or that cannot be opened:
    // the result is then empty instead of a range starting past the end.
    lignes r(toutes.begin() + static_cast<long>(std::min(lues_, toutes.size())), toutes.end());
    lues_ = toutes.size();
    return r;
  }

  // The lengths of the three lists are passed separately and nothing here makes them agree, so a
  // test can give fewer or more maxima than channels. A non-empty `diff` asks for differential
  // mode, whatever it holds: {0} does it as well as {1}.
  int entrees(std::vector<int> voies, std::vector<double> max, std::vector<int> diff = {}) {
    return pci_config_entrees(e, voies.data(), static_cast<int>(voies.size()), max.data(),
                              static_cast<int>(max.size()), diff.data(),
                              static_cast<int>(diff.size()));
  }
  // Leaving out s2 passes a length of 0, which means no second output; a non-empty s2 is what the
  // driver refuses.
  int avec_sorties(std::vector<double> s1, std::vector<double> s2 = {}) {
    return pci_acquerir_avec_sorties(e, s1.data(), static_cast<int>(s1.size()), s2.data(),
                                     static_cast<int>(s2.size()));
  }
  int sortie(int n, double te, std::vector<double> v, int repetition = 0) {
    return pci_config_sortie(e, n, te, v.data(), static_cast<int>(v.size()), repetition);
  }
  int lecture(std::vector<int> voies) {
    return pci_activer_lecture(e, voies.data(), static_cast<int>(voies.size()), 0);
  }

  std::string message() const { return e.message; }
  // The samples lie frame after frame. `position` is the rank in the configured list, not the
  // channel number: with 3 channels, frame 2 and position 1 give index 7. The list must not have
  // been reconfigured since the acquisition, because the index uses the current nb_voies.
  double tension(int trame, int position) const {
    return e.tensions[static_cast<std::size_t>(trame * e.nb_voies + position)];
  }
  double temps(int trame, int position) const {
    return e.temps[static_cast<std::size_t>(trame * e.nb_voies + position)];
  }

  // Must stay declared before `e`: members are initialised in the order of their declaration, and
  // the reference is bound to what this pointer holds.
  std::unique_ptr<etat_can> record_ = std::make_unique<etat_can>();
  etat_can& e = *record_;
  std::string chemin_;
  std::size_t lues_ = 0;
};

// What the converter gives back for v on a range of full scale F.
double relue(double v, double F) {
  // Rounds to the nearest of 4096 codes, 2048 being 0 V. For 1.5 V on 10 V, 1.15 * 2048 = 2355.2
  // gives code 2355, read back as 1.4990234375 V. The positive full scale would be code 4096, so
  // the clamp brings 10 V down to 4095, that is 9.9951171875 V.
  const double code = std::clamp(std::floor((v / F + 1) * 2048 + 0.5), 0.0, 4095.0);
  return (code - 2048) / 2048 * F;
}

// --- Opening and closing, and the library rule ---------------------------------------

TEST_F(Pci, OuvertureProgrammeLesHuitVoiesSur10VEtLaTableDesCalibres) {
  // Values that an open would not produce by itself, so that the checks below can tell a field
  // that was reset from one left alone.
  e.periode = 42;
  e.periode_min = 7.5;
  e.nb_voies = 3;
  std::remove(chemin_.c_str());
  // The environment is set by hand because ouvrir() drops the journal of the open, which is
  // exactly what is checked here.
  setenv("SYSAMPCI_SIMULATION", ("journal=" + chemin_ + ";rythme=immediat").c_str(), 1);
  ASSERT_EQ(pci_ouvrir(e), 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"SystemePresent -> 1", "RenvoyerSysteme", "EcrireCalibreEA 0 1",
                    "EcrireCalibreEA 1 1", "EcrireCalibreEA 2 1", "EcrireCalibreEA 3 1",
                    "EcrireCalibreEA 4 1", "EcrireCalibreEA 5 1", "EcrireCalibreEA 6 1",
                    "EcrireCalibreEA 7 1"}));
  EXPECT_EQ(e.ouvert, 1);
  EXPECT_EQ(e.nb_voies, 0);
  // The code is an index into `calibres`: 1 is the 10 V range, and entry 0 holds 0.
  for (int c = 0; c < 8; ++c) EXPECT_EQ(e.calibre_voie[c], 1);
  EXPECT_EQ(e.nb_calibres, 5);
  EXPECT_EQ((std::vector<double>(e.calibres, e.calibres + 5)),
            (std::vector<double>{0, 10, 5, 2.5, 1}));
  // Nothing else of the configuration is touched.
  EXPECT_EQ(e.periode, 42);
  EXPECT_EQ(e.periode_min, 7.5);
}

TEST_F(Pci, BibliothequeIntrouvable) {
  nom_bibliotheque_pci = "ABSENTE_PCI.dll";
  EXPECT_EQ(pci_ouvrir(e), 0);
  EXPECT_EQ(message(), "Erreur : SYSAMPCI.dll introuvable");
  EXPECT_FALSE(bibliotheque_pci_chargee());
  // After a failed open the configuration is refused too, and its own text replaces that of the
  // open.
  EXPECT_EQ(entrees({0}, {10}), 0);
  EXPECT_EQ(message(), "Erreur : CAN non ouvert");
}

// A file of the library's name that is no library this process can load
// (on Windows a 64-bit DLL, error 193) is not "introuvable": the text says
// what is wrong with it.
TEST_F(Pci, BibliothequeDUneAutreSorteASonPropreTexte) {
  char chemin[4096];
  // readlink writes no terminating zero, so the string below is built from the length it returns.
  // The false library goes into the folder of this program, where the driver looks for it by its
  // bare name.
  const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  ASSERT_GT(n, 0);
  std::string dossier(chemin, static_cast<std::size_t>(n));
  dossier.resize(dossier.find_last_of('/') + 1);
  const std::string fichier = dossier + "SYSAMPCI_autre_" + std::to_string(getpid()) + ".dll";
  // The stream is a temporary: it is closed, and the text is on disk, at the end of this
  // statement, before the driver opens the file.
  std::ofstream(fichier) << "MZ: pas une bibliotheque de ce processus\n";
  const std::string nom = fichier.substr(dossier.size());
  nom_bibliotheque_pci = nom.c_str();
  EXPECT_EQ(pci_ouvrir(e), 0);
  EXPECT_EQ(message(), "Erreur : SYSAMPCI.dll n'est pas une bibliotheque 32 bits");
  EXPECT_FALSE(bibliotheque_pci_chargee());
  std::remove(fichier.c_str());
}

TEST_F(Pci, BibliothequeSansUnPointEntreeRefuseeSansEtreAppelee) {
  // The incomplete library aborts if anything of it is called.
  nom_bibliotheque_pci = "SYSAMPCI_incomplet.dll";
  // In this build SystemePresent, the first entry point that an open calls, aborts. An open that
  // called it before checking that every entry point exists would therefore end the whole test
  // program, not just fail this check.
  EXPECT_EQ(pci_ouvrir(e), 0);
  EXPECT_EQ(message(), "Erreur : SYSAMPCI.dll incomplete, point d'entree absent : LireEA_Entier");
  EXPECT_FALSE(bibliotheque_pci_chargee());
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_EQ(pci_lire(e), 0);
  EXPECT_EQ(message(), "Erreur : CAN non ouvert");
}

// Two conditions are told apart here. Acquisitions need e.ouvert, which needs a card that answers;
// the other operations need the library loaded, and an absent card leaves it loaded.
TEST_F(Pci, CarteAbsenteGardeLaBibliothequeMaisRefuseLesAcquisitions) {
  EXPECT_EQ(ouvrir("present=0"), 0);
  EXPECT_EQ(message(), "Erreur : carte sysamPCI absente");
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_TRUE(bibliotheque_pci_chargee());
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), "Erreur : CAN non ouvert");
  EXPECT_EQ(avec_sorties({}), 0);
  EXPECT_EQ(message(), "Erreur : CAN non ouvert");
  // The other operations still reach the library.
  EXPECT_EQ(pci_stopper_sorties(e, 1, 0), 1);
  EXPECT_EQ(nouvelles(), (lignes{"EcrireSA_Entier 1 2048"}));
}

TEST_F(Pci, ApresFermetureToutAppelDeLaBibliothequeEstRefuse) {
  ASSERT_EQ(ouvrir(), 1);
  // The output is configured before the close so that declencher_sorties, further down, cannot be
  // refused for want of a waveform: its refusal must come from the closed library.
  ASSERT_EQ(sortie(1, 10, {0}), 1);
  nouvelles();
  EXPECT_EQ(pci_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_FALSE(bibliotheque_pci_chargee());
  const int voies[] = {0};
  const double max[] = {1};
  const double valeurs[] = {0};
  // Each operation under its own name: a text changed at one call site
  // fails the row that names it.
  struct cas {
    const char* nom;
    std::function<int()> appel;
  };
  // The arguments are plain ones, such as channel 0, output 1 and 10 microseconds, so that a
  // refusal comes from the closed library and not from a value.
  const cas appels[] = {
      {"acquerir", [&] { return pci_acquerir(e); }},
      {"acquerir_avec_sorties",
       [&] { return pci_acquerir_avec_sorties(e, valeurs, 0, nullptr, 0); }},
      {"config_entrees", [&] { return pci_config_entrees(e, voies, 1, max, 1, nullptr, 0); }},
      {"config_trigger", [&] { return pci_config_trigger(e, 1, 0, 0.5, 1, 0, 0, 0); }},
      {"config_sortie", [&] { return pci_config_sortie(e, 1, 10, valeurs, 1, 0); }},
      {"declencher_sorties", [&] { return pci_declencher_sorties(e, 1, 0); }},
      {"stopper_sorties", [&] { return pci_stopper_sorties(e, 1, 0); }},
      {"activer_lecture", [&] { return pci_activer_lecture(e, voies, 1, 0); }},
      {"lire", [&] { return pci_lire(e); }},
      {"desactiver_lecture", [&] { return pci_desactiver_lecture(e); }},
      {"ecrire", [&] { return pci_ecrire(e, 1, 0, 0, 0); }},
  };
  for (const cas& c : appels) {
    // Every row expects the same text. Without clearing it, an operation that returned 0 and wrote
    // nothing would pass on the message of the row before.
    ecrire_message(e, "");
    EXPECT_EQ(c.appel(), 0) << c.nom;
    EXPECT_EQ(message(), "Erreur : CAN non ouvert") << c.nom;
  }
  EXPECT_EQ(nouvelles(), lignes{});
  // Sampling calls no entry point: it works closed.
  EXPECT_EQ(pci_config_echantillon(e, 10, 5), 1);
  EXPECT_EQ(e.nb_points, 5);
}

TEST_F(Pci, RouvrirRelitToutEtNeLaissePasDeReference) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(pci_ouvrir(e), 1);
  // Ten lines is a complete open: SystemePresent, RenvoyerSysteme and the eight ranges. The second
  // open therefore programs the card again although the library was already loaded.
  EXPECT_EQ(nouvelles().size(), 10u);
  EXPECT_EQ(pci_fermer(e), 1);
  // One close gives the library back: the next open loads it afresh and
  // reads the new configuration.
  EXPECT_FALSE(bibliotheque_pci_chargee());
  EXPECT_EQ(ouvrir("present=0"), 0);
  EXPECT_EQ(message(), "Erreur : carte sysamPCI absente");
}

// --- Inputs, trigger, sampling -----------------------------------------------------

TEST_F(Pci, ConfigurationDesEntreesExemples) {
  ASSERT_EQ(ouvrir(), 1);
  // The range chosen is the smallest one above the maximum: 10 V takes code 1 (10 V), 3 V code 2
  // (5 V), 0.5 V code 4 (1 V). The shortest period is 2.5 microseconds per channel, here 3 * 2.5 =
  // 7.5, except for a single channel, which may go down to 0.5.
  ASSERT_EQ(entrees({0, 1, 2}, {10, 3, 0.5}), 1);
  EXPECT_EQ(nouvelles(), (lignes{"ProgrammerEtatSysteme 2 0", "EcrireCalibreEA 0 1",
                                 "EcrireCalibreEA 1 2", "EcrireCalibreEA 2 4"}));
  EXPECT_EQ(e.periode_min, 7.5);
  EXPECT_EQ(e.nb_voies, 3);

  ASSERT_EQ(entrees({2, 0}, {1, 10}), 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"ProgrammerEtatSysteme 2 0", "EcrireCalibreEA 2 3", "EcrireCalibreEA 0 1"}));
  EXPECT_EQ(e.periode_min, 5);

  // Differential: 4..7 are dropped, only the list's length counts.
  ASSERT_EQ(entrees({0, 4, 1, 5}, {0.5, 4}, {0}), 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"ProgrammerEtatSysteme 2 1", "EcrireCalibreEA 0 4", "EcrireCalibreEA 1 2"}));
  EXPECT_EQ(e.nb_voies, 2);
  EXPECT_EQ(e.voies[0], 0);
  EXPECT_EQ(e.voies[1], 1);
  EXPECT_EQ(e.periode_min, 5);

  ASSERT_EQ(entrees({6}, {}), 1);
  EXPECT_EQ(e.periode_min, 0.5);
  ASSERT_EQ(entrees({}, {}), 1);
  EXPECT_EQ(e.periode_min, 0);
}

TEST_F(Pci, CodeDeCalibreParTensionMax) {
  ASSERT_EQ(ouvrir(), 1);
  const struct {
    double max;
    int code;
  } cas[] = {{10, 1},   {5, 1},  {4.99, 2},    {2.5, 2}, {1, 3},
             {0.99, 4}, {-3, 4}, {-infini, 4}, {NaN, 1}};
  for (const auto& c : cas) {
    ASSERT_EQ(entrees({3}, {c.max}), 1) << c.max;
    EXPECT_EQ(e.calibre_voie[3], c.code) << c.max;
    EXPECT_EQ(nouvelles().back(), "EcrireCalibreEA 3 " + std::to_string(c.code)) << c.max;
  }
  for (double trop : {10.5, infini}) {
    EXPECT_EQ(entrees({3}, {trop}), 0);
    EXPECT_EQ(message(), "Erreur de calibre : tension max trop grande");
  }
}

TEST_F(Pci, TensionMaxTropGrandeLaisseCeQueDitLaRegle) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0}, {1}), 1);  // periode_min 0.5, channel 0 on 2.5 V
  nouvelles();
  // The maxima are handled in order and 11 stops the work at the second. Channel 1 already has
  // code 4 in the record, channel 2 keeps the code 1 given by the open, and the shortest period is
  // still that of the earlier single channel. A refusal here is thus not without effect on the
  // record, unlike that of a bad channel list.
  EXPECT_EQ(entrees({1, 2, 3}, {0.5, 11, 0.5}, {0}), 0);
  EXPECT_EQ(message(), "Erreur de calibre : tension max trop grande");
  // Differential mode sent, channels replaced, the first code stored, no range sent.
  EXPECT_EQ(nouvelles(), (lignes{"ProgrammerEtatSysteme 2 1"}));
  EXPECT_EQ(e.nb_voies, 3);
  EXPECT_EQ(e.calibre_voie[1], 4);
  EXPECT_EQ(e.calibre_voie[2], 1);
  EXPECT_EQ(e.periode_min, 0.5);
}

TEST_F(Pci, VoieSansTensionMaxGardeSonCalibreEtMaximaEnTropTestes) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({1}, {2}), 1);  // channel 1 on 2.5 V
  // 4 gives channel 0 code 2 and 0.5 gives channel 1 code 4. The third maximum has no channel and
  // sets nothing.
  ASSERT_EQ(entrees({0, 1}, {4, 0.5, 0.1}), 1);
  EXPECT_EQ(e.calibre_voie[1], 4);
  nouvelles();
  ASSERT_EQ(entrees({0, 1}, {}), 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"ProgrammerEtatSysteme 2 0", "EcrireCalibreEA 0 2", "EcrireCalibreEA 1 4"}));
  // A maximum beyond the channels still takes the 10 V test.
  EXPECT_EQ(entrees({0}, {1, 12}), 0);
}

TEST_F(Pci, ListesDeVoiesRefuseesSansRienToucher) {
  ASSERT_EQ(ouvrir(), 1);
  // Gives the record a known state, two channels and 5 microseconds, that the refused lists must
  // leave as it is.
  ASSERT_EQ(entrees({0, 1}, {10, 10}), 1);
  nouvelles();
  // 255 is refused like any other number outside 0 to 7; it matters because 255 also ends the
  // channel list handed to the card. The last row is differential but holds only channels below 4,
  // so nothing is dropped and nine remain.
  const struct {
    std::vector<int> voies;
    std::vector<int> diff;
    const char* texte;
  } cas[] = {
      {{0, 8}, {}, "Erreur : numero de voie incorrect (0 a 7)"},
      {{-1}, {}, "Erreur : numero de voie incorrect (0 a 7)"},
      {{0, 255}, {}, "Erreur : numero de voie incorrect (0 a 7)"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 0}, {}, "Erreur : 8 voies au plus sur SysamPCI"},
      {{0, 1, 2, 3, 0, 1, 2, 3, 0}, {1}, "Erreur : 8 voies au plus sur SysamPCI"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(entrees(c.voies, {}, c.diff), 0);
    EXPECT_EQ(message(), c.texte);
  }
  EXPECT_EQ(nouvelles(), lignes{});
  EXPECT_EQ(e.nb_voies, 2);
  EXPECT_EQ(e.periode_min, 5);
  // Duplicates are channels like any other; in differential mode 4..7 do
  // not count towards the eight.
  EXPECT_EQ(entrees({0, 1, 2, 3, 4, 5, 6, 7, 0}, {}, {0}), 1);
  EXPECT_EQ(e.nb_voies, 5);
}

// The external trigger replaces the channel number with 70. For the direction, a positive argument
// is sent as 0, and zero or a negative one as 1: 3 becomes 0 and -2 becomes 1. The channel goes to
// the card as given, even -1 or 12, and the last three arguments leave no trace in the journal.
TEST_F(Pci, Declenchement) {
  ASSERT_EQ(ouvrir(), 1);
  EXPECT_EQ(pci_config_trigger(e, 1, 3, 0.5, 1, 0, 0, 0), 1);
  EXPECT_EQ(pci_config_trigger(e, 0, 3, -1.2, 0, 10, 1, 2), 1);
  EXPECT_EQ(pci_config_trigger(e, 0, -1, 0, 3, 0, 0, 0), 1);
  EXPECT_EQ(pci_config_trigger(e, 0, 12, 1, -2, 0, 0, 0), 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"ProgrammerDeclenchement 70 0.5 0", "ProgrammerDeclenchement 3 -1.2 1",
                    "ProgrammerDeclenchement -1 0 0", "ProgrammerDeclenchement 12 1 1"}));
}

TEST_F(Pci, EchantillonnageReleveLaPeriodeSansRienDire) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0, 1}, {}), 1);
  nouvelles();
  // With two channels the shortest period is 5 microseconds, so 2 is raised to 5 and the call
  // still answers 1. NaN below ends on the same 5, while 12.5 is kept. The number of points is
  // stored unchecked, even when negative; the acquisitions are what refuse it.
  EXPECT_EQ(pci_config_echantillon(e, 2, 1000), 1);
  EXPECT_EQ(e.periode, 5);
  EXPECT_EQ(e.nb_points, 1000);
  EXPECT_EQ(pci_config_echantillon(e, 5, -4), 1);
  EXPECT_EQ(e.periode, 5);
  EXPECT_EQ(e.nb_points, -4);
  EXPECT_EQ(pci_config_echantillon(e, NaN, 1), 1);
  EXPECT_EQ(e.periode, 5);
  EXPECT_EQ(pci_config_echantillon(e, 12.5, 1), 1);
  EXPECT_EQ(e.periode, 12.5);
  EXPECT_EQ(nouvelles(), lignes{});
}

// --- Acquisitions ------------------------------------------------------------------------

TEST_F(Pci, NombreMaximalDePointsParNombreDeVoies) {
  ASSERT_EQ(
      ouvrir("e0=constante(1);e1=constante(1);e2=constante(1);e3=constante(1);e4=constante(1);"
             "e5=constante(1);e6=constante(1);e7=constante(1)"),
      1);
  for (int n = 1; n <= 8; ++n) {
    std::vector<int> voies;
    for (int c = 0; c < n; ++c) voies.push_back(c);
    ASSERT_EQ(entrees(voies, {}), 1);
    const int m = NB_POINTS_MAX_PCI[n];
    // Twenty microseconds is the shortest period for eight channels (8 * 2.5), so it is never
    // raised in this loop and only the number of points decides.
    ASSERT_EQ(pci_config_echantillon(e, 20, m + 1), 1);
    EXPECT_EQ(pci_acquerir(e), 0) << n;
    EXPECT_EQ(message(), avec_max(m));
    // The table has as many values as there are points, which passes the length test and leaves
    // the maximum as the reason for the refusal.
    EXPECT_EQ(avec_sorties(std::vector<double>(static_cast<std::size_t>(m) + 1, 0.0)), 0) << n;
    EXPECT_EQ(message(), avec_max(m));
    ASSERT_EQ(pci_config_echantillon(e, 20, m), 1);
    EXPECT_EQ(pci_acquerir(e), 1) << n;
    EXPECT_EQ(e.nb_points, m);
    EXPECT_EQ(e.nb_points_acquis.load(), m);
  }
  // The loop takes its limits from the driver's own table and would follow any change made to it.
  // The literal values here are what hold the table in place.
  EXPECT_EQ((std::vector<int>(NB_POINTS_MAX_PCI, NB_POINTS_MAX_PCI + 9)),
            (std::vector<int>{0, 32700, 22400, 14900, 11200, 8900, 7400, 6400, 5600}));
}

TEST_F(Pci, EntreesJamaisConfigureesEtPointsNegatifs) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 100), 1);
  // With no channel configured the maximum is entry 0 of the table, which is 0, so 100 points are
  // already too many.
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), avec_max(0));
  // A negative count passes the maximum but never sizes a table.
  ASSERT_EQ(pci_config_echantillon(e, 10, -5), 1);
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), "Erreur : nombre de points negatif");
  // The empty table has length 0, not -5: this operation stops at its length test and gives
  // another text than the plain acquisition.
  EXPECT_EQ(avec_sorties({}), 0);
  EXPECT_EQ(message(), "Erreur : nombre de points incorrect");
  EXPECT_EQ(nouvelles(), lignes{});
  // No channel and no point: the card is asked for nothing, and answers so.
  ASSERT_EQ(pci_config_echantillon(e, 10, 0), 1);
  EXPECT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles(), (lignes{"PreparerAcquisition 0 1 10 255 0", "AcquerirTable -> 0"}));
  EXPECT_NE(e.tensions, nullptr);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
}

TEST_F(Pci, SignauxConnusDonnentLesVoltsEtLesSecondes) {
  ASSERT_EQ(ouvrir("e0=constante(1.5);e1=constante(-4);e2=constante(0.7)"), 1);
  // The list is deliberately out of order, so that results stored by channel number rather than by
  // position in the list would be caught.
  ASSERT_EQ(entrees({2, 0, 1}, {1, 10, 5}), 1);  // 2 on 2.5 V, 0 on 10 V, 1 on 10 V
  ASSERT_EQ(pci_config_echantillon(e, 10, 4), 1);
  nouvelles();
  ASSERT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles(), (lignes{"PreparerAcquisition 4 1 10 2,0,1,255 0", "AcquerirTable -> 4"}));
  ASSERT_EQ(e.nb_points, 4);
  EXPECT_EQ(e.nb_points_acquis.load(), 4);
  EXPECT_EQ(e.voies_donnees, 3);
  EXPECT_EQ(e.trames_donnees, 4);
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(tension(f, 0), 0.699462890625);  // 2621 on 2.5 V
    EXPECT_EQ(tension(f, 1), 1.4990234375);    // 2355 on 10 V
    EXPECT_EQ(tension(f, 2), -3.9990234375);   // 1229 on 10 V
    // The time of a sample is its frame times the period plus 2.5 microseconds per position: frame
    // 2, position 1 is 2 * 10 + 2.5 = 22.5 microseconds.
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(temps(f, j), f * 10e-6 + j * 2.5e-6);
  }
  EXPECT_EQ(temps(2, 1), 22.5e-6);
}

TEST_F(Pci, UneSeuleVoieSansPasEntreVoies) {
  ASSERT_EQ(ouvrir("e5=constante(0)"), 1);
  ASSERT_EQ(entrees({5}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 2, 3), 1);
  ASSERT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(temps(0, 0), 0);
  EXPECT_EQ(temps(1, 0), 2e-6);
  EXPECT_EQ(temps(2, 0), 4e-6);
  EXPECT_EQ(tension(1, 0), 0);
}

TEST_F(Pci, LaCarteConvertitLesVoiesDuneTrameA2v5MicrosecondesDIntervalle) {
  // A ramp of 32000 V/s read twice per frame on the same input: the second
  // reading is 2.5 us later, 0.08 V higher.
  ASSERT_EQ(ouvrir("e0=triangle(1000,8)"), 1);
  ASSERT_EQ(entrees({0, 0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 20, 5), 1);
  ASSERT_EQ(pci_acquerir(e), 1);
  // One code on the 10 V range is about 4.9 mV, so the 0.08 V between the two readings is some 16
  // codes, well clear of the rounding. Two readings are subtracted in the third check, hence its
  // doubled tolerance.
  for (int f = 0; f < 5; ++f) {
    const double t = f * 20e-6;
    const double lsb = 10.0 / 2048;
    EXPECT_NEAR(tension(f, 0), 32000 * t, lsb) << f;
    EXPECT_NEAR(tension(f, 1), 32000 * (t + 2.5e-6), lsb) << f;
    EXPECT_NEAR(tension(f, 1) - tension(f, 0), 0.08, 2 * lsb) << f;
    EXPECT_NEAR(temps(f, 1) - temps(f, 0), 2.5e-6, 1e-15);
  }
}

TEST_F(Pci, PeriodeReleveeApresLAcquisitionSeulement) {
  ASSERT_EQ(ouvrir("e0=constante(0);e1=constante(0);e2=constante(0)"), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 2, 3), 1);
  // Configuring more channels raises periode_min to 7.5 but leaves e.periode at 2. The first
  // acquisition hands that 2 to the card and raises the record only afterwards, so the second one
  // sends 7.5.
  ASSERT_EQ(entrees({0, 1, 2}, {}), 1);
  nouvelles();
  EXPECT_EQ(e.periode, 2);
  ASSERT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles().front(), "PreparerAcquisition 3 1 2 0,1,2,255 0");
  EXPECT_EQ(e.periode, 7.5);
  EXPECT_EQ(temps(1, 0), 7.5e-6);
  EXPECT_DOUBLE_EQ(temps(2, 1), 17.5e-6);
  ASSERT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles().front(), "PreparerAcquisition 3 1 7.5 0,1,2,255 0");
}

TEST_F(Pci, PeriodeReleveeLesVoltsSuiventLesSecondes) {
  // A ramp of 32000 V/s: each sample must be the ramp at the time reported
  // for it, also when the card was handed a period its channels cannot
  // follow and the times use the raised one.
  const struct {
    std::vector<int> voies;
    double demandee;  // asked with one channel configured
    bool avec_sortie;
  } cas[] = {
      {{0, 0, 0}, 2, false}, {{0, 0, 0}, 2, true}, {{0, 0}, 0.5, false}, {{0, 0, 0, 0}, 12, false}};
  for (const auto& k : cas) {
    ASSERT_EQ(ouvrir("e0=triangle(1000,8)"), 1);
    ASSERT_EQ(entrees({0}, {}), 1);
    ASSERT_EQ(pci_config_echantillon(e, k.demandee, 5), 1);
    ASSERT_EQ(entrees(k.voies, {}), 1);
    ASSERT_EQ(k.avec_sortie ? avec_sorties({0, 0, 0, 0, 0}) : pci_acquerir(e), 1);
    ASSERT_EQ(e.nb_points, 5);
    for (int f = 0; f < 5; ++f) {
      for (int j = 0; j < e.nb_voies; ++j) {
        EXPECT_NEAR(tension(f, j), 32000 * temps(f, j), 10.0 / 2048)
            << k.voies.size() << " voies, " << k.demandee << " us, trame " << f << ", position "
            << j;
      }
    }
  }
}

TEST_F(Pci, PeriodeInfinieRefuseeAvantLaCarte) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  // An infinite period is above any minimum, so the sampling call accepts it; both acquisitions
  // must refuse it themselves, before the card is prepared.
  ASSERT_EQ(pci_config_echantillon(e, infini, 3), 1);
  nouvelles();
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), "Erreur : periode d'echantillonnage non finie");
  EXPECT_EQ(avec_sorties({0, 0, 0}), 0);
  EXPECT_EQ(message(), "Erreur : periode d'echantillonnage non finie");
  EXPECT_EQ(nouvelles(), lignes{});
}

TEST_F(Pci, CarteMuetteDonneMoinsDeTramesEtLaSuivanteLesDemande) {
  ASSERT_EQ(ouvrir("muette_apres=25"), 1);
  ASSERT_EQ(entrees({0, 1}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 100), 1);
  nouvelles();
  ASSERT_EQ(pci_acquerir(e), 1);
  // The card stops after 25 conversions. With two channels that makes 12 complete frames, and the
  // 25th conversion, half a frame, is not counted.
  EXPECT_EQ(nouvelles().back(), "AcquerirTable -> 12");
  EXPECT_EQ(e.nb_points, 12);
  EXPECT_EQ(e.nb_points_acquis.load(), 12);
  EXPECT_EQ(e.trames_donnees, 12);
  // The number obtained has replaced the number asked for in e.nb_points, so this acquisition asks
  // for 12 frames and not 100. A caller that wants 100 again must configure the sampling again.
  ASSERT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles().front(), "PreparerAcquisition 12 1 10 0,1,255 0");
}

TEST_F(Pci, DeclenchementQuiNeVientPasDonneZeroTrame) {
  ASSERT_EQ(ouvrir("externe=jamais"), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_trigger(e, 1, 0, 0, 1, 0, 0, 0), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 50), 1);
  nouvelles();
  // No frame at all is still a success: the call answers 1 and the result table exists, with
  // nothing in it.
  EXPECT_EQ(pci_acquerir(e), 1);
  EXPECT_EQ(nouvelles().back(), "AcquerirTable -> 0");
  EXPECT_EQ(e.nb_points, 0);
  EXPECT_NE(e.tensions, nullptr);
  EXPECT_EQ(e.trames_donnees, 0);
}

TEST_F(Pci, NombreDeTramesDeLaBibliothequeJamaisCruAuDelaDeLaTable) {
  nom_bibliotheque_pci = "SYSAMPCI_faux.dll";
  for (const char* mode : {"trop", "negatif"}) {
    // The false library reads this variable at each AcquerirTable, so the second mode takes effect
    // even though the library is not unloaded between the two passes.
    setenv("FAUSSE_CARTE_TRAMES", mode, 1);
    ASSERT_EQ(pci_ouvrir(e), 1);
    ASSERT_EQ(entrees({0, 1}, {}), 1);
    ASSERT_EQ(pci_config_echantillon(e, 10, 20), 1);
    ASSERT_EQ(pci_acquerir(e), 1) << mode;
    // Twenty frames are prepared. The claim of 27 is brought down to 20, the size of the table,
    // and the claim of -3 is counted as 0.
    const int attendu = std::string(mode) == "trop" ? 20 : 0;
    EXPECT_EQ(e.nb_points, attendu) << mode;
    EXPECT_EQ(e.nb_points_acquis.load(), attendu) << mode;
    EXPECT_EQ(e.trames_donnees, attendu) << mode;
    // The acquisition above has overwritten e.nb_points, with 0 in the negative case, and the 20
    // output values below must match it.
    ASSERT_EQ(pci_config_echantillon(e, 10, 20), 1);
    ASSERT_EQ(avec_sorties(std::vector<double>(20, 1.0)), 1) << mode;
    EXPECT_EQ(e.nb_points, attendu) << mode;
  }
  unsetenv("FAUSSE_CARTE_TRAMES");
}

TEST_F(Pci, AcquisitionAvecSortieTableEtDecodage) {
  ASSERT_EQ(ouvrir("e0=s1"), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 3), 1);
  nouvelles();
  // The output code is (v + 10) / 20 * 4095 without its fraction: -10, 0 and 10 V give 0, 2047
  // (from 2047.5) and 4095. The 9 in the channel list is the entry that stands for the output.
  ASSERT_EQ(avec_sorties({-10, 0, 10}), 1);
  // Output codes in entries 2, 4, 6: the card found them frame by frame.
  EXPECT_EQ(nouvelles(),
            (lignes{"PreparerAcquisition 3 1 10 0,9,255 0", "AcquerirTable 0 2047 4095 -> 3"}));
  ASSERT_EQ(e.nb_points, 3);
  // Inputs from entries 1, 3, 5: the loopback shows each frame's output.
  EXPECT_EQ(tension(0, 0), -10);
  // Code 2047 is slightly below 0 V, so the input reads one step under zero, -0.0048828125 V, and
  // not 0.
  EXPECT_EQ(tension(1, 0), relue(2047.0 / 4095 * 20 - 10, 10));
  EXPECT_EQ(tension(2, 0), 9.9951171875);
  EXPECT_EQ(e.nb_points_acquis.load(), 3);
}

TEST_F(Pci, BoucleSortieEntreeTrameParTrame) {
  ASSERT_EQ(ouvrir("e0=s1;e3=constante(-2)"), 1);
  ASSERT_EQ(entrees({3, 0}, {}), 1);
  std::vector<double> rampe;
  for (int i = 0; i < 40; ++i) rampe.push_back(-9.5 + 0.5 * i);
  // Five microseconds is the minimum for two channels. Counting the output entry as a third would
  // raise the period to 7.5 and shift every time.
  ASSERT_EQ(pci_config_echantillon(e, 5, 40), 1);
  ASSERT_EQ(avec_sorties(rampe), 1);
  ASSERT_EQ(e.nb_points, 40);
  for (int f = 0; f < 40; ++f) {
    int16_t code;
    ASSERT_TRUE(code_sortie_table(rampe[static_cast<std::size_t>(f)], code));
    // The exact check follows the output code through the loop. The one after it compares with the
    // voltage asked for, where 0.01 V covers both the truncated output code and the rounding of
    // the input.
    EXPECT_EQ(tension(f, 1), relue(code / 4095.0 * 20 - 10, 10)) << f;
    EXPECT_NEAR(tension(f, 1), rampe[static_cast<std::size_t>(f)], 0.01) << f;
    EXPECT_EQ(tension(f, 0), relue(-2, 10));
  }
  // Times: the output entry is not a channel, the step is that of two channels.
  EXPECT_DOUBLE_EQ(temps(3, 1), 17.5e-6);
}

TEST_F(Pci, AcquisitionAvecSortieRefus) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 3), 1);
  nouvelles();
  EXPECT_EQ(avec_sorties({1, 2, 3}, {1}), 0);
  EXPECT_EQ(message(), "Erreur : une seule sortie sur SysamPCI");
  EXPECT_EQ(avec_sorties({1, 2}), 0);
  EXPECT_EQ(message(), "Erreur : nombre de points incorrect");
  // The length test comes first.
  EXPECT_EQ(avec_sorties({1, 2}, {1}), 0);
  EXPECT_EQ(message(), "Erreur : nombre de points incorrect");
  // 1e308 is a finite number, but (v + 10) / 20 * 4095 is then about 2e310, more than a double
  // holds.
  for (double v : {NaN, infini, -infini, 1e308}) {
    EXPECT_EQ(avec_sorties({0, v, 0}), 0) << v;
    EXPECT_EQ(message(), "Erreur : tension de sortie non finie");
  }
  EXPECT_EQ(nouvelles(), lignes{});
  // The refusals come before any result table is made.
  EXPECT_EQ(e.tensions, nullptr);
}

TEST_F(Pci, CodesDeSortieHorsEchelleReduitsA16Bits) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 6), 1);
  nouvelles();
  // Nothing is clamped to 0 to 4095; the low 16 bits of the code are kept, as a signed number. 20
  // V gives 6142, and 1e6 V gives 204752047, which is 3124 * 65536 + 17583, hence 17583.
  ASSERT_EQ(avec_sorties({-10.001, 20, -30, 1e6, -1e6, 1e20}), 1);
  EXPECT_EQ(nouvelles().back(), "AcquerirTable 0 6142 -4095 17583 -13488 0 -> 6");
}

TEST_F(Pci, LancementRefuseDansLesDeuxEmplacements) {
  ASSERT_EQ(ouvrir(), 1);
  const double v[] = {1};
  EXPECT_EQ(operations_pci.lancer(e), 0);
  EXPECT_EQ(message(), "Erreur : acquisition parallele impossible sur SysamPCI");
  // Both slots give the same text, so it is cleared to make the second one write its own.
  e.message[0] = '\0';
  EXPECT_EQ(operations_pci.lancer_avec_sorties(e, v, 1, v, 1), 0);
  EXPECT_EQ(message(), "Erreur : acquisition parallele impossible sur SysamPCI");
  EXPECT_EQ(nouvelles(), lignes{});
}

TEST_F(Pci, EchecsDAllocation) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(entrees({0}, {}), 1);
  ASSERT_EQ(pci_config_echantillon(e, 10, 3), 1);
  ASSERT_EQ(sortie(1, 10, {1, 2}), 1);
  nouvelles();

  // This allocator serves the acquisition tables and the output waveform alike, which is why three
  // operations fail with it. None of them may have called the card by then.
  allocateurs_pci.table = [](std::size_t) { return std::unique_ptr<int16_t[]>(); };
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), "Erreur : memoire insuffisante pour la table d'acquisition");
  EXPECT_EQ(avec_sorties({1, 2, 3}), 0);
  EXPECT_EQ(message(), "Erreur : memoire insuffisante pour la table d'acquisition");
  EXPECT_EQ(sortie(1, 10, {5}), 0);
  EXPECT_EQ(message(), "Erreur : memoire insuffisante pour la table de sortie");
  EXPECT_EQ(nouvelles(), lignes{});
  EXPECT_EQ(e.nb_valeurs_s1, 2);  // the waveform configured stays

  // The table allocator must work again, or its failure would come first and hide that of the
  // results.
  allocateurs_pci.table = allouer_table_pci;
  // The replacement keeps to what the record needs on failure: the old results are released before
  // it answers false, so the checks below find no table and no point acquired.
  allocateurs_pci.donnees = [](etat_can& etat, int32_t, int32_t) {
    donnees_liberer(etat);
    return false;
  };
  EXPECT_EQ(pci_acquerir(e), 0);
  EXPECT_EQ(message(), "Erreur : memoire insuffisante pour les resultats");
  EXPECT_EQ(e.tensions, nullptr);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
}

// --- Output 1 ----------------------------------------------------------------------------

TEST_F(Pci, ConfigurationDeLaSortie) {
  ASSERT_EQ(ouvrir(), 1);
  EXPECT_EQ(sortie(2, 10, {0}), 0);
  EXPECT_EQ(message(), "Erreur : numero de sortie incorrect");
  EXPECT_EQ(sortie(1, 0.5, {0}), 0);
  EXPECT_EQ(message(),
            "Erreur : temps d'echantillonage de sortie trop faible (min 1 microseconde)");
  // Minus infinity is simply below the minimum and gets that text; NaN and plus infinity, which
  // are not below it, get the other.
  EXPECT_EQ(sortie(1, -infini, {0}), 0);
  EXPECT_EQ(message(),
            "Erreur : temps d'echantillonage de sortie trop faible (min 1 microseconde)");
  for (double te : {NaN, infini}) {
    EXPECT_EQ(sortie(1, te, {0}), 0);
    EXPECT_EQ(message(), "Erreur : temps d'echantillonage de sortie non fini");
  }
  EXPECT_EQ(nouvelles(), lignes{});

  ASSERT_EQ(sortie(1, 10, {-10, 0, 10}, 0), 1);
  EXPECT_EQ(nouvelles(), (lignes{"PreparerEmission 3 0 10 9,255 0"}));
  // Entry 0 of the table is not a value of the waveform: the three codes start at entry 1, so a
  // table has one entry more than nb_valeurs_s1.
  EXPECT_EQ((std::vector<int16_t>(e.table_sortie.get(), e.table_sortie.get() + 4)),
            (std::vector<int16_t>{0, 0, 2047, 4095}));
  EXPECT_EQ(e.nb_valeurs_s1, 3);
  EXPECT_EQ(e.periode_sortie, 10);
  EXPECT_EQ(e.repetition, 0);

  ASSERT_EQ(sortie(1, 1, {-10.001}, 7), 1);
  EXPECT_EQ(nouvelles(), (lignes{"PreparerEmission 1 7 1 9,255 0"}));
  EXPECT_EQ(e.table_sortie[1], 0);  // truncated toward zero in a table
  EXPECT_EQ(e.repetition, 7);

  // A value without a code refuses the whole table; the last one stays.
  EXPECT_EQ(sortie(1, 20, {1, NaN}), 0);
  EXPECT_EQ(message(), "Erreur : tension de sortie non finie");
  EXPECT_EQ(e.nb_valeurs_s1, 1);
  EXPECT_EQ(e.periode_sortie, 1);
  EXPECT_EQ(nouvelles(), lignes{});
}

TEST_F(Pci, DemarrageEtArretDeLaSortie) {
  ASSERT_EQ(ouvrir(), 1);
  EXPECT_EQ(pci_declencher_sorties(e, 1, 0), 0);
  EXPECT_EQ(message(), "Erreur : sortie 1 non configuree");
  EXPECT_EQ(pci_declencher_sorties(e, 0, 0), 1);
  // Any non-zero s2 is refused, negative included. Nothing is configured yet, so the pair {1, 1}
  // also shows that s2 is looked at before the missing waveform. The text says "Sysam PCI", while
  // the acquisition with outputs says "SysamPCI"; both spellings are checked.
  for (auto [s1, s2] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{0, -1}}) {
    EXPECT_EQ(pci_declencher_sorties(e, s1, s2), 0);
    EXPECT_EQ(message(), "Erreur : une seule sortie sur Sysam PCI");
    EXPECT_EQ(pci_stopper_sorties(e, s1, s2), 0);
    EXPECT_EQ(message(), "Erreur : une seule sortie sur Sysam PCI");
  }
  EXPECT_EQ(nouvelles(), lignes{});

  ASSERT_EQ(sortie(1, 10, {-10, 0, 10}), 1);
  nouvelles();
  EXPECT_EQ(pci_declencher_sorties(e, 1, 0), 1);
  EXPECT_EQ(pci_declencher_sorties(e, 2, 0), 1);  // any other s1 does nothing
  EXPECT_EQ(pci_stopper_sorties(e, 1, 0), 1);
  EXPECT_EQ(pci_stopper_sorties(e, 0, 0), 1);
  // Emitting does not use up the waveform, and stopping, which writes code 2048, does not erase
  // it.
  EXPECT_EQ(pci_declencher_sorties(e, 1, 0), 1);  // the same table again
  EXPECT_EQ(nouvelles(), (lignes{"EmettreSorties 0 0 2047 4095", "EcrireSA_Entier 1 2048",
                                 "EmettreSorties 0 0 2047 4095"}));
}

TEST_F(Pci, EcritureDirecte) {
  ASSERT_EQ(ouvrir(), 1);
  // A direct write rounds down where a table truncates toward zero, so they differ below -10 V:
  // -10.001 is -1 here and 0 in a table, and -1e6 is -13489 here and -13488 there. Large values
  // keep their low 16 bits in both.
  const struct {
    double v;
    int code;
  } cas[] = {{0, 2047},  {2.5, 2559},  {-10.001, -1},  {-10, 0}, {10, 4095},
             {20, 6142}, {1e6, 17583}, {-1e6, -13489}, {1e20, 0}};
  for (const auto& c : cas) {
    ASSERT_EQ(pci_ecrire(e, 1, c.v, 0, 5), 1) << c.v;
    EXPECT_EQ(nouvelles(), (lignes{"EcrireSA_Entier 1 " + std::to_string(c.code)})) << c.v;
    int code;
    // The conversion is also called by itself, so that a wrong code can be told from a right code
    // sent wrongly.
    ASSERT_TRUE(code_sortie_directe(c.v, code));
    EXPECT_EQ(code, c.code);
  }
  for (double v : {NaN, infini, -infini, 1e308}) {
    EXPECT_EQ(pci_ecrire(e, 1, v, 0, 0), 0) << v;
    EXPECT_EQ(message(), "Erreur : tension de sortie non finie");
  }
  EXPECT_EQ(pci_ecrire(e, 1, 0, 1, 0), 0);
  EXPECT_EQ(message(), "Erreur : une seule sortie sur Sysam PCI");
  // Output 1 not named: its voltage is never looked at; tension2 never is.
  EXPECT_EQ(pci_ecrire(e, 0, NaN, 0, NaN), 1);
  EXPECT_EQ(pci_ecrire(e, 1, 0, 0, NaN), 1);
  EXPECT_EQ(nouvelles(), (lignes{"EcrireSA_Entier 1 2047"}));
}

// --- Direct reading ----------------------------------------------------------------------

TEST_F(Pci, LectureDirecte) {
  ASSERT_EQ(ouvrir("e0=constante(0.3);e3=constante(-4)"), 1);
  ASSERT_EQ(pci_lire(e), 1);  // never activated: nothing read
  EXPECT_EQ(e.nb_voies_lecture, 0);
  ASSERT_EQ(entrees({0}, {0.5}), 1);  // channel 0 on 1 V
  nouvelles();
  ASSERT_EQ(lecture({0, 3}), 1);
  EXPECT_EQ(nouvelles(), (lignes{"ProgrammerAccesRapide 1 0 1", "ProgrammerAccesRapide 1 3 1"}));
  ASSERT_EQ(pci_lire(e), 1);
  // Each channel is decoded on the range it has: 0.3 V on 1 V is 1.3 * 2048 = 2662.4, code 2662,
  // while channel 3 is still on the 10 V of the open.
  EXPECT_EQ(nouvelles(), (lignes{"LireEA_Entier 0 1 -> 2662", "LireEA_Entier 3 1 -> 1229"}));
  EXPECT_EQ(e.tensions_lecture[0], 0.2998046875);
  EXPECT_EQ(e.tensions_lecture[1], -3.9990234375);

  // Deactivation goes through all eight channels, not just the two that were activated.
  ASSERT_EQ(pci_desactiver_lecture(e), 1);
  lignes huit;
  for (int c = 0; c < 8; ++c) huit.push_back("ProgrammerAccesRapide 0 " + std::to_string(c) + " 1");
  EXPECT_EQ(nouvelles(), huit);
  // The list stays: reading still goes through LireEA_Entier.
  EXPECT_EQ(e.nb_voies_lecture, 2);
  ASSERT_EQ(pci_lire(e), 1);
  EXPECT_EQ(nouvelles().size(), 2u);
}

TEST_F(Pci, LectureDirecteListesRefusees) {
  ASSERT_EQ(ouvrir(), 1);
  ASSERT_EQ(lecture({1}), 1);
  nouvelles();
  EXPECT_EQ(lecture({0, 1, 2, 3, 4, 5, 6, 7, 0}), 0);
  EXPECT_EQ(message(), "Erreur : 8 voies au plus en lecture directe");
  // 256 is there because LireEA_Entier takes the channel as an unsigned char, where it would
  // become 0, a valid channel.
  for (int mauvaise : {-1, 8, 255, 256}) {
    EXPECT_EQ(lecture({0, mauvaise}), 0);
    EXPECT_EQ(message(), "Erreur : numero de voie incorrect (0 a 7)");
  }
  EXPECT_EQ(nouvelles(), lignes{});
  EXPECT_EQ(e.nb_voies_lecture, 1);
  EXPECT_EQ(lecture({0, 1, 2, 3, 4, 5, 6, 7}), 1);
  EXPECT_EQ(e.nb_voies_lecture, 8);
  EXPECT_EQ(lecture({}), 1);
  EXPECT_EQ(e.nb_voies_lecture, 0);
}

// The converter's whole scale is a reading, on each channel's range; a code
// one step outside it is the library's failure or garbage, refused before
// any channel is decoded.
TEST_F(Pci, LectureDirecteDeToutLEchelleEtCodesJusteHorsEchelleRefuses) {
  nom_bibliotheque_pci = "SYSAMPCI_faux.dll";
  ASSERT_EQ(pci_ouvrir(e), 1);
  ASSERT_EQ(entrees({0, 1}, {10, 0.5}), 1);  // 10 V and 1 V
  ASSERT_EQ(lecture({0, 1}), 1);
  struct cas {
    int code;
    bool lu;
    double v0, v1;
  };
  const cas table[] = {{0, true, -10, -1},
                       {4095, true, 9.9951171875, 0.99951171875},
                       {-1, false, 0, 0},
                       {4096, false, 0, 0}};
  for (const cas& c : table) {
    SCOPED_TRACE(c.code);
    // The false card reads the variable at each reading, so one open serves all the rows.
    setenv("FAUSSE_CARTE_CODE", std::to_string(c.code).c_str(), 1);
    // No code on these ranges decodes to 123, so finding it afterwards shows that a refused
    // reading stored nothing, not even for the first channel.
    e.tensions_lecture[0] = e.tensions_lecture[1] = 123;
    if (c.lu) {
      ASSERT_EQ(pci_lire(e), 1) << message();
      EXPECT_EQ(e.tensions_lecture[0], c.v0);
      EXPECT_EQ(e.tensions_lecture[1], c.v1);
    } else {
      EXPECT_EQ(pci_lire(e), 0);
      EXPECT_EQ(message(), "Erreur : la carte a rendu un code de lecture hors de 0 a 4095");
      EXPECT_EQ(e.tensions_lecture[0], 123);
      EXPECT_EQ(e.tensions_lecture[1], 123);
    }
  }
  unsetenv("FAUSSE_CARTE_CODE");
}

TEST_F(Pci, SortieRelueParUneEntreeReliee) {
  ASSERT_EQ(ouvrir("e2=s1"), 1);
  ASSERT_EQ(lecture({2}), 1);
  ASSERT_EQ(pci_ecrire(e, 1, 2.5, 0, 0), 1);
  ASSERT_EQ(pci_lire(e), 1);
  EXPECT_EQ(e.tensions_lecture[0], relue(2559 / 4095.0 * 20 - 10, 10));
  // Stopping writes code 2048, a little above 0 V, which the input reads as one step over zero,
  // 0.0048828125 V. Writing 0 V gives code 2047 instead, one step under.
  ASSERT_EQ(pci_stopper_sorties(e, 1, 0), 1);
  ASSERT_EQ(pci_lire(e), 1);
  EXPECT_EQ(e.tensions_lecture[0], relue(2048 / 4095.0 * 20 - 10, 10));
}

// The decoding works on the record alone, so the ranges are filled in by hand and no library is
// opened.
TEST(DecodagePci, CodesEtCalibres) {
  auto e = std::make_unique<etat_can>();
  const double calibres[] = {0, 10, 5, 2.5, 1};
  std::copy(calibres, calibres + 5, e->calibres);
  e->nb_calibres = 5;
  e->calibre_voie[0] = 1;
  e->calibre_voie[1] = 2;
  e->calibre_voie[2] = 4;
  e->calibre_voie[3] = 6;  // no such code on this card
  EXPECT_EQ(tension_entree_pci(*e, 0, 2048), 0);
  EXPECT_EQ(tension_entree_pci(*e, 2, 2048), 0);
  EXPECT_EQ(tension_entree_pci(*e, 1, 0), -5);
  EXPECT_EQ(tension_entree_pci(*e, 0, 4095), 9.9951171875);
  EXPECT_EQ(tension_entree_pci(*e, 2, 0), -1);
  // Range code 6 is past the 5 known ranges, and channels 8 and -1 are outside the record's
  // channels: each decodes to 0 V rather than reading beyond a table.
  EXPECT_EQ(tension_entree_pci(*e, 3, 4095), 0);
  EXPECT_EQ(tension_entree_pci(*e, 8, 4095), 0);
  EXPECT_EQ(tension_entree_pci(*e, -1, 4095), 0);
}

}  // namespace
