// The simulated PCI card in-process: each entry point's journal line and
// effect, the table layouts, triggers, output tables and the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "carte.h"
#include "configuration.h"
#include "convertisseur.h"

namespace {

using lignes = std::vector<std::string>;
using simulation_pci::carte;
// Drives an in-process simulated acquisition card through its entry points and checks what it
// returns, what it leaves in the caller's table, what it logs and how far its virtual clock moves.
// The fixture builds a fresh card from a settings string for each scenario, so the clock and
// configuration start anew. Most acquisitions go through one helper that prepares, acquires and
// hands back the table, whose entry 0 is unused and whose frames follow from entry 1. An
// acquisition consumes its preparation, so the two calls go in pairs. Clock readings are in tics
// of 0.1 us, ten to the microsecond.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infini = std::numeric_limits<double>::infinity();
const unsigned char voie0[] = {0, 255};

// Turns an input code back into volts for a range of +-F: 2048 gives 0, and 3072 on a 5 V range
// gives 1024 / 2048 * 5 = 2.5. One code is F / 2048, about 4.9 mV on 10 V, which sets the
// tolerances used below.
double volts(int code, double F) { return (code - 2048) / 2048.0 * F; }

// Owns the card under test and its journal file. The card lives in a pointer so that one test can
// replace it several times.
class CartePci : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and the process number keep tests that run at the same time from sharing a
    // journal; removing the file first clears what an earlier run with the same name may have
    // left.
    chemin_ = ::testing::TempDir() + "carte_pci_" + info->name() + "_" + std::to_string(getpid()) +
              ".journal";
    std::remove(chemin_.c_str());
  }
  void TearDown() override {
    // The card goes first, so that the journal has no user left when its file is removed.
    c_.reset();
    std::remove(chemin_.c_str());
  }

  // Replaces the current card, so a reference returned by an earlier call dangles afterwards. In
  // the default rhythm time is virtual and waits cost nothing; "reel" makes them last.
  carte& nouvelle(const std::string& reglages = "", const char* rythme = "immediat") {
    const std::string texte = "journal=" + chemin_ + ";rythme=" + rythme + ";" + reglages;
    c_ = std::make_unique<carte>(simulation::lire_configuration(texte, "SYSAMPCI_SIMULATION"));
    return *c_;
  }

  // Returns the journal lines added since the previous call. It rereads the whole file and skips
  // the `lues_` lines already seen, so a call whose result is dropped serves to set the earlier
  // lines aside. The min keeps the start inside the vector if the file is shorter than what was
  // read before.
  lignes nouvelles() {
    lignes toutes;
    std::ifstream f(chemin_);
    for (std::string l; std::getline(f, l);) toutes.push_back(l);
    lignes r(toutes.begin() + static_cast<long>(std::min(lues_, toutes.size())), toutes.end());
    lues_ = toutes.size();
    return r;
  }

  // Prepares and acquires; the table is sized for the frames asked, each
  // entry preset to `garde` so that what the card wrote shows.
  std::vector<short> acquerir(int nb_trames, double periode, std::vector<unsigned char> liste,
                              int& obtenues, std::vector<short> sorties = {}, short garde = -7) {
    // The width of a frame is the number of entries before the 255 end mark. The card receives
    // only the list's address, so the mark must be there even though this loop also stops at the
    // vector's end.
    std::size_t largeur = 0;
    while (largeur < liste.size() && liste[largeur] != 255) ++largeur;
    // One entry more than the frames need, since the card leaves entry 0 alone. `nb_trames` must
    // not be negative: the cast would turn it into a huge size.
    std::vector<short> table(static_cast<std::size_t>(nb_trames) * largeur + 1, garde);
    // Output codes travel in the same table as the inputs, so they are placed before the
    // acquisition, in order, wherever the list has a 9. With {0, 9, 1, 255} and three codes, they
    // land at entries 2, 5 and 8. Once the codes run out, the remaining output entries keep
    // `garde`.
    std::size_t k = 0;
    for (int f = 0; f < nb_trames; ++f)
      for (std::size_t i = 0; i < largeur; ++i)
        if (liste[i] == 9 && k < sorties.size())
          table[static_cast<std::size_t>(f) * largeur + 1 + i] = sorties[k++];
    c_->PreparerAcquisition(nb_trames, 1, periode, liste.data(), 0);
    // A value no acquisition returns, so that a count left unwritten cannot pass for a result.
    obtenues = -99;
    c_->AcquerirTable(table.data(), &obtenues);
    return table;
  }

  std::unique_ptr<carte> c_;
  std::string chemin_;
  std::size_t lues_ = 0;
};

