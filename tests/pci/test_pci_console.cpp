// The PCI card through the whole program: the console starts the driver,
// which loads the simulated card; replies are checked as the console prints
// them, and the card's journal shows what reached the library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

using lignes = std::vector<std::string>;
using session_console::executer;
using session_console::options;

// Runs short lists of console entries against the simulated card and compares the printed lines,
// one per entry, and often the calls the card recorded. session() hands the journal path and the
// signal settings to the driver through one environment variable, and journal() reads that file
// back, so it must be called after session(). The file belongs to one test and is deleted before
// and after it. The last test needs another driver path and calls executer() itself.
class PciConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests running at the same time from sharing a journal.
    journal_ = ::testing::TempDir() + "pci_console_" + info->name() + "_" +
               std::to_string(getpid()) + ".journal";
    std::remove(journal_.c_str());
  }
  void TearDown() override { std::remove(journal_.c_str()); }

  // Settings in reglages are joined to the fixed ones with semicolons, for example "e0=s1" to feed
  // output 1 into channel 0. A refused command is an ordinary printed line, so status 0 is
  // expected even when every entry fails.
  session_console::resultat session(const lignes& entrees, const std::string& reglages = "") {
    options o;
    o.environnement = {"SYSAMPCI_SIMULATION=rythme=immediat;journal=" + journal_ + ";" + reglages};
    o.delai_s = 30;
    auto r = executer(entrees, o);
    EXPECT_FALSE(r.delai_depasse);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    return r;
  }

  // The journal without the ten lines of the open.
  lignes journal() const {
    lignes l;
    std::ifstream f(journal_);
    for (std::string s; std::getline(f, s);) l.push_back(s);
    // The opening lines are dropped only when the card was found and all ten are there; otherwise
    // the journal is returned whole. A journal that can't be opened gives an empty list.
    if (l.size() >= 10 && l[0] == "SystemePresent -> 1") l.erase(l.begin(), l.begin() + 10);
    return l;
  }

  std::string journal_;
};

TEST_F(PciConsole, AcquisitionPuisEntreesTempsEtPaquetDeToutesLesTrames) {
  auto r = session({"iCanOuvrir[\"SysamPCI\"]", "iCanConfigEntrees[{0, 1}, {10., 2.}, {}]",
                    "iCanConfigEchantillon[10., 3]", "iCanAcquerir[]", "CanEntrees[]", "CanTemps[]",
                    "CanPaquet[1]", "CanPaquet[3]", "CanPaquet[4]"},
                   "e0=constante(1.5);e1=constante(-0.5)");
  // Readings fall on 12-bit steps, rounded down. On the 10 V range a step is 20/4096 V, so 1.5 V
  // is 307.2 steps and reads 307 steps, 1.4990234375. The 2 V asked for channel 1 gets a 2.5 V
  // range with steps of 5/4096 V: -0.5 V is -409.6 steps and reads -410 steps, -0.50048828125.
  const std::string entrees =
      "{1.4990234375, 1.4990234375, 1.4990234375}, {-0.50048828125, -0.50048828125, -0.50048828125}";
  // Samples of one channel are 10 microseconds apart, and channel 1 is read 2.5 microseconds after
  // channel 0 in each frame.
  const std::string temps = "{0., 0.00001, 0.00002}, {2.5*^-6, 0.0000125, 0.0000225}";
  // CanPaquet counts frames from 1: packet 3 of three frames holds only the last one, and packet 4
  // is past the end and gives 0.
  EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "{" + entrees + "}", "{" + temps + "}",
                              "{" + temps + ", " + entrees + "}",
                              "{{0.00002}, {0.0000225}, {1.4990234375}, {-0.50048828125}}", "0"}));
  EXPECT_EQ(journal(),
            (lignes{"ProgrammerEtatSysteme 2 0", "EcrireCalibreEA 0 1", "EcrireCalibreEA 1 3",
                    "PreparerAcquisition 3 1 10 0,1,255 0", "AcquerirTable -> 3"}));
}

