// The simulated SP5 unit through its nine entry points, loaded as SP5.dll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

#include "sans_retour.h"
#include "sp5_charge.h"

using essai::code_modele;
using essai::sp5;

namespace {

// Drives a simulated acquisition unit through its library and checks registers, transfers,
// conversion codes, triggering, outputs, direct reading, configuration and the call journal. A
// typical case builds an `sp5` from a configuration string, resets it, sets inputs, waveform and
// transfer size, then sets start bits in register 36 and reads codes back. Wiring an output to an
// input turns sample values into frame numbers, so timing can be checked by exact equality. With
// rythme=immediat the samples do not wait for the clock, while rythme=reel makes them due at their
// real period.
constexpr const char* immediat = "rythme=immediat";
// Full scale in volts, indexed by range code 0 to 7. Codes 4 to 6 are half of codes 0 to 2. Codes
// 3 and 7 hold 0, which is passed to code_modele as it is.
constexpr double pleines_echelles[8] = {10, 2, 0.2, 0, 5, 1, 0.1, 0};

// A ramp of output codes 0..n-1: looped back on a 10 V input, code k reads
// back as input code k (for k up to 2047), so each sample tells its frame.
std::vector<int> rampe(int n) {
  std::vector<int> r(static_cast<std::size_t>(n));
  std::iota(r.begin(), r.end(), 0);
  return r;
}

// Input 0 wired to output 1 playing `forme` over and over at the input
// period of 1 us, started by the same write as the conversion.
struct boucle {
  sp5 u;
  // Both periods must stay equal for a code to name its frame: input code 9 gives (9 + 1) x 0.1 us
  // and output code 4 gives (4 + 1) x 0.2 us, both 1 us. The 4000 frames go almost twice round the
  // default 2048-point ramp.
  explicit boucle(const std::string& config = "", std::vector<int> forme = rampe(2048))
      : u(std::string(immediat) + ";e0=s1;" + config) {
    u.Reset();
    u.entrees(0x01, {0}, 9, 4000);
    u.charger_sortie(1, forme, 4, true);
    u.TailleTransfertFifo(100);
    u.ViderFifo();
  }
  // Call it before demarrer. The threshold is cut to 12 bits over registers 30 and 31, the
  // pretrigger is a number of frames over registers 32 to 34, and the hysteresis is in codes and
  // must fit the single byte of register 35.
  void declencheur(unsigned char r29, int seuil, int pretrigger, int hysteresis) {
    u.EcrireRegistre(29, r29);
    u.champ(30, 2, static_cast<std::uint64_t>(seuil) & 0xFFF);
    u.champ(32, 3, static_cast<std::uint64_t>(pretrigger));
    u.EcrireRegistre(35, static_cast<unsigned char>(hysteresis));
  }
  // Bit 0 starts the conversion and bit 1 output 1. Setting them in one write gives both the same
  // time zero, so frame k meets point k.
  void demarrer() { u.bits_36(0x03); }
};

}  // namespace

