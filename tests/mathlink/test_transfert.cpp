// MLTransferExpression from a link to itself, as the refusal of a resume
// packet uses it: the expression read is copied into the packet written.
#include "paire.h"

using essai::lire_expression;
using essai::paire;

namespace {

// The refusal packet, built call by call as the driver builds it.
bool refuser(MLINK l) {
  return MLPutFunction(l, "EvaluatePacket", 1) && MLPutFunction(l, "Module", 2) &&
         MLPutFunction(l, "List", 1) && MLPutFunction(l, "Set", 2) && MLPutSymbol(l, "me") &&
         MLPutSymbol(l, "$ParentLink") && MLPutFunction(l, "CompoundExpression", 3) &&
         MLPutFunction(l, "Set", 2) && MLPutSymbol(l, "$ParentLink") &&
         MLTransferExpression(l, l) && MLPutFunction(l, "Message", 2) &&
         MLPutFunction(l, "MessageName", 2) && MLPutSymbol(l, "$ParentLink") &&
         MLPutString(l, "notfe") && MLPutSymbol(l, "me") && MLPutSymbol(l, "me") && MLEndPacket(l);
}

TEST(Transfert, DuLienVersLuiMeme) {
  paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "ResumePacket", 1));
  ASSERT_TRUE(MLPutFunction(p.hote, "LinkObject", 4));
  ASSERT_TRUE(MLPutString(p.hote, "5000@127.0.0.1"));
  ASSERT_TRUE(MLPutInteger(p.hote, 3));
  double v[] = {0.5, 2};
  ASSERT_TRUE(MLPutRealList(p.hote, v, 2));
  ASSERT_TRUE(MLPutFunction(p.hote, "f", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));
  // Packets the host sends before its suspend packet are skipped.
  ASSERT_TRUE(MLPutFunction(p.hote, "EvaluatePacket", 1));
  ASSERT_TRUE(MLPutSymbol(p.hote, "x"));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_TRUE(MLPutFunction(p.hote, "SuspendPacket", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 16));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));

  ASSERT_EQ(MLNextPacket(p.prog), RESUMEPKT);
  ASSERT_TRUE(refuser(p.prog));
  int type;
  while ((type = MLNextPacket(p.prog)) != 0 && type != SUSPENDPKT) ASSERT_TRUE(MLNewPacket(p.prog));
  ASSERT_EQ(type, SUSPENDPKT);
  ASSERT_TRUE(MLNewPacket(p.prog));
  EXPECT_EQ(MLError(p.prog), MLEOK);
  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n;
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  EXPECT_EQ(n, 16);

  ASSERT_EQ(MLNextPacket(p.hote), EVALUATEPKT);
  EXPECT_EQ(lire_expression(p.hote),
            "Module[List[Set[me, $ParentLink]], CompoundExpression[Set[$ParentLink, "
            "LinkObject[\"5000@127.0.0.1\", 3, {0.5, 2}, f[]]], Message[MessageName[$ParentLink, "
            "\"notfe\"], me], me]]");
}

// Between two links, and the cases where there is nothing to transfer.
TEST(Transfert, EntreDeuxLiensEtEchecs) {
  paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "g", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 1));
  ASSERT_TRUE(MLPutString(p.hote, "a"));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), RETURNPKT);
  // The head is written, then the transfer of the whole call into it.
  ASSERT_TRUE(MLPutFunction(p.prog, "List", 1));
  ASSERT_TRUE(MLTransferExpression(p.prog, p.prog));
  ASSERT_TRUE(MLEndPacket(p.prog));
  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  EXPECT_EQ(lire_expression(p.hote), "List[g[1, \"a\"]]");

  // Nothing left in the packet: the transfer fails cleanly.
  EXPECT_FALSE(MLTransferExpression(p.prog, p.prog));
  EXPECT_EQ(MLError(p.prog), MLEGSEQ);
  EXPECT_TRUE(MLClearError(p.prog));
  EXPECT_FALSE(MLTransferExpression(p.prog, nullptr));
}

}  // namespace