TEST_F(PciConsole, AcquisitionAvecSortieSurUneBoucle) {
  auto r = session({"iCanOuvrir[\"SysamPCI\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                    "iCanConfigEchantillon[10., 3]", "iCanAcquerirAvecSorties[{-10., 0., 10.}, {}]",
                    "CanEntrees[]", "CanPaquet[0]", "iCanAcquerirAvecSorties[{1., 2.}, {}]",
                    "iCanAcquerirAvecSorties[{1., 2., 3.}, {4.}]"},
                   "e0=s1");
  // Output and input use different scales, so the loop does not return the exact voltage: 0 V is
  // sent as code 2047, which reads back as (2047 - 2048) * 20/4096 = -0.0048828125 V. The two
  // refused calls have two values for three points, then a second output.
  EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "{{-10., -0.0048828125, 9.9951171875}}",
                              "{{0., 0.00001, 0.00002}, {-10., -0.0048828125, 9.9951171875}}",
                              "\"Erreur : nombre de points incorrect\"",
                              "\"Erreur : une seule sortie sur SysamPCI\""}));
  // Volts become codes by (v + 10) * 4095 / 20 rounded down: -10, 0 and 10 V give 0, 2047 and
  // 4095. The output joins the channel list as 9, before the closing 255. Neither refused call
  // leaves a line here.
  EXPECT_EQ(journal(),
            (lignes{"ProgrammerEtatSysteme 2 0", "EcrireCalibreEA 0 1",
                    "PreparerAcquisition 3 1 10 0,9,255 0", "AcquerirTable 0 2047 4095 -> 3"}));
}

TEST_F(PciConsole, MessagesDesRefus) {
  // The order matters. The first acquisition has no input configured, hence a maximum of 0; the
  // next two ask for one point over the limit for one and for eight channels. Output 1 is still
  // unconfigured when triggered because its only configuration, at 0.5 microsecond, was refused.
  auto r = session({"iCanOuvrir[\"SysamPCI\"]",
                    "iCanConfigEchantillon[10., 100]",
                    "iCanAcquerir[]",
                    "iCanConfigEntrees[{0}, {10.}, {}]",
                    "iCanConfigEchantillon[1., 32701]",
                    "iCanAcquerir[]",
                    "iCanConfigEntrees[{0, 1, 2, 3, 4, 5, 6, 7}, {}, {}]",
                    "iCanConfigEchantillon[20., 5601]",
                    "iCanAcquerir[]",
                    "iCanConfigEntrees[{0, 9}, {}, {}]",
                    "iCanConfigEntrees[{0}, {10.5}, {}]",
                    "iCanLancer[]",
                    "iCanLancerAvecSorties[{1.}, {2.}]",
                    "iCanConfigSortie[2, 10., {0.}, 0]",
                    "iCanConfigSortie[1, 0.5, {0.}, 0]",
                    "iCanDeclencherSorties[1, 0]",
                    "iCanDeclencherSorties[0, 1]",
                    "iCanStopperSorties[1, 1]",
                    "iCanEcrire[0, 0., 1, 0.]",
                    "iCanActiverLecture[{0, -1}, 0]"});
  // Texts are compared exactly, including "Sysam PCI" with a space here, where refused
  // acquisitions with outputs print "SysamPCI".
  EXPECT_EQ(
      r.lignes,
      (lignes{"1",
              "1",
              "\"Erreur : nombre de points trop grand (max 0)\"",
              "1",
              "1",
              "\"Erreur : nombre de points trop grand (max 32700)\"",
              "1",
              "1",
              "\"Erreur : nombre de points trop grand (max 5600)\"",
              "\"Erreur : numero de voie incorrect (0 a 7)\"",
              "\"Erreur de calibre : tension max trop grande\"",
              "\"Erreur : acquisition parallele impossible sur SysamPCI\"",
              "\"Erreur : acquisition parallele impossible sur SysamPCI\"",
              "\"Erreur : numero de sortie incorrect\"",
              "\"Erreur : temps d'echantillonage de sortie trop faible (min 1 microseconde)\"",
              "\"Erreur : sortie 1 non configuree\"",
              "\"Erreur : une seule sortie sur Sysam PCI\"",
              "\"Erreur : une seule sortie sur Sysam PCI\"",
              "\"Erreur : une seule sortie sur Sysam PCI\"",
              "\"Erreur : numero de voie incorrect (0 a 7)\""}));
}