TEST_F(CartePci, UneLigneDeJournalParAppel) {
  carte& c = nouvelle("e0=constante(0);e1=constante(0)");
  EXPECT_EQ(c.SystemePresent(), 1);
  // The reset comes before the settings because it would undo them.
  c.RenvoyerSysteme();
  c.EcrireCalibreEA(0, 1);
  c.ProgrammerEtatSysteme(2, 0);
  c.ProgrammerDeclenchement(70, 0.5, 0);
  c.ProgrammerDeclenchement(-1, 1e-6, 1);
  const unsigned char liste[] = {0, 1, 255};
  c.PreparerAcquisition(1000, 1, 5, liste, 0);
  // 1000 frames of two inputs, plus the unused entry 0.
  std::vector<short> table(2001);
  int n = 0;
  c.AcquerirTable(table.data(), &n);
  EXPECT_EQ(n, 1000);
  const unsigned char sortie[] = {9, 255};
  c.PreparerEmission(3, 0, 10, sortie, 0);
  // Three codes are to be played, but four are passed and logged: the first entry is skipped, as
  // in an acquisition table.
  short codes[] = {0, 0, 2047, 4095};
  c.EmettreSorties(codes);
  c.EcrireSA_Entier(1, 2048);
  EXPECT_EQ(c.LireEA_Entier(0, 1), 2048);
  c.ProgrammerAccesRapide(1, 0, 1);
  EXPECT_EQ(nouvelles(),
            (lignes{"SystemePresent -> 1", "RenvoyerSysteme", "EcrireCalibreEA 0 1",
                    "ProgrammerEtatSysteme 2 0", "ProgrammerDeclenchement 70 0.5 0",
                    "ProgrammerDeclenchement -1 1e-06 1", "PreparerAcquisition 1000 1 5 0,1,255 0",
                    "AcquerirTable -> 1000", "PreparerEmission 3 0 10 9,255 0",
                    "EmettreSorties 0 0 2047 4095", "EcrireSA_Entier 1 2048",
                    "LireEA_Entier 0 1 -> 2048", "ProgrammerAccesRapide 1 0 1"}));
  EXPECT_TRUE(c.acces_rapide(0));
}

TEST_F(CartePci, PresenceConfiguree) {
  EXPECT_EQ(nouvelle("present=0").SystemePresent(), 0);
  EXPECT_EQ(nouvelles(), (lignes{"SystemePresent -> 0"}));
}

TEST_F(CartePci, CalibresParVoie) {
  carte& c = nouvelle("e2=constante(0.8)");
  const struct {
    int code;
    double F;
  } cas[] = {{1, 10}, {2, 5}, {3, 2.5}, {4, 1}};
  // 0.8 V fits in all four ranges, so no code saturates. The ranges run from widest to narrowest,
  // which leaves input 2 on 1 V for the checks after the loop.
  for (const auto& k : cas) {
    c.EcrireCalibreEA(2, k.code);
    EXPECT_EQ(c.pleine_echelle(2), k.F);
    EXPECT_EQ(c.LireEA_Entier(2, 1), simulation::code_entree(0.8, k.F));
  }
  // Codes and channels the card does not have change nothing.
  for (auto [voie, code] : {std::pair{2, 0}, std::pair{2, 5}, std::pair{-1, 2}, std::pair{8, 2}})
    c.EcrireCalibreEA(voie, code);
  EXPECT_EQ(c.pleine_echelle(2), 1);
  EXPECT_EQ(c.pleine_echelle(0), 10);
  EXPECT_EQ(c.LireEA_Entier(9, 1), 2048);  // no such input
}