TEST(Chargement, DlcloseDechargeLaBibliotheque) {
  { sp5 u("present=1"); }
  // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still resident. The other
  // tests depend on a null here, because the configuration is read at load time and each `sp5`
  // needs a fresh load.
  EXPECT_EQ(dlopen(essai::chemin_sp5().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "SP5.dll stays loaded after dlclose: a new configuration would not be read";
}

TEST(Registres, RelisentCeQuiEstEcritSaufLesResultatsDeLectureDirecte) {
  sp5 u(immediat);
  u.Reset();
  for (int r = 0; r < 256; ++r) {
    if (r == 36 || r == 69) continue;  // control registers: tested with their effect
    // The XOR gives every register a different value that is also not its own number, so a write
    // that lands on the wrong index shows up in the read loop.
    u.EcrireRegistre(static_cast<unsigned char>(r), static_cast<unsigned char>(r ^ 0xA5));
  }
  for (int r = 0; r < 256; ++r) {
    if (r == 36 || r == 69) continue;
    // Registers 83 to 98 hold the direct-reading results, so the value written to them is dropped
    // and they still read 0 after Reset.
    const int attendu = r >= 83 && r <= 98 ? 0 : (r ^ 0xA5);
    EXPECT_EQ(u.LireRegistre(static_cast<unsigned char>(r)), attendu) << "register " << r;
  }
  u.EcrireRegistre(36, 0xC8);  // bits 3, 6, 7 are stored and do nothing
  EXPECT_EQ(u.LireRegistre(36), 0xC8);
  u.Reset();
  for (int r = 0; r < 256; ++r)
    EXPECT_EQ(u.LireRegistre(static_cast<unsigned char>(r)), 0) << "register " << r;
}

TEST(Registres, ResetGardeLaMemoireDEchantillons) {
  sp5 u(std::string(immediat) + ";e0=s1");
  u.Reset();
  u.charger_sortie(1, {100, 200, 300}, 4, true);
  u.Reset();
  // Same counts again, no loading: the waveform is still in the memory.
  u.champ(13, 3, 3);
  u.champ(19, 5, 4);
  u.EcrireRegistre(76, 1);
  u.entrees(0x01, {0}, 9, 6);
  // Six frames over three points play the waveform twice, which also checks that the count and the
  // repetition were taken up again.
  u.TailleTransfertFifo(6);
  u.bits_36(0x03);
  EXPECT_EQ(u.codes(6), (std::vector<int>{100, 200, 300, 100, 200, 300}));
}

TEST(Fifo, TransfertsDeLaTailleCouranteEtReste) {
  // One acquisition: its total is frames times enabled channels, cut into transfers of the current
  // size, with a shorter last one for what is left. For example 250 words at size 100 give 100,
  // 100 and 50.
  struct cas {
    int taille;  // as passed to TailleTransfertFifo
    unsigned char voies;
    int trames;
    std::vector<int> blocs;
  };
  const cas table[] = {
      {100, 0x01, 250, {100, 100, 50}},
      {256, 0x01, 600, {256, 256, 88}},
      {300, 0x01, 300, {256, 44}},  // above 256: 256
      {0, 0x01, 3, {1, 1, 1}},      // below 1: 1
      {-7, 0x01, 2, {1, 1}},
      {99, 0x0B, 66, {99, 99}},  // three channels, 33 frames per transfer
      {100, 0x01, 0, {}},        // no point: nothing
      {100, 0x00, 50, {}},       // no channel: nothing
  };
  for (const cas& c : table) {
    sp5 u(immediat);
    u.Reset();
    u.entrees(c.voies, {0, 0, 0, 0}, 9, static_cast<std::uint64_t>(c.trames));
    u.TailleTransfertFifo(c.taille);
    // The size and the emptying come before the start bit, so the first read after the start
    // already uses this size and finds no older words.
    u.ViderFifo();
    unsigned short tampon[256];
    EXPECT_EQ(u.LireFifo(tampon), 0) << "nothing before the conversion starts";
    u.bits_36(0x01);
    std::vector<int> blocs;
    // The limit of 1048576 words is far above what any case produces, so the reading ends because
    // the unit has run out and `blocs` shows every transfer.
    u.lire(1u << 20, 5, &blocs);
    EXPECT_EQ(blocs, c.blocs) << "size " << c.taille << " frames " << c.trames;
    EXPECT_EQ(u.LireFifo(tampon), 0);
    // With nothing left to deliver, even a null buffer gives 0.
    EXPECT_EQ(u.LireFifo(nullptr), 0);
  }
}

TEST(Fifo, ArretParLeBit0EtNouveauDepart) {
  sp5 u(immediat);
  u.Reset();
  u.entrees(0x01, {0}, 9, 1000);
  u.TailleTransfertFifo(100);
  u.bits_36(0x01);
  EXPECT_EQ(u.lire(200).size(), 200u);
  // The second argument of bits_36 clears bits. 800 of the 1000 frames are still unread here, and
  // the stop ends their delivery.
  u.bits_36(0, 0x01);
  unsigned short tampon[256];
  EXPECT_EQ(u.LireFifo(tampon), 0) << "stopped: nothing more";
  u.bits_36(0x01);
  // Asking for 5000 words and getting 1000 shows that the restart begins a full acquisition again
  // and does not resume the 800 frames left from the first one.
  EXPECT_EQ(u.lire(5000, 5).size(), 1000u) << "a new start is a new acquisition";
  u.bits_36(0, 0x01);
  u.bits_36(0x01);
  u.Reset();
  EXPECT_EQ(u.LireFifo(tampon), 0) << "Reset stops the conversion";
  EXPECT_EQ(u.LireRegistre(36), 0);
}

TEST(Fifo, ReelArretGardeCeQuiEtaitConverti) {
  sp5 u("rythme=reel");
  u.Reset();
  // Code 99999999 gives 100000000 x 0.1 us = 10 s. Frame 0 holds two words, one per channel, so
  // the first read finds 2 words against a transfer size of 100 and returns nothing.
  u.entrees(0x03, {0, 0}, 99999999, 100);  // 10 s per frame: only frame 0 is due
  u.TailleTransfertFifo(100);
  u.bits_36(0x01);
  unsigned short tampon[256];
  EXPECT_EQ(u.LireFifo(tampon), 0) << "a transfer of 100 words is not complete yet";
  u.bits_36(0, 0x01);
  // Stopping makes the incomplete transfer final, so the size no longer holds the two words back.
  EXPECT_EQ(u.LireFifo(tampon), 2) << "after the stop the converted frame comes out";
  EXPECT_EQ(u.LireFifo(tampon), 0);
}

TEST(Fifo, ReelLesTramesArriventALaPeriode) {
  sp5 u("rythme=reel;e0=constante(2.5)");
  u.Reset();
  u.entrees(0x01, {0}, 99999999, 100);  // one frame every 10 s
  u.TailleTransfertFifo(1);
  u.bits_36(0x01);
  unsigned short tampon[256];
  EXPECT_EQ(u.LireFifo(tampon), 1) << "frame 0 is converted at the start";
  // The 12-bit code sits in the upper bits of the 16-bit word, hence the shift by 4.
  EXPECT_EQ(tampon[0] >> 4, code_modele(2.5, 10));
  EXPECT_EQ(u.LireFifo(tampon), 0) << "frame 1 is 10 s away";
}

TEST(Conversion, ChaqueSignalSurChaqueCalibre) {
  // Period 7 us, so that no sample falls on a square wave's edge.
  const std::vector<std::pair<std::string, std::function<double(double)>>> signaux = {
      {"constante(0.73)", [](double) { return 0.73; }},
      {"constante(-12)", [](double) { return -12.0; }},
      {"sinus(50,5)", [](double t) { return 5 * std::sin(2 * M_PI * 50 * t); }},
      {"sinus(3000,0.15)", [](double t) { return 0.15 * std::sin(2 * M_PI * 3000 * t); }},
      {"carre(20,1.5)",
       [](double t) {
         double p = 20 * t - std::floor(20 * t);
         return p < 0.5 ? 1.5 : -1.5;
       }},
      {"triangle(100,8)",
       [](double t) {
         double p = 100 * t - std::floor(100 * t);
         // The first quarter climbs 32 x 0.25 = 8 V, the middle half falls from 8 to -8 V, and the
         // last quarter returns to 0. The three pieces meet at p = 0.25 and 0.75, so the model has
         // no jump there.
         return p < 0.25 ? 32 * p : p < 0.75 ? 8 * (2 - 4 * p) : 8 * (4 * p - 4);
       }},
  };
  const int trames = 3000;
  for (const auto& [texte, v] : signaux) {
    for (int calibre = 0; calibre < 8; ++calibre) {
      sp5 u(std::string(immediat) + ";e2=" + texte);
      u.Reset();
      std::vector<int> calibres(8, 0);
      calibres[2] = calibre;
      // Mask 0x04 enables channel 2 alone, and its range goes in slot 2 of the vector. Period code
      // 69 is 70 x 0.1 us = 7 us, the step used in v(g * 7e-6) below.
      u.entrees(0x04, calibres, 69, trames);
      u.TailleTransfertFifo(100);
      u.bits_36(0x01);
      const std::vector<int> c = u.codes(trames);
      ASSERT_EQ(c.size(), static_cast<std::size_t>(trames));
      // Keeps the largest gap over the whole signal, so one bad sample among 3000 is enough to
      // fail. One code of difference is accepted.
      int ecart = 0;
      for (int g = 0; g < trames; ++g)
        ecart = std::max(ecart, std::abs(c[static_cast<std::size_t>(g)] -
                                         code_modele(v(g * 7e-6), pleines_echelles[calibre])));
      EXPECT_LE(ecart, 1) << texte << " on range code " << calibre;
    }
  }
}

TEST(Conversion, VoiesEnOrdreCroissantTrameParTrame) {
  sp5 u(
      std::string(immediat) +
      ";e0=constante(-1);e1=constante(1);e2=constante(2);e3=constante(3);e5=constante(-5);e7=constante(7)");
  u.Reset();
  // Range code 4 on channels 2 and 3 is 5 V, the others use 10 V, so a range applied to the wrong
  // channel changes the codes. Channel 0 has a signal but is not enabled, so its -1 V must not
  // appear.
  u.entrees(0xAE, {0, 0, 4, 4, 0, 0, 0, 0}, 9, 2);  // channels 1, 2, 3, 5, 7
  u.TailleTransfertFifo(10);
  u.bits_36(0x01);
  const std::vector<int> attendu1 = {code_modele(1, 10), code_modele(2, 5), code_modele(3, 5),
                                     code_modele(-5, 10), code_modele(7, 10)};
  std::vector<int> attendu = attendu1;
  attendu.insert(attendu.end(), attendu1.begin(), attendu1.end());
  EXPECT_EQ(u.codes(10), attendu);
}

TEST(Conversion, PairesDifferentielles) {
  // Bit k of `differentiel` pairs input k with input k + 4, and the value stored for k is e_k
  // minus e_(k+4). The partner then gives no word of its own, even when it is enabled.
  struct cas {
    unsigned char voies, differentiel;
    std::vector<int> attendu;  // one frame
  };
  // e_k = k + 0.5 volts on the 10 V range.
  const auto c = [](double v) { return code_modele(v, 10); };
  const cas table[] = {
      {0x11, 0x01, {c(0.5 - 4.5)}},  // 0 - 4, channel 4 not on its own
      {0x11, 0x00, {c(0.5), c(4.5)}},
      {0x22, 0x01, {c(1.5), c(5.5)}},  // pair 0 differential does not touch pair 1
      {0xFF, 0x0F, {c(-4), c(-4), c(-4), c(-4)}},
      {0x20, 0x02, {}},              // 5 alone, its partner 1 differential: nothing
      {0x02, 0x02, {c(1.5 - 5.5)}},  // 1 reads 1 - 5 even when 5 is not enabled
  };
  for (const cas& k : table) {
    std::string config = immediat;
    for (int i = 0; i < 8; ++i)
      config += ";e" + std::to_string(i) + "=constante(" + std::to_string(i + 0.5) + ")";
    sp5 u(config);
    u.Reset();
    u.entrees(k.voies, std::vector<int>(8, 0), 9, 1, k.differentiel);
    u.TailleTransfertFifo(8);
    u.bits_36(0x01);
    // Eight codes are requested although a frame holds at most eight and often fewer. A channel
    // that should have stayed silent would therefore make the result too long.
    EXPECT_EQ(u.codes(8, 5), k.attendu) << int(k.voies) << " / " << int(k.differentiel);
  }
}

TEST(Declenchement, SansDeclenchementLaTrame0EstLaPremiere) {
  boucle b;
  b.declencheur(0, 0, 50, 0);  // a pretrigger without a trigger means nothing
  b.demarrer();
  const auto c = b.u.codes(300);
  ASSERT_EQ(c.size(), 300u);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[299], 299);
}

TEST(Declenchement, ModesPretriggerEtHysteresis) {
  // Bits of register 29.
  const unsigned char ext = 1, interne = 2, montant = 4, souple = 8;
  // The watched channel's number goes above the four mode bits of register 29: channel 3 gives
  // 0x30.
  const auto voie = [](int c) { return static_cast<unsigned char>(c << 4); };
  // Starts above the threshold 1000, comes under it by 5, over, under by 20, then over.
  std::vector<int> hesite;
  // Each level lasts 10 frames of 1 us and the waveform repeats, so its lowest code stays 980
  // however long the unit waits.
  for (int v : {1010, 995, 1005, 980, 1020, 1500}) hesite.insert(hesite.end(), 10, v);
  struct cas {
    const char* nom;
    std::string config;
    std::vector<int> forme;
    unsigned char r29;
    int seuil, pretrigger, hysteresis;
    int premier;  // code of the first stored sample, -1: nothing comes
  };
  // The first code read is the trigger frame minus the pretrigger. An external signal after 0.0001
  // s fires at frame 100, so 30 pretrigger frames give 70. With hysteresis 10 the signal must
  // first fall to about 990: 995 does not arm it, 980 does, and it fires at 1020, frame 40; 15
  // frames earlier is frame 25, whose code is 1005. Hysteresis 25 needs about 975, which never
  // comes.
  const cas table[] = {
      {"externe", "externe=apres(0.0001)", rampe(2048), ext, 0, 0, 0, 100},
      {"externe pretrigger", "externe=apres(0.0001)", rampe(2048), ext, 0, 30, 0, 70},
      {"externe pretrigger long souple", "externe=apres(0.0001)", rampe(2048), ext | souple, 0, 150,
       0, 0},
      {"externe pretrigger long strict", "externe=apres(0.0001)", rampe(2048), ext, 0, 150, 0, 0},
      {"externe jamais", "externe=jamais", rampe(2048), ext, 0, 0, 0, -1},
      {"externe par defaut a 0", "", rampe(2048), ext, 0, 0, 0, 0},
      {"externe prime sur interne", "externe=apres(0.00002)", rampe(2048), ext | interne | montant,
       1500, 0, 0, 20},
      {"montant", "", rampe(2048), interne | montant | voie(0), 1000, 0, 0, 1000},
      {"montant pretrigger", "", rampe(2048), interne | montant | voie(0), 1000, 30, 0, 970},
      {"descendant", "",
       [] {
         auto r = rampe(2048);
         std::reverse(r.begin(), r.end());
         return r;
       }(),
       interne | voie(0), 1000, 0, 0, 1000},
      {"montant au-dessus au depart", "", hesite, interne | montant | voie(0), 1000, 0, 0, 1005},
      {"hysteresis 10", "", hesite, interne | montant | voie(0), 1000, 0, 10, 1020},
      {"hysteresis 25", "", hesite, interne | montant | voie(0), 1000, 0, 25, -1},
      {"hysteresis pretrigger", "", hesite, interne | montant | voie(0), 1000, 15, 10, 1005},
      // Crossing at frame 100, before 200 frames exist: soft keeps what there is,
      // strict waits for 200 frames and so for the next crossing, at 2148.
      {"pretrigger souple", "", rampe(2048), interne | montant | souple | voie(0), 100, 200, 0, 0},
      {"pretrigger strict", "", rampe(2048), interne | montant | voie(0), 100, 200, 0, 1948},
      {"voie sans signal variable", "e3=constante(1)", rampe(2048), interne | montant | voie(3),
       1000, 0, 0, -1},
  };
  for (const cas& k : table) {
    boucle b(k.config, k.forme);
    b.declencheur(k.r29, k.seuil, k.pretrigger, k.hysteresis);
    b.demarrer();
    const auto c = b.u.codes(100, 3);
    if (k.premier < 0) {
      // An empty result is the expected one here: without a trigger no sample is delivered,
      // although the conversion bit is set.
      EXPECT_TRUE(c.empty()) << k.nom;
      continue;
    }
    ASSERT_EQ(c.size(), 100u) << k.nom;
    EXPECT_EQ(c[0], k.premier) << k.nom;
  }
}

TEST(Declenchement, SurUnSinusLeFrontMontantPasseParLeSeuil) {
  sp5 u(std::string(immediat) + ";e1=sinus(50,5)");
  u.Reset();
  u.entrees(0x02, {0, 0}, 99, 100);  // 10 us
  // Internal trigger, rising edge, watching channel 1. The trigger channel is chosen here, apart
  // from the mask of converted channels.
  u.EcrireRegistre(29, 2 | 4 | (1 << 4));
  // Code 2048 is 0 V, so 2.5 V on 10 V is 2048 + 2048 x 2.5 / 10 = 2560.
  u.champ(30, 2, 2560);  // +2.5 V on the 10 V range
  u.champ(32, 3, 1);
  u.TailleTransfertFifo(100);
  u.bits_36(0x01);
  const auto c = u.codes(100);
  ASSERT_EQ(c.size(), 100u);
  EXPECT_LT(c[0], 2560);
  EXPECT_GE(c[1], 2560) << "the crossing is the frame after the one pretrigger frame";
  // The sine rises through 2.5 V at about 1360 V/s, or 13.6 mV per 10 us frame. One code is about
  // 4.9 mV, so neighbouring frames differ by two to three codes and the strict comparison holds.
  EXPECT_GT(c[2], c[1]);
  EXPECT_GE(c[1] - c[0], 1);
}

TEST(Sorties, BoucleSurLaBaseDeTempsDesEntrees) {
  struct cas {
    const char* nom;
    int sortie;
    std::vector<int> forme;
    std::uint64_t code_periode;  // output period (code + 1) x 0.2 us; input 1 us
    bool repetition;
    int direct;                // direct code of the output
    std::vector<int> attendu;  // input codes of the first frames
  };
  // Code 9 gives a 2 us output period, so each point is held for two input frames. When a waveform
  // has played once, or has no points, the output falls back to its direct code.
  const cas table[] = {
      {"sortie 1 repetee", 1, {10, 20, 30}, 4, true, 0, {10, 20, 30, 10, 20, 30, 10}},
      {"sortie 2 repetee", 2, {40, 50}, 4, true, 0, {40, 50, 40, 50, 40}},
      {"une fois puis valeur directe", 1, {10, 20, 30}, 4, false, 1234, {10, 20, 30, 1234, 1234}},
      {"periode double", 2, {7, 8}, 9, true, 0, {7, 7, 8, 8, 7, 7}},
      {"aucun point: valeur directe", 1, {}, 4, true, 555, {555, 555}},
  };
  for (const cas& k : table) {
    sp5 u(std::string(immediat) + ";e0=s" + std::to_string(k.sortie));
    u.Reset();
    u.charger_sortie(k.sortie, k.forme, k.code_periode, k.repetition);
    // The direct codes sit in registers 100 and 101 for output 1, and 102 and 103 for output 2.
    u.champ(k.sortie == 1 ? 100 : 102, 2, static_cast<std::uint64_t>(k.direct));
    u.entrees(0x01, {0}, 9, k.attendu.size());
    u.TailleTransfertFifo(static_cast<int>(k.attendu.size()));
    // Output 1 starts with bit 1 and output 2 with bit 2, each together with the conversion bit so
    // that point 0 meets frame 0.
    u.bits_36(k.sortie == 1 ? 0x03 : 0x05);
    EXPECT_EQ(u.codes(k.attendu.size()), k.attendu) << k.nom;
  }
}

TEST(Sorties, LesDeuxSortiesEnsembleEtArretEnCours) {
  sp5 u(std::string(immediat) + ";e0=s1;e1=s2");
  u.Reset();
  u.charger_sortie(1, {100, 101}, 4, true);
  u.charger_sortie(2, {200, 201, 202}, 4, true);
  u.champ(102, 2, 900);
  u.entrees(0x03, {0, 0}, 9, 8);
  // Four words are two frames of two channels. Reading exactly one transfer leaves the unit at
  // frame 1, so the stop below takes effect from frame 2.
  u.TailleTransfertFifo(4);
  u.bits_36(0x07);
  EXPECT_EQ(u.codes(4), (std::vector<int>{100, 200, 101, 201}));
  u.bits_36(0, 0x04);  // output 2 stops after frame 1
  // Output 1 goes on undisturbed, while output 2 gives its direct code 900 at once and does not
  // hold its last point.
  EXPECT_EQ(u.codes(4), (std::vector<int>{100, 900, 101, 900}));
}

TEST(Sorties, DemarreeAvantLaConversionElleGardeSonTemps) {
  sp5 u(std::string(immediat) + ";e0=s1");
  u.Reset();
  u.charger_sortie(1, rampe(2048), 4, true);
  u.entrees(0x01, {0}, 9, 100);
  u.TailleTransfertFifo(100);
  u.bits_36(0x03);
  ASSERT_EQ(u.codes(100).back(), 99);
  u.bits_36(0, 0x01);
  u.bits_36(0x01);  // the output plays on; the new conversion starts at the unit's present time
  const auto c = u.codes(100);
  ASSERT_EQ(c.size(), 100u);
  // Present time is that of the last frame read, 99 us, and not one period later. The new frame 0
  // therefore meets point 99 again, and frame 99 meets point 99 + 99 = 198.
  EXPECT_EQ(c[0], 99);
  EXPECT_EQ(c[99], 198);
}

TEST(Sorties, FenetreDeChargement) {
  sp5 u(std::string(immediat) + ";e0=s1");
  u.Reset();
  unsigned short mots[4] = {11, 22, 33, 44};
  // Registers 70 to 72 hold the first address of the window and 73 to 75 the last one, included: 0
  // and 1 make two words.
  u.champ(70, 3, 0);
  u.champ(73, 3, 1);      // a window of two words
  u.EcrireFifo(mots, 4);  // register 69 at 0: nowhere to go
  u.EcrireRegistre(69, 1);
  // The write position carries on from one EcrireFifo to the next while register 69 stays at 1, so
  // 33 takes address 0 and 11 address 1.
  u.EcrireFifo(mots + 2, 1);
  u.EcrireFifo(mots, 4);  // 11 fills the second word; the rest is past the end
  u.EcrireRegistre(69, 0);
  u.champ(13, 3, 3);
  u.champ(19, 5, 4);
  u.EcrireRegistre(76, 1);
  u.entrees(0x01, {0}, 9, 3);
  u.TailleTransfertFifo(3);
  u.bits_36(0x03);
  // The third point is address 2, just past the window. Its 0 shows that the surplus word 22 was
  // dropped and did not spill over.
  EXPECT_EQ(u.codes(3), (std::vector<int>{33, 11, 0}));
}

TEST(Sorties, LesEntreesEcrasentUneFormeQuiLesChevauche) {
  // Output 2's 10 points at the top of the memory; the inputs go from the
  // address in registers 13 to 15 upwards and run over them.
  sp5 u(std::string(immediat) + ";e0=constante(0);e1=s2");
  u.Reset();
  u.charger_sortie(2, std::vector<int>(10, 1000), 4, true);
  // This replaces output 1's number of points, which is also where the inputs start. The memory
  // has 262144 words, so output 2's 10 points lie at 262134 to 262143 and the last four are
  // overwritten before the address wraps to 0.
  u.champ(13, 3, 262140);
  u.entrees(0x01, {0}, 9, 6);
  u.TailleTransfertFifo(6);
  u.bits_36(0x01);
  ASSERT_EQ(u.lire(6).size(), 6u);  // 262140..262143, then 0 and 1
  u.bits_36(0, 0x01);
  u.entrees(0x02, {0, 0}, 9, 10);
  u.TailleTransfertFifo(10);
  u.bits_36(0x05);
  // Input 0 at 0 V is stored as 2048 << 4 = 32768. Its low 12 bits are 0, so each overwritten
  // point plays code 0.
  const int ecrase = (2048 << 4) & 0xFFF;  // an output plays the low 12 bits of a word
  EXPECT_EQ(u.codes(10),
            (std::vector<int>{1000, 1000, 1000, 1000, 1000, 1000, ecrase, ecrase, ecrase, ecrase}));
}

TEST(LectureDirecte, RemplitLesRegistres83A98) {
  std::string config = immediat;
  for (int i = 0; i < 8; ++i)
    config += ";e" + std::to_string(i) + "=constante(" + std::to_string(i - 3.5) + ")";
  sp5 u(config);
  u.Reset();
  // No channel is enabled and no frame is asked for: direct reading covers all eight inputs
  // regardless, but it does follow the ranges and the differential bits.
  u.entrees(0, {0, 4, 0, 5, 0, 0, 6, 0}, 0, 0, 0x04);  // channel 2 differential: 2 - 6
  // Bit 4 selects direct reading and must be set before bit 0, since bit 0 would otherwise start
  // an ordinary acquisition.
  u.bits_36(0x10);
  u.bits_36(0x01);
  for (int c = 0; c < 8; ++c) {
    const double v = c == 2 ? (c - 3.5) - (6 - 3.5) : c - 3.5;
    const int calibre = std::vector<int>{0, 4, 0, 5, 0, 0, 6, 0}[static_cast<std::size_t>(c)];
    // Two registers per channel, low byte first: channel 7 is in 97 and 98. The code is in the
    // upper 12 bits, as in a transferred word.
    const int mot = u.LireRegistre(static_cast<unsigned char>(83 + 2 * c)) |
                    u.LireRegistre(static_cast<unsigned char>(84 + 2 * c)) << 8;
    EXPECT_EQ(mot, code_modele(v, pleines_echelles[calibre]) << 4) << "channel " << c;
  }
  unsigned short tampon[256];
  EXPECT_EQ(u.LireFifo(tampon), 0) << "a direct reading starts no acquisition";
}

TEST(LectureDirecte, VerrouFigeLesValeurs) {
  for (const bool verrou : {false, true}) {
    sp5 u(std::string(immediat) + ";e0=s1");
    u.Reset();
    u.champ(100, 2, 1000);
    // Bit 5 is the latch. Output 1 is never started, so its direct code acts as an adjustable
    // voltage on input 0.
    u.bits_36(static_cast<unsigned char>(0x10 | (verrou ? 0x20 : 0)));
    u.bits_36(0x01);
    u.champ(100, 2, 1500);  // the input moves after the conversion bit was set
    const int mot = u.LireRegistre(83) | u.LireRegistre(84) << 8;
    // With the latch the value is taken when bit 0 is set. Without it the registers follow the
    // input for as long as bit 0 stays set.
    EXPECT_EQ(mot >> 4, verrou ? 1000 : 1500) << "latch " << verrou;
    u.bits_36(0, 0x01);
    u.champ(100, 2, 2000);  // bit 0 cleared: the registers hold
    EXPECT_EQ((u.LireRegistre(83) | u.LireRegistre(84) << 8) >> 4, verrou ? 1000 : 1500);
    u.bits_36(0x01);
    EXPECT_EQ((u.LireRegistre(83) | u.LireRegistre(84) << 8) >> 4, 2000);
  }
}

TEST(Configuration, Present) {
  for (const auto& [texte, attendu] : std::vector<std::pair<std::string, int>>{
           {"", 1}, {"present=1", 1}, {"present=0", 0}, {"present=2", 1}}) {
    sp5 u(texte);
    EXPECT_EQ(u.Present(), attendu) << texte;
  }
}

TEST(Configuration, EntreesParDefautEtChaqueCleEk) {
  // Defaults: e3 constante(1.5), e5 constante(-4); the others vary. Each eK then
  // replaces its own input only.
  const auto premier = [](sp5& u, int k) {
    u.Reset();
    u.entrees(static_cast<unsigned char>(1 << k), std::vector<int>(8, 0), 9, 1);
    u.TailleTransfertFifo(1);
    u.bits_36(0x01);
    auto c = u.codes(1);
    return c.empty() ? -1 : c[0];
  };
  {
    sp5 u(immediat);
    EXPECT_EQ(premier(u, 3), code_modele(1.5, 10));
    EXPECT_EQ(premier(u, 5), code_modele(-4, 10));
    EXPECT_EQ(premier(u, 1), code_modele(2, 10)) << "e1 carre(20,2) starts high";
    EXPECT_EQ(premier(u, 0), 2048) << "e0 sinus starts at 0";
  }
  for (int k = 0; k < 8; ++k) {
    sp5 u(std::string(immediat) + ";e" + std::to_string(k) + "=constante(" + std::to_string(k - 4) +
          ".25)");
    // The text is built as k - 4 followed by ".25", so the fraction takes the sign: k = 1 gives
    // "-3.25", which is -3 - 0.25, while k = 4 gives "0.25".
    EXPECT_EQ(premier(u, k), code_modele(k - 4 + (k - 4 < 0 ? -0.25 : 0.25), 10)) << "e" << k;
    if (k != 3) {
      EXPECT_EQ(premier(u, 3), code_modele(1.5, 10));
    }
  }
}

TEST(Configuration, MuetteApres) {
  sp5 u(std::string(immediat) + ";muette_apres=250");
  for (int tour = 0; tour < 2; ++tour) {  // the limit holds per acquisition
    u.Reset();
    u.entrees(0x01, {0}, 9, 1000);
    u.TailleTransfertFifo(100);
    u.bits_36(0x01);
    std::vector<int> blocs;
    u.lire(1000, 20, &blocs);
    // The limit of 250 cuts a 1000-frame acquisition: two full transfers and the 50 words left,
    // then silence.
    EXPECT_EQ(blocs, (std::vector<int>{100, 100, 50}));
  }
}

TEST(Configuration, CleInconnueEtValeurIncorrecteSurLErreurStandard) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  const int sauve = dup(2);
  // Descriptor 2 itself is redirected, because the library's messages do not have to pass through
  // this program's own stream object. `sauve` keeps the real one for the restoration below.
  dup2(fileno(capture), 2);
  {
    sp5 u("present=0;couleur=bleu;e3=sinus(-1,2);rythme=lent");
    EXPECT_EQ(u.Present(), 0) << "the good item is still read";
    u.Reset();
    // Channel 3 is read because its setting is one of the rejected ones. It must still deliver a
    // frame with its default signal.
    u.entrees(0x08, std::vector<int>(8, 0), 99999999, 2);
    u.TailleTransfertFifo(1);
    u.bits_36(0x01);
    unsigned short tampon[256];
    EXPECT_EQ(u.LireFifo(tampon), 1);
    EXPECT_EQ(u.LireFifo(tampon), 0) << "rythme kept its default, reel: frame 1 is 10 s away";
  }
  std::fflush(stderr);
  // Standard error is restored before any ASSERT, since an ASSERT leaves the test at once and
  // would keep later messages going to the temporary file.
  dup2(sauve, 2);
  close(sauve);
  // The duplicated descriptor shares its file position with `capture`, so after the writes the
  // position is at the end and must go back to the start.
  std::rewind(capture);
  std::string texte;
  char ligne[512];
  std::vector<std::string> lignes;
  while (std::fgets(ligne, sizeof ligne, capture)) lignes.emplace_back(ligne);
  std::fclose(capture);
  // One line per rejected item, in the order of the configuration string. The valid present=0
  // gives none.
  ASSERT_EQ(lignes.size(), 3u);
  EXPECT_NE(lignes[0].find("SP5_SIMULATION"), std::string::npos);
  EXPECT_NE(lignes[0].find("couleur"), std::string::npos);
  EXPECT_NE(lignes[1].find("e3"), std::string::npos);
  EXPECT_NE(lignes[2].find("rythme"), std::string::npos);
}