TEST_F(PciConsole, SortieDeclenchementEtLectureDirecte) {
  auto r =
      session({"iCanOuvrir[\"SysamPCI\"]", "iCanConfigTrigger[1, 3, 0.5, 1, 0, 0, 0]",
               "iCanConfigTrigger[0, 3, -1.2, 0, 10, 1, 2]",
               "iCanConfigSortie[1, 10., {-10., 0., 10.}, 0]", "iCanDeclencherSorties[1, 0]",
               "iCanStopperSorties[1, 0]", "iCanEcrire[1, 0., 0, 5.]", "iCanEcrire[1, 2.5, 0, 0.]",
               "iCanEcrire[1, -10.001, 0, 0.]", "iCanConfigEntrees[{3}, {0.5}, {}]",
               "iCanActiverLecture[{0, 3}, 1]", "iCanLire[]", "iCanDesactiverLecture[]"},
              "e0=s1;e3=constante(0.3)");
  // Channel 0 sees output 1 at -10 V (code -1, held at 0); channel 3 is on its 1 V range.
  EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                              "{-10., 0.2998046875}", "1"}));
  // Stopping the output writes 2048, while writing 0 V gives 2047. 2.5 V gives 2559.375, cut to
  // 2559, and -10.001 V rounds down to -1, which is passed on unclamped. Channel 3 reads 0.3 V as
  // 614 steps of 2/4096 V above 2048, so 2662.
  lignes attendu = {"ProgrammerDeclenchement 70 0.5 0", "ProgrammerDeclenchement 3 -1.2 1",
                    "PreparerEmission 3 0 10 9,255 0",  "EmettreSorties 0 0 2047 4095",
                    "EcrireSA_Entier 1 2048",           "EcrireSA_Entier 1 2047",
                    "EcrireSA_Entier 1 2559",           "EcrireSA_Entier 1 -1",
                    "ProgrammerEtatSysteme 2 0",        "EcrireCalibreEA 3 4",
                    "ProgrammerAccesRapide 1 0 1",      "ProgrammerAccesRapide 1 3 1",
                    "LireEA_Entier 0 1 -> 0",           "LireEA_Entier 3 1 -> 2662"};
  // Turning direct reading off covers all eight channels, not just the two that were enabled.
  for (int c = 0; c < 8; ++c)
    attendu.push_back("ProgrammerAccesRapide 0 " + std::to_string(c) + " 1");
  EXPECT_EQ(journal(), attendu);
}

TEST_F(PciConsole, CarteAbsentePuisFermeture) {
  // The sampling settings are accepted without an open card, unlike the acquisition.
  auto r = session({"iCanOuvrir[\"SysamPCI\"]", "iCanAcquerir[]", "iCanConfigEchantillon[10., 5]"},
                   "present=0");
  EXPECT_EQ(r.lignes,
            (lignes{"\"Erreur : carte sysamPCI absente\"", "\"Erreur : CAN non ouvert\"", "1"}));

  // This second console run starts afresh with the card present. Closing also discards the
  // samples: CanEntrees then reports no acquisition and CanPaquet gives 0.
  r = session({"iCanOuvrir[\"SysamPCI\"]", "iCanConfigEntrees[{0}, {}, {}]",
               "iCanConfigEchantillon[10., 5]", "iCanAcquerir[]", "iCanFermer[]", "iCanAcquerir[]",
               "iCanLire[]", "CanEntrees[]", "CanPaquet[1]"});
  EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "1", "\"Erreur : CAN non ouvert\"",
                              "\"Erreur : CAN non ouvert\"",
                              "\"Erreur : aucune acquisition effectuee\"", "0"}));
}

TEST_F(PciConsole, SansLaBibliothequeDeLaCarte) {
  // The driver alone in a folder: SYSAMPCI.dll is looked for beside it only.
  const std::filesystem::path dossier =
      ::testing::TempDir() + "pci_sans_bibliotheque_" + std::to_string(getpid());
  std::filesystem::create_directories(dossier);
  const auto pilote = dossier / "acquisition";
  // Only the driver is copied, so the folder has no library beside it. Overwriting lets a leftover
  // copy from an earlier run be replaced.
  std::filesystem::copy_file(session_console::dossier_bin() + "/acquisition", pilote,
                             std::filesystem::copy_options::overwrite_existing);
  options o;
  o.pilote = pilote.string();
  o.delai_s = 30;
  auto r =
      executer({"iCanOuvrir[\"SysamPCI\"]", "iCanConfigEntrees[{0}, {10.}, {}]", "iCanLire[]"}, o);
  std::filesystem::remove_all(dossier);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  // Configuring inputs needs an open card, so the failed opening makes both later entries fail
  // too.
  EXPECT_EQ(r.lignes, (lignes{"\"Erreur : SYSAMPCI.dll introuvable\"",
                              "\"Erreur : CAN non ouvert\"", "\"Erreur : CAN non ouvert\""}));
}

}  // namespace