// In differential mode input 1 reads itself minus input 5, four places higher: 1 - 0.25 = 0.75 V.
// Input 5 still reads its own 0.25 V. Direct reading and acquisition must agree on this.
TEST_F(CartePci, ModeDifferentiel) {
  carte& c = nouvelle("e1=constante(1);e5=constante(0.25)");
  c.ProgrammerEtatSysteme(2, 1);
  EXPECT_TRUE(c.differentiel());
  EXPECT_EQ(c.LireEA_Entier(1, 1), simulation::code_entree(0.75, 10));
  EXPECT_EQ(c.LireEA_Entier(5, 1), simulation::code_entree(0.25, 10));
  int n;
  auto t = acquerir(2, 10, {1, 255}, n);
  EXPECT_EQ(t[1], simulation::code_entree(0.75, 10));
  c.ProgrammerEtatSysteme(2, 0);
  EXPECT_EQ(c.LireEA_Entier(1, 1), simulation::code_entree(1, 10));
}

TEST_F(CartePci, DeclenchementExterneApresUnDelai) {
  // A ramp of 4000 V/s: the first frame is taken 1 ms after the start.
  carte& c = nouvelle("e0=triangle(100,10);externe=apres(0.001)");
  c.ProgrammerDeclenchement(70, 0, 0);
  int n;
  // At 4000 V/s the five frames should read 4 V at 1 ms up to 4.16 V at 1.04 ms. The tolerance of
  // 5 mV is just over one code.
  auto t = acquerir(5, 10, {0, 255}, n);
  EXPECT_EQ(n, 5);
  for (int f = 0; f < 5; ++f)
    EXPECT_NEAR(volts(t[static_cast<std::size_t>(f) + 1], 10), 4000 * (0.001 + f * 10e-6), 0.005);
  // The virtual clock moved past the trigger and the frames.
  EXPECT_EQ(c.horloge_carte().maintenant(), 10000 + 5 * 100);
}

TEST_F(CartePci, DeclenchementQuiNeVientPas) {
  const struct {
    const char* reglages;
    int source;
    double seuil;
  } cas[] = {
      {"externe=jamais", 70, 0},  {"externe=apres(11)", 70, 0},  // beyond the 10 s the card waits
      {"e3=constante(2)", 3, 1},                                 // a constant crosses nothing
      {"e3=sinus(50,1)", 3, 2},                                  // never reaches the threshold
      {"e3=sinus(50,1)", 3, NaN},
  };
  // Each case gets a new card, whose clock starts at zero, so the final clock reading is exactly
  // the time spent waiting. The NaN threshold belongs here because no comparison with it holds.
  for (const auto& k : cas) {
    carte& c = nouvelle(k.reglages);
    c.ProgrammerDeclenchement(k.source, k.seuil, 0);
    // Sets aside the lines logged so far; what follows then concerns this case's acquisition.
    nouvelles();
    int n;
    auto t = acquerir(4, 100, {3, 255}, n);
    EXPECT_EQ(n, 0) << k.reglages;
    // Four one-input frames plus entry 0: the whole table must still hold the preset value.
    EXPECT_EQ(t, std::vector<short>(5, -7)) << k.reglages;
    EXPECT_EQ(nouvelles().back(), "AcquerirTable -> 0");
    // It gave up after its wait, not sooner.
    EXPECT_EQ(c.horloge_carte().maintenant(), simulation_pci::ATTENTE_MAX_DECLENCHEMENT)
        << k.reglages;
  }
}

