// The SP5 driver end to end, through the console and the driver program:
// replies of every kind, and a background acquisition followed with
// CanPaquet to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "matrice_lue.h"
#include "session_console.h"
#include "temps_exacts.h"

namespace {

using matrice_lue::lire_matrice;
using matrice_lue::matrice;

// The simulated unit is chosen entirely by the SP5_SIMULATION entry, a list of key=value items
// separated by semicolons, so each test describes its own pace and input signals there.
session_console::options options(const std::string& simulation) {
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=" + simulation};
  o.delai_s = 120;
  return o;
}

}  // namespace

// All the lines run in one session, so their order matters: a reply depends on the state left by
// earlier lines. The refused period of 1.5, for example, leaves sampling unconfigured, which is
// why the next iCanAcquerir[] fails.
TEST(console_sp5, reponses_et_messages) {
  // Expected voltages are rounded to the converter's step. On the 10 V range, 1.51 V gives code
  // floor(1.151 * 2048 + 0.5) = 2357, read back as 309 / 2048 * 10 = 1.5087890625, while 0.25 V
  // falls exactly on a code of its smaller range. iCanLire[] answers in the order requested, here
  // channel 4 first.
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {"iCanConfigEntrees[{0}, {10.}, {}]", "\"Erreur : CAN non ouvert\""},
      {"iCanOuvrir[\"SysamSP5\"]", "1"},
      {"iCanConfigEchantillon[10., 100]", "\"Erreur : entrees non configurees\""},
      {"iCanConfigEntrees[{0, 1}, {10., 11.}, {}]",
       "\"Erreur de calibre : tension max trop grande\""},
      {"iCanConfigEntrees[{0, 9}, {10., 10.}, {}]",
       "\"Erreur : numero de voie incorrect (0 a 7)\""},
      {"iCanConfigEntrees[{0, 4}, {10.}, {}]",
       "\"Erreur : le nombre de calibres ne correspond pas au nombre de voies\""},
      {"iCanConfigEntrees[{0, 4}, {10., 0.5}, {}]", "1"},
      {"iCanConfigEchantillon[1.5, 100]", "\"Erreur : periode d'echantillonnage trop faible\""},
      {"iCanAcquerir[]", "\"Erreur : echantillonnage non configure\""},
      {"iCanConfigTrigger[0, 2, 0., 1, 0, 0, 0]", "\"Erreur : voie de trigger non configuree\""},
      {"iCanConfigTrigger[0, 4, 0.25, 1, 0, 0, 0]", "1"},
      {"iCanConfigTrigger[0, -1, 0., 0, 0, 0, 0]", "1"},
      {"iCanConfigEchantillon[1000000., 2]", "1"},  // one frame per transfer
      {"iCanAcquerir[]", "1"},
      {"CanEntrees[]", "{{1.5087890625, 1.5087890625}, {0.25, 0.25}}"},
      {"CanTemps[]", "{{0., 1.}, {0., 1.}}"},
      {"iCanConfigSortie[3, 1., {0.}, 0]", "\"Erreur : numero de sortie incorrect\""},
      {"iCanConfigSortie[1, 0.1, {0.}, 0]",
       "\"Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)\""},
      {"iCanDeclencherSorties[1, 0]", "\"Erreur : sortie 1 non configuree\""},
      {"iCanConfigSortie[1, 1., {0., 5.}, 1]", "1"},
      {"iCanDeclencherSorties[1, 0]", "1"},
      {"iCanStopperSorties[1, 2]", "\"Erreur : l'indice de desactivation doit etre 0 ou 1\""},
      {"iCanStopperSorties[1, 0]", "1"},
      {"iCanLire[]", "\"Erreur : lecture directe non activee\""},
      {"iCanActiverLecture[{4, 0}, 0]", "1"},
      {"iCanLire[]", "{0.25, 1.5087890625}"},
      {"iCanDesactiverLecture[]", "1"},
      {"iCanEcrire[1, 2.5, 0, 0.]", "1"},
      {"iCanFermer[]", "1"},
      {"iCanFermer[]", "1"},
      {"CanEntrees[]", "\"Erreur : aucune acquisition effectuee\""},
  };
  std::vector<std::string> lignes;
  for (const auto& [ligne, reponse] : dialogue) lignes.push_back(ligne);
  // This line has no entry in the table but does produce a reply, hence the + 1 in the size check
  // below.
  lignes.push_back("Uninstall[]");
  const auto r = session_console::executer(
      lignes, options("rythme=immediat;e0=constante(1.51);e4=constante(0.25)"));
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  // Must stop the test on a mismatch, since the loop indexes both lists together.
  ASSERT_EQ(r.lignes.size(), dialogue.size() + 1) << r.erreurs;
  for (size_t i = 0; i < dialogue.size(); ++i)
    EXPECT_EQ(r.lignes[i], dialogue[i].second) << dialogue[i].first;
}

