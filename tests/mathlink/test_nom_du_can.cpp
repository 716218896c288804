// A unit's name that holds a NUL byte, sent to the real driver as a host
// would send it (the console refuses such strings): the whole string is the
// name, so "SysamSP5\0" and "SysamSP5\0anything" open nothing and get the
// reply of an unknown name, while "SysamSP5" itself still opens the unit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "hote.h"
#include "mathlink.h"

namespace {

std::string dossier_du_test() {
  char chemin[4096];
  ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  std::string s(chemin, n > 0 ? static_cast<std::size_t>(n) : 0);
  return s.substr(0, s.rfind('/'));
}

// iCanOuvrir with these exact bytes; the reply as the console would print
// it: the integer, or the text in quotes.
std::string ouvrir(MLINK l, const std::string& nom) {
  const auto* octets = reinterpret_cast<const unsigned char*>(nom.data());
  if (!MLPutFunction(l, "CallPacket", 2) || !MLPutInteger(l, 0) || !MLPutFunction(l, "List", 1) ||
      !MLPutNext(l, MLTKSTR) || !MLPut8BitCharacters(l, 0, octets, static_cast<long>(nom.size())) ||
      !MLEndPacket(l))
    return "envoi impossible";
  if (MLNextPacket(l) != RETURNPKT) return "pas de reponse";
  std::string r;
  if (MLGetType(l) == MLTKINT) {
    int v;
    r = MLGetInteger(l, &v) ? std::to_string(v) : "?";
  } else {
    const char* s;
    r = MLGetString(l, &s) ? "\"" + std::string(s) + "\"" : "?";
    if (r != "?") MLDisownString(l, s);
  }
  MLNewPacket(l);
  return r;
}

TEST(NomDuCan, UnOctetNulFaitUnAutreNom) {
  using namespace std::string_literals;
  setenv("SP5_SIMULATION", "rythme=immediat", 1);
  MLENV env = MLInitialize(nullptr);
  int e;
  MLINK l = hote::ecouter(env, &e);
  ASSERT_NE(l, nullptr);
  long p = hote::lancer({dossier_du_test() + "/acquisition"}, hote::port(l));
  ASSERT_GT(p, 0);
  // A driver that never connects must not hang the test.
  static auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  MLSetYieldFunction(l, [](MLINK, MLYieldParameters) {
    return std::chrono::steady_clock::now() > limite ? 1 : 0;
  });
  ASSERT_TRUE(MLConnect(l));
  ASSERT_TRUE(hote::passer_installation(l));

  const std::string refus = "\"Erreur de nom du CAN : SysamSP5 ou SysamPCI\"";
  EXPECT_EQ(ouvrir(l, "SysamSP5\0"s), refus);
  EXPECT_EQ(ouvrir(l, "SysamSP5\0anything"s), refus);
  EXPECT_EQ(ouvrir(l, "SysamPCI\0"s), refus);
  EXPECT_EQ(ouvrir(l, "\0SysamSP5"s), refus);
  EXPECT_EQ(ouvrir(l, "SysamSP5"), "1");

  ASSERT_TRUE(MLPutMessage(l, MLTerminateMessage));
  EXPECT_EQ(hote::attendre(p, 20), 0);
  MLClose(l);
  MLDeinitialize(env);
}

}  // namespace