TEST_F(CartePci, DeclenchementSurUneVoieFrontMontantOuDescendant) {
  // 5 sin(2 pi 1000 t) watched every 10 us: it rises through 2.5 V first
  // at 90 us, falls through it at 420 us.
  const struct {
    int front;
    double instant;
  } cas[] = {{0, 90e-6}, {1, 420e-6}};
  // The exact crossings are at 83.3 us (a twelfth of the 1 ms period) and 416.7 us (five
  // twelfths). Watching every 10 us sees them at the next step, hence 90 and 420.
  for (const auto& k : cas) {
    carte& c = nouvelle("e0=sinus(1000,5);e1=triangle(1000,8)");
    c.ProgrammerDeclenchement(0, 2.5, k.front);
    int n;
    auto t = acquerir(3, 10, {0, 1, 255}, n);
    ASSERT_EQ(n, 3);
    for (int f = 0; f < 3; ++f) {
      const double s = k.instant + f * 10e-6;
      // Input 0 is the first of two entries in a frame, hence index 2f + 1.
      EXPECT_NEAR(volts(t[static_cast<std::size_t>(2 * f) + 1], 10),
                  5 * std::sin(2 * std::numbers::pi * 1000 * s), 0.006)
          << k.front;
    }
    // Seconds times 1e7 gives tics: 900 for the rising front, then 300 for three frames of 10 us.
    // Rounding absorbs the inexact decimal instants.
    EXPECT_EQ(c.horloge_carte().maintenant(), std::llround(k.instant * 1e7) + 300);
  }
}

// Programming a source the card does not know cancels the trigger set before. Had the external one
// remained, it would never fire and the count would be 0; instead the frames start at once and the
// clock shows only 3 * 100 tics.
TEST_F(CartePci, SourceInconnueSansDeclenchement) {
  for (int source : {-1, 8, 69, 71}) {
    carte& c = nouvelle("externe=jamais");
    c.ProgrammerDeclenchement(70, 0, 0);
    c.ProgrammerDeclenchement(source, 0, 0);
    int n;
    acquerir(3, 10, {0, 255}, n);
    EXPECT_EQ(n, 3) << source;
    EXPECT_EQ(c.horloge_carte().maintenant(), 300);
  }
}

TEST_F(CartePci, PreparationsQueLaCarteNeFaitPas) {
  // One card serves all the cases, so a refused preparation must also leave nothing behind that
  // the next acquisition could run. The cases are a list of ten entries, an input 8 that does not
  // exist, periods that are not finite, not positive, under half a tic or too long, and a negative
  // frame count.
  carte& c = nouvelle();
  const struct {
    std::vector<unsigned char> liste;
    double periode;
    int nb;
    const char* journal;
  } cas[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 9, 0, 255},
       10,
       2,
       "PreparerAcquisition 2 1 10 0,1,2,3,4,5,6,7,9,0 0"},
      {{0, 8, 255}, 10, 2, "PreparerAcquisition 2 1 10 0,8,255 0"},
      {{0, 255}, infini, 2, "PreparerAcquisition 2 1 inf 0,255 0"},
      {{0, 255}, NaN, 2, "PreparerAcquisition 2 1 nan 0,255 0"},
      {{0, 255}, 0, 2, "PreparerAcquisition 2 1 0 0,255 0"},
      {{0, 255}, -5, 2, "PreparerAcquisition 2 1 -5 0,255 0"},
      {{0, 255}, 0.01, 2, "PreparerAcquisition 2 1 0.01 0,255 0"},
      {{0, 255}, 2e12, 2, "PreparerAcquisition 2 1 2e+12 0,255 0"},
      {{0, 255}, 10, -3, "PreparerAcquisition -3 1 10 0,255 0"},
  };
  for (const auto& k : cas) {
    nouvelles();
    // The table has room for what the list would need, whatever it is.
    std::vector<short> table(64, -7);
    c.PreparerAcquisition(k.nb, 1, k.periode, k.liste.data(), 0);
    int n = -99;
    c.AcquerirTable(table.data(), &n);
    EXPECT_EQ(n, 0) << k.journal;
    EXPECT_EQ(table, std::vector<short>(64, -7)) << k.journal;
    // A refused preparation is still logged with the arguments it was given, and the acquisition
    // after it logs a count of 0.
    EXPECT_EQ(nouvelles(), (lignes{k.journal, "AcquerirTable -> 0"}));
  }
  // Nothing prepared, or the preparation already used, or no table.
  int n = -99;
  std::vector<short> table(8, -7);
  c.AcquerirTable(table.data(), &n);
  EXPECT_EQ(n, 0);
  // A preparation serves once: the first acquisition gets its two frames, the second finds nothing
  // prepared.
  c.PreparerAcquisition(2, 1, 10, voie0, 0);
  c.AcquerirTable(table.data(), &n);
  EXPECT_EQ(n, 2);
  c.AcquerirTable(table.data(), &n);
  EXPECT_EQ(n, 0);
  c.PreparerAcquisition(2, 1, 10, voie0, 0);
  // Without a table the count is still written, as 0.
  c.AcquerirTable(nullptr, &n);
  EXPECT_EQ(n, 0);
  c.PreparerAcquisition(2, 1, 10, nullptr, 0);
  // Null list, then null count: the card only has to come back from this call.
  c.AcquerirTable(table.data(), nullptr);
}