// What the library writes on standard error while it is loaded with
// SP5_SIMULATION as given (null: unset), then unloaded.
std::string erreurs_au_chargement(const char* reglages) {
  if (reglages)
    setenv("SP5_SIMULATION", reglages, 1);
  else
    unsetenv("SP5_SIMULATION");
  // The variable is set before the load because the library reads it at that moment. Failures come
  // back as text, so they cannot pass for an empty, silent load.
  std::FILE* capture = std::tmpfile();
  if (!capture) return "tmpfile";
  std::fflush(stderr);
  const int sauve = dup(2);
  dup2(fileno(capture), 2);
  void* poignee = dlopen(essai::chemin_sp5().c_str(), RTLD_NOW | RTLD_LOCAL);
  // Unloading happens while standard error is still redirected, so anything written at that point
  // is captured too.
  if (poignee) dlclose(poignee);
  std::fflush(stderr);
  dup2(sauve, 2);
  close(sauve);
  unsetenv("SP5_SIMULATION");
  std::string texte = poignee ? "" : "dlopen a echoue";
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) texte += static_cast<char>(c);
  std::fclose(capture);
  return texte;
}

// A copy of SP5.dll put in the vendor library's place, on a machine that
// never heard of SP5_SIMULATION, must not pass its volts off as measured.
TEST(Configuration, SansSaVariableLaBibliothequeDitUneFoisQuElleSimule) {
  const std::string annonce =
      "SP5.dll : unite simulee, aucune mesure reelle (SP5_SIMULATION non definie)\n";
  EXPECT_EQ(erreurs_au_chargement(nullptr), annonce);
  EXPECT_EQ(erreurs_au_chargement(nullptr), annonce) << "said again at the next load";
  EXPECT_EQ(erreurs_au_chargement(immediat), "");
  EXPECT_EQ(erreurs_au_chargement(""), "") << "set, even empty, is the test's own choice";
}