// Packets put end to end give CanTemps and CanEntrees exactly, with no frame
// lost or repeated; calls made meanwhile behave as during any acquisition.
TEST(console_sp5, paquets_bout_a_bout) {
  // The real-time pace keeps the acquisition running while later commands are sent; with an
  // immediate one there might be nothing left to follow.
  session_console::session s(options("rythme=reel;e0=sinus(50,4);e1=triangle(20,0.8)"));
  ASSERT_TRUE(s.demarree());
  // Channels are listed as 1, 0, yet the final checks expect 10 V for channel 0 and the smaller
  // range for channel 1: ranges go with the channels in ascending order.
  const std::pair<const char*, const char*> preparation[] = {
      {"iCanOuvrir[\"SysamSP5\"]", "1"},
      {"iCanConfigEntrees[{1, 0}, {10., 0.9}, {}]", "1"},
      {"iCanConfigEchantillon[100., 3000]", "1"},  // 0.3 s
      {"iCanConfigSortie[1, 100., {-1., 1.}, 0]", "1"},
      {"iCanLancer[]", "1"},
  };
  for (const auto& [ligne, attendu] : preparation) ASSERT_EQ(s.demander(ligne), attendu) << ligne;

  // A reply of 1 here does not mean the call took effect. The 3000 frames at 100 microseconds
  // checked below would not come out if the new settings or the close had been applied.
  const std::pair<const char*, const char*> pendant[] = {
      {"iCanConfigEntrees[{2}, {1}, {}]", "1"},
      {"iCanConfigEchantillon[5., 10]", "1"},
      {"iCanFermer[]", "1"},
      {"iCanDeclencherSorties[1, 0]", "1"},
      {"iCanStopperSorties[1, 0]", "1"},
      {"iCanActiverLecture[{0}, 0]",
       "\"Erreur : lecture directe impossible pendant une acquisition\""},
      {"iCanLancer[]", "1"},
  };
  for (const auto& [ligne, attendu] : pendant) EXPECT_EQ(s.demander(ligne), attendu) << ligne;

  // Rows 0 and 1 hold the times of the two positions, rows 2 and 3 their voltages.
  matrice cumul(4);
  int trames = 0, paquets = 0;
  // Frames are numbered from 1, so after 140 frames the next request is CanPaquet[141]. The cap on
  // attempts turns a stalled acquisition into a failure instead of an endless loop.
  for (int essais = 0; trames < 3000 && essais < 100000; ++essais) {
    const auto reponse = s.demander("CanPaquet[" + std::to_string(trames + 1) + "]");
    ASSERT_TRUE(reponse.has_value());
    // No new frame yet: wait a little, then ask again for the same one.
    if (*reponse == "0") {
      s.demander("Pause[0.005]");
      continue;
    }
    const auto m = lire_matrice(*reponse);
    ASSERT_TRUE(m.has_value()) << *reponse;
    ASSERT_EQ(m->size(), 4u);
    for (size_t r = 0; r < 4; ++r) cumul[r].insert(cumul[r].end(), (*m)[r].begin(), (*m)[r].end());
    trames += static_cast<int>((*m)[0].size());
    ++paquets;
  }
  ASSERT_EQ(trames, 3000);
  EXPECT_GT(paquets, 1) << "the acquisition was not followed while it ran";
  // Past the last frame the reply is also 0, so 0 alone does not tell waiting from finished.
  EXPECT_EQ(s.demander("CanPaquet[3001]"), "0");

  const auto temps = lire_matrice(s.demander("CanTemps[]").value_or(""));
  const auto tensions = lire_matrice(s.demander("CanEntrees[]").value_or(""));
  ASSERT_TRUE(temps && tensions);
  // Exact equality is intended, as packets and full lists must carry the same values.
  EXPECT_EQ((matrice{cumul[0], cumul[1]}), *temps);
  EXPECT_EQ((matrice{cumul[2], cumul[3]}), *tensions);
  for (int f = 0; f < 3000; ++f)
    ASSERT_EQ(cumul[0][static_cast<size_t>(f)], temps_exact(f, 1000)) << f;
  // Position 0 is channel 0, a sine of 4 V on 10 V; position 1 channel 1, a
  // triangle of 0.8 V on 1 V.
  double plus_grand[2] = {0, 0};
  for (int p = 0; p < 2; ++p)
    for (double v : cumul[static_cast<size_t>(2 + p)]) plus_grand[p] = std::max(plus_grand[p], v);
  EXPECT_GT(plus_grand[0], 3.9);
  EXPECT_LT(plus_grand[1], 0.81);
  EXPECT_GT(plus_grand[1], 0.79);
  // Unlike the close sent during the acquisition, this one takes effect: frame 1, readable until
  // now, is no longer delivered.
  EXPECT_EQ(s.demander("iCanFermer[]"), "1");
  EXPECT_EQ(s.demander("CanPaquet[1]"), "0");
  const auto fin = s.terminer();
  EXPECT_EQ(fin.statut, 0) << fin.erreurs;
}