TEST_F(CartePci, DispositionDeLaTableAvecSortieAuMilieu) {
  // Each frame: input 0, output code, input 1; the card writes the inputs only.
  carte& c = nouvelle("e0=constante(1);e1=s1");
  int n;
  const short codes[] = {100, 2000, 4000};
  // Input 1 is wired to output 1 and comes after it in the list, so within one frame it must
  // already read the code just written. This shows that the entries are handled in list order.
  auto t = acquerir(3, 10, {0, 9, 1, 255}, n, {codes[0], codes[1], codes[2]});
  ASSERT_EQ(n, 3);
  EXPECT_EQ(t[0], -7);
  for (int f = 0; f < 3; ++f) {
    const auto b = static_cast<std::size_t>(3 * f);
    EXPECT_EQ(t[b + 1], simulation::code_entree(1, 10));
    EXPECT_EQ(t[b + 2], codes[f]);
    EXPECT_EQ(t[b + 3], simulation::code_entree(simulation::tension_sortie(t[b + 2]), 10));
  }
  // The journal line carries the output codes taken from the table, without the input codes.
  EXPECT_EQ(nouvelles().back(), "AcquerirTable 100 2000 4000 -> 3");
  // Output 1 holds the last frame's code afterwards.
  EXPECT_EQ(c.tension_sortie1_maintenant(), simulation::tension_sortie(4000));
}

TEST_F(CartePci, TramesJamaisPlusRapprocheesQueLeursConversions) {
  // A ramp of 32000 V/s on input 0, read at every input position: a frame
  // starts only once the previous one's conversions are over (0.5 us for
  // one input, 2.5 us per input otherwise; the output entry takes none),
  // so a shorter period is stretched, and the virtual clock shows it.
  const struct {
    std::vector<unsigned char> liste;
    double periode;
    double effective;  // us
  } cas[] = {
      {{0, 255}, 0.2, 0.5},     {{0, 255}, 0.5, 0.5},
      {{0, 0, 0, 255}, 2, 7.5}, {{0, 0, 0, 255}, 7.5, 7.5},
      {{0, 0, 0, 255}, 9, 9},   {{0, 9, 255}, 0.3, 0.5},
      {{0, 0, 9, 255}, 1, 5},   {{0, 0, 0, 0, 0, 0, 0, 0, 255}, 10, 20},
  };
  // The effective period is the larger of the one asked and the conversion time. {0, 0, 9, 255} at
  // 1 us has two inputs, so 2 * 2.5 = 5 us; at 9 us, three inputs need only 7.5 and the 9 stands.
  for (const auto& k : cas) {
    carte& c = nouvelle("e0=triangle(1000,8)");
    const std::size_t entrees =
        static_cast<std::size_t>(std::count(k.liste.begin(), k.liste.end(), 0));
    // The width counts the output entry, unlike `entrees`. Where a list has a 9 it comes last, so
    // the inputs are still at positions 0 to `entrees` - 1 of the frame.
    const std::size_t largeur = k.liste.size() - 1;
    int n;
    auto t = acquerir(4, k.periode, k.liste, n, std::vector<short>(4, 2048));
    ASSERT_EQ(n, 4) << k.periode;
    for (int f = 0; f < 4; ++f) {
      for (std::size_t j = 0; j < entrees; ++j) {
        // Within a frame the inputs are read one after the other, 2.5 us apart, so each repeat of
        // input 0 sees a later point of the ramp. The latest, 77.5 us, is well before the triangle
        // turns at 250 us.
        const double s = f * k.effective * 1e-6 + static_cast<double>(j) * 2.5e-6;
        EXPECT_NEAR(volts(t[static_cast<std::size_t>(f) * largeur + 1 + j], 10), 32000 * s,
                    10.0 / 2048)
            << k.periode << " " << f << " " << j;
      }
    }
    EXPECT_EQ(c.horloge_carte().maintenant(), std::llround(4 * k.effective * 10)) << k.periode;
  }
}