TEST(Journal, UneLigneParAppelAuFormatExact) {
  std::string chemin = testing::TempDir() + "journal_sp5_XXXXXX";
  // mkstemp replaces the six X in place, so `modele` then points to the final name inside
  // `chemin`, which must not be modified while the pointer is in use.
  char* modele = chemin.data();
  const int fd = mkstemp(modele);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "avant\n", 6), 6);  // the journal appends
  close(fd);
  {
    // The inner block destroys the unit before the journal is read, so the expected text covers
    // the whole life of the library.
    sp5 u(std::string(immediat) + ";journal=" + modele);
    unsigned short tampon[256] = {0, 2047, 4095};
    u.Present();
    u.Reset();
    u.LireRegistre(36);
    u.EcrireRegistre(29, 0);
    u.EcrireRegistre(0, 1);
    // Register 0 at 1 enables channel 0 and register 9 at 150 asks for 150 frames, which size 100
    // splits into the 100 and 50 seen in the journal.
    u.EcrireRegistre(9, 150);
    u.TailleTransfertFifo(100);
    u.ViderFifo();
    u.EcrireRegistre(36, 1);
    u.LireFifo(tampon);
    u.LireFifo(tampon);
    u.LireFifo(tampon);  // nothing left: no line
    u.EcrireFifo(tampon, 0);
    // The earlier reads have overwritten the buffer, so the three words must be set again to be
    // journaled as known values.
    tampon[0] = 0, tampon[1] = 2047, tampon[2] = 4095;
    u.EcrireFifo(tampon, 3);
    u.RecupereCalibration();
    u.LireRegistre(36);
  }
  std::ifstream f(modele);
  std::stringstream contenu;
  contenu << f.rdbuf();
  std::remove(modele);
  EXPECT_EQ(contenu.str(),
            "avant\n"
            "Present -> 1\n"
            "Reset\n"
            "LireRegistre 36 -> 0\n"
            "EcrireRegistre 29 0\n"
            "EcrireRegistre 0 1\n"
            "EcrireRegistre 9 150\n"
            "TailleTransfertFifo 100\n"
            "ViderFifo\n"
            "EcrireRegistre 36 1\n"
            "LireFifo -> 100\n"
            "LireFifo -> 50\n"
            "EcrireFifo 0\n"
            "EcrireFifo 3 0 2047 4095\n"
            "RecupereCalibration\n"
            "LireRegistre 36 -> 1\n");
}

