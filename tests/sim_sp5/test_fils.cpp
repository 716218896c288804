// Two threads calling the simulated SP5 unit at once, as a driver's
// acquisition thread and its command thread do.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "sp5_charge.h"

using essai::sp5;

TEST(Fils, AppelsDeDeuxFils) {
  sp5 u(std::string("rythme=immediat") + ";e0=s1");
  u.Reset();
  u.charger_sortie(
      1,
      [] {
        std::vector<int> r(64);
        std::iota(r.begin(), r.end(), 0);
        return r;
      }(),
      4, true);
  u.entrees(0x01, {0}, 9, 200000);
  u.TailleTransfertFifo(100);
  u.bits_36(0x01);
  std::thread sorties([&] {
    for (int i = 0; i < 2000; ++i) {
      u.bits_36(0x02);
      u.bits_36(0, 0x02);
    }
  });
  const auto mots = u.lire(200000, 1000000);
  sorties.join();
  EXPECT_EQ(mots.size(), 200000u);
  EXPECT_EQ(u.LireRegistre(36) & 0x03, 0x01) << "no read-modify-write of register 36 was lost";
}