TEST_F(CartePci, CarteMuette) {
  nouvelle("muette_apres=5");
  int n;
  auto t = acquerir(4, 10, {0, 1, 255}, n);
  // Five values make only two whole frames of two inputs. The fifth value belongs to a frame that
  // is not counted, and its entry 5 keeps the preset.
  EXPECT_EQ(n, 2);
  EXPECT_NE(t[4], -7);
  EXPECT_EQ(t[5], -7);  // frames not delivered stay as they were
  acquerir(4, 10, {0, 1, 255}, n);
  EXPECT_EQ(n, 2);  // per acquisition
}

TEST_F(CartePci, TableDeSortieJoueeASaPeriode) {
  for (int repetition : {0, 1}) {
    carte& c = nouvelle("e0=s1");
    const unsigned char sortie[] = {9, 255};
    // Codes change every 10 us and the input is read every 5 us, so each code shows in two frames.
    // After three codes, at frame 6, the table either holds 4095 or starts again from 0.
    c.PreparerEmission(3, repetition, 10, sortie, 0);
    short codes[] = {0, 0, 2047, 4095};
    c.EmettreSorties(codes);
    codes[2] = 1;  // the card keeps its own copy
    int n;
    auto t = acquerir(10, 5, {0, 255}, n);
    ASSERT_EQ(n, 10);
    const int attendus[2][10] = {{0, 0, 2047, 2047, 4095, 4095, 4095, 4095, 4095, 4095},
                                 {0, 0, 2047, 2047, 4095, 4095, 0, 0, 2047, 2047}};
    for (int f = 0; f < 10; ++f) {
      const int code = attendus[repetition][f];
      EXPECT_EQ(t[static_cast<std::size_t>(f) + 1],
                simulation::code_entree(simulation::tension_sortie(code), 10))
          << repetition << " " << f;
    }
    // Writing the output stops the table.
    c.EcrireSA_Entier(1, 3000);
    EXPECT_EQ(c.tension_sortie1_maintenant(), simulation::tension_sortie(3000));
    // Codes outside 0..4095 are brought to the nearest end, -10 V or +10 V, rather than wrapped.
    c.EcrireSA_Entier(1, -1);
    EXPECT_EQ(c.tension_sortie1_maintenant(), -10);
    c.EcrireSA_Entier(1, 70000);
    EXPECT_EQ(c.tension_sortie1_maintenant(), 10);
    c.EcrireSA_Entier(2, 0);  // no second output
    EXPECT_EQ(c.tension_sortie1_maintenant(), 10);
  }
}

