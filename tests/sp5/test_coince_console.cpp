// A library call that never returns during a background acquisition,
// through the console and the driver program (a copy of it beside the
// stuck stand-in, bin/sp5_coincee): the command that needs the unit answers
// that the unit does not answer, within its bound, CanPaquet still answers,
// and the end of the session still ends the program, with status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "session_console.h"

namespace {

TEST(Coince, UnAppelSansRetourNeBloquePasLeProgramme) {
  if (const char* p = std::getenv("ACQUISITION_PILOTE"); p && *p) GTEST_SKIP() << "pilote " << p;
  const std::string coince = ::testing::TempDir() + "coince_" + std::to_string(getpid());
  std::remove((coince + ".dedans").c_str());
  { std::ofstream(coince.c_str()) << "1"; }
  session_console::options o;
  o.pilote = session_console::dossier_bin() + "/sp5_coincee/acquisition";
  o.environnement = {"FAUX_SP5_COINCE=" + coince};
  o.delai_s = 60;
  session_console::session s(o);
  ASSERT_TRUE(s.demarree());
  for (const char* ligne : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                            "iCanConfigEchantillon[10., 300]", "iCanLancer[]"})
    ASSERT_EQ(s.demander(ligne), "1") << ligne;
  // Until the acquisition's thread is inside the stuck call (bounded).
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (access((coince + ".dedans").c_str(), F_OK) != 0 &&
         std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(access((coince + ".dedans").c_str(), F_OK), 0);
  const auto avant = std::chrono::steady_clock::now();
  EXPECT_EQ(s.demander("iCanEcrire[1, 2.5, 0, 0.]", 10), "\"Erreur : le CAN ne repond pas\"");
  // A hang bound, generous: the wait for the unit is bounded.
  EXPECT_LT(std::chrono::steady_clock::now() - avant, std::chrono::seconds(10));
  EXPECT_EQ(s.demander("CanPaquet[1]", 10), "0");
  EXPECT_EQ(s.demander("CanEntrees[]", 10), "{{}}");
  const auto fin = s.terminer();
  EXPECT_EQ(fin.statut, 0) << fin.erreurs;
  std::remove(coince.c_str());
  std::remove((coince + ".dedans").c_str());
}

}  // namespace
