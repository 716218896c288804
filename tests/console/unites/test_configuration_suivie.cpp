// What the console follows of the units: the SP5's point rounding, the
// channels and ranges of the last acquisition.
#include <gtest/gtest.h>

#include <string>

#include "configuration_suivie.h"
#include "expression_lue.h"

using namespace console;

namespace {

TEST(Suivi, ArrondiDesPointsDuSp5) {
  struct cas {
    size_t voies;
    double temps;
    int64_t demandes, obtenus;
  };
  const cas table[] = {
      {1, 10., 1050, 1000},    {1, 10., 10, 0},          {1, 10., 50, 0},
      {2, 100., 20, 0},        {2, 100., 5000, 5000},    {3, 10., 100, 99},
      {3, 10., 100000, 87351}, {1, 10., 300000, 262100}, {8, 200000., 40000, 32767},
      {2, 150000., 12, 10},    {1, 1000000., 3, 3},      {1, 10., -5, 0},
      {0, 10., 100, 0},
  };
  for (const cas& c : table)
    EXPECT_EQ(points_sp5(c.voies, c.temps, c.demandes), c.obtenus)
        << c.voies << " " << c.temps << " " << c.demandes;
}

TEST(Suivi, VoiesEtCalibresDeLaDerniereAcquisition) {
  configuration_suivie s;
  s.noter(lu("iCanOuvrir[\"SysamSP5\"]"), "1");
  s.noter(lu("iCanConfigEntrees[{6, 2, 0, 4}, {10, 1., 0.05}, {0}]"), "1");
  s.noter(lu("iCanConfigEntrees[{7}, {10.}, {}]"), "\"Erreur : ...\"");  // refused: nothing changes
  s.noter(lu("iCanConfigEchantillon[100., 5000]"), "1");
  s.noter(lu("iCanConfigTrigger[0, 2, 0.5, 1, 100, 0, 0]"), "1");
  s.noter(lu("iCanLancer[]"), "1");
  ASSERT_TRUE(s.derniere().has_value());
  EXPECT_TRUE(s.en_arriere_plan());
  const configuration& c = *s.derniere();
  const auto v = c.voies_acquises();
  // Ascending, channel 4 dropped as channel 0's partner, maxima in that order.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].titre(), "entree 0-4 calibre 10 V");
  EXPECT_EQ(v[1].titre(), "entree 2 calibre 5 V");
  EXPECT_EQ(v[2].titre(), "entree 6 calibre 0.1 V");
  EXPECT_EQ(c.points_attendus(), 4983);  // a multiple of 33
  EXPECT_DOUBLE_EQ(*c.instant_trigger(), 100 * 100e-6);

  s.noter(lu("iCanOuvrir[\"SysamPCI\"]"), "1");
  EXPECT_FALSE(s.derniere().has_value());
  s.noter(lu("iCanConfigEntrees[{2, 0, 5}, {1., 10., 3.}, {}]"), "1");
  const auto p = s.courante().voies_acquises();
  ASSERT_EQ(p.size(), 3u);  // the card keeps the order given
  EXPECT_EQ(p[0].titre(), "entree 2 calibre 2.5 V");
  EXPECT_EQ(p[1].titre(), "entree 0 calibre 10 V");
  EXPECT_EQ(p[2].titre(), "entree 5 calibre 5 V");
}

}  // namespace