TEST_F(CartePci, EmissionsQueLaCarteNeJouePas) {
  carte& c = nouvelle();
  // A known level on the output first: if one of the refused tables were played, the 4000 would
  // show in the final voltage.
  c.EcrireSA_Entier(1, 1000);
  short codes[] = {0, 4000, 4000};
  c.EmettreSorties(codes);  // nothing prepared
  const unsigned char sans_sortie[] = {0, 255};
  const unsigned char sortie[] = {9, 255};
  c.PreparerEmission(2, 0, 10, sans_sortie, 0);
  c.EmettreSorties(codes);
  c.PreparerEmission(2, 0, NaN, sortie, 0);
  c.EmettreSorties(codes);
  c.PreparerEmission(0, 0, 10, sortie, 0);
  c.EmettreSorties(codes);
  c.PreparerEmission(2, 0, 10, sortie, 0);
  c.EmettreSorties(nullptr);
  EXPECT_EQ(c.tension_sortie1_maintenant(), simulation::tension_sortie(1000));
  // The number of codes logged follows the preparation, one more than the count because of the
  // skipped first entry: three for 2, one for 0. With nothing prepared or no table, none is
  // logged.
  EXPECT_EQ(nouvelles(),
            (lignes{"EcrireSA_Entier 1 1000", "EmettreSorties", "PreparerEmission 2 0 10 0,255 0",
                    "EmettreSorties 0 4000 4000", "PreparerEmission 2 0 nan 9,255 0",
                    "EmettreSorties 0 4000 4000", "PreparerEmission 0 0 10 9,255 0",
                    "EmettreSorties 0", "PreparerEmission 2 0 10 9,255 0", "EmettreSorties"}));
}

TEST_F(CartePci, RenvoyerSystemeRevientALEtatInitial) {
  carte& c = nouvelle("externe=jamais;e0=s1");
  // Every setting is moved away from its initial value before the reset, so that each check
  // afterwards proves a return.
  c.EcrireCalibreEA(0, 4);
  c.ProgrammerEtatSysteme(2, 1);
  c.ProgrammerDeclenchement(70, 0, 0);
  c.ProgrammerAccesRapide(1, 0, 1);
  c.EcrireSA_Entier(1, 4095);
  c.RenvoyerSysteme();
  EXPECT_EQ(c.pleine_echelle(0), 10);
  EXPECT_FALSE(c.differentiel());
  EXPECT_FALSE(c.acces_rapide(0));
  EXPECT_EQ(c.tension_sortie1_maintenant(), 0);
  int n;
  acquerir(2, 10, {0, 255}, n);
  EXPECT_EQ(n, 2);  // no trigger any more
}

TEST_F(CartePci, HorlogeVirtuelleEtLectureDirecte) {
  // Direct reading sees the signals at the card's time, which only the
  // acquisitions move in immediat mode.
  carte& c = nouvelle("e0=triangle(100,10)");
  EXPECT_EQ(c.LireEA_Entier(0, 1), 2048);
  int n;
  acquerir(10, 100, {0, 255}, n);
  // Ten frames of 100 us make 1 ms, or 10000 tics, and at 4000 V/s the input has then reached 4 V.
  EXPECT_EQ(c.horloge_carte().maintenant(), 10000);
  EXPECT_EQ(c.LireEA_Entier(0, 1), simulation::code_entree(4, 10));
}

TEST_F(CartePci, RythmeReelDureAutantQueLAcquisition) {
  nouvelle("e0=constante(0)", "reel");
  const auto debut = std::chrono::steady_clock::now();
  int n;
  acquerir(20, 1000, {0, 255}, n);
  EXPECT_EQ(n, 20);
  // Only a lower bound is held, 20 frames of 1 ms, since a loaded machine can always take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::milliseconds(20));
}

// A period is rounded to whole tics and refused if none is left: 0.5 us gives 5, while 0.04 us is
// 0.4 tic and rounds to 0. The longest case accepted here is 1e12 us.
TEST(PeriodesPci, EnTics) {
  simulation::tics t = -1;
  EXPECT_TRUE(simulation_pci::periode_en_tics(10, t));
  EXPECT_EQ(t, 100);
  EXPECT_TRUE(simulation_pci::periode_en_tics(0.5, t));
  EXPECT_EQ(t, 5);
  EXPECT_TRUE(simulation_pci::periode_en_tics(1e12, t));
  EXPECT_EQ(t, 10'000'000'000'000);
  for (double p : {0.0, 0.04, -1.0, NaN, infini, 1.5e12})
    EXPECT_FALSE(simulation_pci::periode_en_tics(p, t)) << p;
}

}  // namespace