// A write to a register the unit does not have, or to a read-only one, is
// journaled as the guest's error just before the call's own line; the
// registers at each edge of the map write nothing more.
TEST(Journal, UneEcritureHorsDeLaCarteEstUneErreurDeLInvite) {
  // The rows take both sides of each boundary: 36/37, 68/69, 76/77, 82/83, 98/99 and 103/104. A
  // range that is off by one therefore changes at least one expected line.
  struct cas {
    unsigned char registre;
    const char* faute;  // nullptr: a register the unit has
  };
  const cas tous[] = {
      {0, nullptr},
      {36, nullptr},
      {37, "registre inexistant"},
      {68, "registre inexistant"},
      {69, nullptr},
      {76, nullptr},
      {77, "registre inexistant"},
      {82, "registre inexistant"},
      {83, "registre en lecture seule"},
      {98, "registre en lecture seule"},
      {99, "registre inexistant"},
      {100, nullptr},
      {103, nullptr},
      {104, "registre inexistant"},
      {200, "registre inexistant"},
      {255, "registre inexistant"},
  };
  std::string chemin = testing::TempDir() + "journal_sp5_XXXXXX";
  const int fd = mkstemp(chemin.data());
  ASSERT_GE(fd, 0);
  close(fd);
  std::string attendu;
  {
    sp5 u(std::string(immediat) + ";journal=" + chemin);
    for (const cas& c : tous) {
      // Writing 0 lets registers 36 and 69 be included without starting a conversion or opening
      // the loading window.
      u.EcrireRegistre(c.registre, 0);
      const std::string appel = "EcrireRegistre " + std::to_string(c.registre) + " 0";
      if (c.faute) attendu += "Erreur_invite " + appel + " : " + c.faute + "\n";
      attendu += appel + "\n";
    }
    // Refused, not only journaled: a direct-reading result stays the unit's.
    u.EcrireRegistre(83, 7);
    // Only the read-only registers refuse the value. Writes to numbers outside the map are
    // journaled as errors, yet the register test above reads them back as written.
    EXPECT_EQ(u.LireRegistre(83), 0);
    attendu +=
        "Erreur_invite EcrireRegistre 83 7 : registre en lecture seule\nEcrireRegistre 83 7\n"
        "LireRegistre 83 -> 0\n";
  }
  std::ifstream f(chemin);
  std::stringstream contenu;
  contenu << f.rdbuf();
  std::remove(chemin.c_str());
  EXPECT_EQ(contenu.str(), attendu);
}

// sans_retour: the named entry point journals `Sans_retour NAME` and never
// returns, while the calls before it answered. Run in a child process, which
// is killed once it is seen stuck.
TEST(SansRetour, LePointNommeNeRendPasLaMain) {
  for (const char* point : {"LireFifo", "LireRegistre"}) {
    const essai::appel_sans_retour r =
        essai::sans_retour_dans_un_enfant("sans_retour_sp5", [point](const std::string& journal) {
          sp5 u(std::string(immediat) + ";journal=" + journal + ";sans_retour=" + point);
          u.Present();
          essai::sp5::mot tampon[256];
          if (std::string(point) == "LireFifo")
            u.LireFifo(tampon);
          else
            u.LireRegistre(36);
        });
    EXPECT_FALSE(r.rendu) << point << " returned";
    EXPECT_EQ(r.journal, std::string("Present -> 1\nSans_retour ") + point + "\n");
  }
}
