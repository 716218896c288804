// One call end to end: the host sends CallPacket[n, {args}], the program
// reads it the way the dispatcher does and replies, the host reads the reply.
#include "paire.h"

TEST(Fumee, UnAppelEtSaReponse) {
  essai::paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 4));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 2));
  ASSERT_TRUE(MLPutReal(p.hote, 2.5));
  ASSERT_TRUE(MLPutInteger(p.hote, 100));
  ASSERT_TRUE(MLEndPacket(p.hote));

  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n = -1;
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  EXPECT_EQ(n, 4);
  long k = -1;
  ASSERT_TRUE(MLCheckFunction(p.prog, "List", &k));
  EXPECT_EQ(k, 2);
  double t = 0;
  int nb = 0;
  ASSERT_TRUE(MLGetReal(p.prog, &t));
  ASSERT_TRUE(MLGetInteger(p.prog, &nb));
  EXPECT_EQ(t, 2.5);
  EXPECT_EQ(nb, 100);
  ASSERT_TRUE(MLNewPacket(p.prog));
  ASSERT_TRUE(MLPutInteger(p.prog, 1));
  ASSERT_TRUE(MLEndPacket(p.prog));
  ASSERT_TRUE(MLNewPacket(p.prog));

  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  int r = 0;
  ASSERT_TRUE(MLGetInteger(p.hote, &r));
  EXPECT_EQ(r, 1);
  ASSERT_TRUE(MLNewPacket(p.hote));
}

// The host starts a program with the link arguments appended and follows it.
TEST(Fumee, LancerAttendreFermer) {
  long pid = hote::lancer({"sh", "-c", "exit 3"}, 5000);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(hote::attendre(pid, 10), 3);
  EXPECT_EQ(hote::attendre(pid, 0), 3);  // asked again: the same status

  long dormeur = hote::lancer({"sh", "-c", "exec sleep 30"}, 5000);
  ASSERT_GT(dormeur, 0);
  EXPECT_EQ(hote::attendre(dormeur, 0.05), -1);
  hote::fermer_fenetre(dormeur);
  EXPECT_EQ(hote::attendre(dormeur, 10), 128 + 15);

  EXPECT_EQ(hote::lancer({"programme-qui-n-existe-pas"}, 5000), -1);
}
