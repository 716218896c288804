// Tokens, packets and the installation stream, both ways over one link.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "paire.h"

using essai::lire_expression;
using essai::paire;

namespace {

struct cas_jeton {
  const char* nom;
  std::function<int(MLINK)> ecrire;
  const char* attendu;
};

std::vector<cas_jeton> cas_jetons() {
  return {
      {"entier nul", [](MLINK l) { return MLPutInteger(l, 0); }, "0"},
      {"entier negatif", [](MLINK l) { return MLPutInteger(l, -3); }, "-3"},
      {"entier maximal", [](MLINK l) { return MLPutInteger(l, INT_MAX); }, "2147483647"},
      {"entier minimal", [](MLINK l) { return MLPutInteger(l, INT_MIN); }, "-2147483648"},
      {"entier 64 bits", [](MLINK l) { return MLPutInteger64(l, -(int64_t(1) << 40)); },
       "-1099511627776"},
      {"reel", [](MLINK l) { return MLPutReal(l, 9.9951171875); }, "9.9951171875"},
      {"reel minuscule", [](MLINK l) { return MLPutReal(l, 1e-300); }, "1e-300"},
      {"reel infini", [](MLINK l) { return MLPutReal(l, -HUGE_VAL); }, "-inf"},
      {"chaine", [](MLINK l) { return MLPutString(l, "SysamSP5"); }, "\"SysamSP5\""},
      {"chaine vide", [](MLINK l) { return MLPutString(l, ""); }, "\"\""},
      {"chaine 8 bits", [](MLINK l) { return MLPutString(l, "\xe9t\xe9\x7f"); },
       "\"\xe9t\xe9\x7f\""},
      {"symbole", [](MLINK l) { return MLPutSymbol(l, "$Failed"); }, "$Failed"},
      {"fonction vide", [](MLINK l) { return MLPutFunction(l, "iCanFermer", 0); }, "iCanFermer[]"},
      {"fonction imbriquee",
       [](MLINK l) {
         return MLPutFunction(l, "f", 2) && MLPutFunction(l, "List", 1) && MLPutInteger(l, 1) &&
                MLPutFunction(l, "g", 1) && MLPutString(l, "x");
       },
       "f[List[1], g[\"x\"]]"},
      {"liste d'entiers",
       [](MLINK l) {
         int v[] = {0, 1, -255};
         return MLPutIntegerList(l, v, 3);
       },
       "{0, 1, -255}"},
      {"liste de reels",
       [](MLINK l) {
         double v[] = {0.5, -10};
         return MLPutRealList(l, v, 2);
       },
       "{0.5, -10}"},
      {"tableau de reels",
       [](MLINK l) {
         double v[] = {1, 2, 3, 4, 5, 6};
         long d[] = {2, 3};
         return MLPutRealArray(l, v, d, nullptr, 2);
       },
       "{{1, 2, 3}, {4, 5, 6}}"},
      {"tableau a tetes",
       [](MLINK l) {
         double v[] = {1, 2};
         long d[] = {1, 2};
         const char* t[] = {"f", "List"};
         return MLPutRealArray(l, v, d, t, 2);
       },
       "f[{1, 2}]"},
      {"chaine en morceaux",
       [](MLINK l) {
         const unsigned char* s = reinterpret_cast<const unsigned char*>("iCanLire::usage");
         return MLPutNext(l, MLTKSTR) && MLPut8BitCharacters(l, 11, s, 4) &&
                MLPut8BitCharacters(l, 0, s + 4, 11);
       },
       "\"iCanLire::usage\""},
      {"chaine en morceaux vide",
       [](MLINK l) { return MLPutNext(l, MLTKSTR) && MLPut8BitCharacters(l, 0, nullptr, 0); },
       "\"\""},
  };
}

// Each token kind, as a packet's content, from the host to the program and
// back: the same text comes out at both ends.
TEST(Jetons, AllerRetourDeChaqueSorte) {
  paire p;
  ASSERT_TRUE(p.bonne());
  for (const auto& c : cas_jetons()) {
    SCOPED_TRACE(c.nom);
    for (MLINK de : {p.hote, p.prog}) {
      MLINK vers = de == p.hote ? p.prog : p.hote;
      ASSERT_TRUE(c.ecrire(de));
      ASSERT_TRUE(MLEndPacket(de));
      ASSERT_EQ(MLNextPacket(vers), RETURNPKT);
      EXPECT_EQ(lire_expression(vers), c.attendu);
      EXPECT_TRUE(MLNewPacket(vers));
      EXPECT_EQ(MLError(vers), MLEOK);
    }
  }
}

struct cas_paquet {
  const char* tete;
  int type;
};

// The known heads give their packet type and leave the link just after the
// head; anything else is a bare reply, left to be read whole.
TEST(Paquets, TypesEtPosition) {
  paire p;
  ASSERT_TRUE(p.bonne());
  const cas_paquet cas[] = {{"CallPacket", CALLPKT},
                            {"EvaluatePacket", EVALUATEPKT},
                            {"ResumePacket", RESUMEPKT},
                            {"SuspendPacket", SUSPENDPKT},
                            {"ReturnPacket", RETURNPKT}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.tete);
    ASSERT_TRUE(MLPutFunction(p.hote, c.tete, 1));
    ASSERT_TRUE(MLPutInteger(p.hote, 42));
    ASSERT_TRUE(MLEndPacket(p.hote));
    ASSERT_EQ(MLNextPacket(p.prog), c.type);
    int n = 0;
    ASSERT_TRUE(MLGetInteger(p.prog, &n));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(MLNewPacket(p.prog));
  }
  ASSERT_TRUE(MLPutFunction(p.hote, "Autre", 1));
  ASSERT_TRUE(MLPutInteger(p.hote, 1));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), RETURNPKT);
  EXPECT_EQ(lire_expression(p.prog), "Autre[1]");
}

// MLNewPacket skips the unread rest of a packet, and only that: called twice
// (the reader, then the dispatcher), it must not eat the next packet.
// MLNextPacket also skips what was left unread, and empty packets.
TEST(Paquets, SauterLeResteSansManger) {
  paire p;
  ASSERT_TRUE(p.bonne());
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
    ASSERT_TRUE(MLPutInteger(p.hote, k));
    ASSERT_TRUE(MLPutFunction(p.hote, "List", 2));
    ASSERT_TRUE(MLPutString(p.hote, "jamais lu"));
    double v[] = {1, 2, 3};
    ASSERT_TRUE(MLPutRealList(p.hote, v, 3));
    ASSERT_TRUE(MLEndPacket(p.hote));
    if (k < 3) {
      ASSERT_TRUE(MLEndPacket(p.hote));  // an empty packet between the calls
    }
  }
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
    int n = 0;
    ASSERT_TRUE(MLGetInteger(p.prog, &n));
    EXPECT_EQ(n, k);
    if (k < 3) {
      ASSERT_TRUE(MLNewPacket(p.prog));
      ASSERT_TRUE(MLNewPacket(p.prog));
    }
  }
  EXPECT_TRUE(MLReady(p.prog));  // the rest of the last call
  ASSERT_TRUE(MLNewPacket(p.prog));
  EXPECT_FALSE(MLReady(p.prog));
  EXPECT_EQ(MLError(p.prog), MLEOK);
}

// A getter past the end of a packet fails; the link recovers.
TEST(Paquets, LectureAuDelaDeLaFin) {
  paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n;
  EXPECT_FALSE(MLGetInteger(p.prog, &n));
  EXPECT_EQ(MLError(p.prog), MLEGSEQ);
  EXPECT_TRUE(MLClearError(p.prog));
  EXPECT_TRUE(MLNewPacket(p.prog));
  EXPECT_TRUE(MLPutSymbol(p.prog, "$Failed"));
  EXPECT_TRUE(MLEndPacket(p.prog));
  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  EXPECT_EQ(lire_expression(p.hote), "$Failed");
}

// The installation: expressions flushed without a packet end, read by the
// host one by one without MLNextPacket, then a call answered as usual.
TEST(Installation, FluxSansFinDePaquet) {
  paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLConnect(p.prog));
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(MLPutFunction(p.prog, "DefineExternal", 3));
    ASSERT_TRUE(MLPutString(p.prog, "iCanFermer[]"));
    ASSERT_TRUE(MLPutString(p.prog, "{}"));
    ASSERT_TRUE(MLPutInteger(p.prog, k));
    ASSERT_EQ(MLError(p.prog), MLEOK);
    const char* usage = k == 1 ? "" : "iCanFermer::usage = \"iCanFermer[]\"";
    long n = static_cast<long>(std::strlen(usage));
    ASSERT_TRUE(MLPutNext(p.prog, MLTKSTR));
    ASSERT_TRUE(MLPut8BitCharacters(p.prog, n / 2 ? n - n / 2 : 0,
                                    reinterpret_cast<const unsigned char*>(usage), n / 2));
    if (n / 2) {
      ASSERT_TRUE(MLPut8BitCharacters(
          p.prog, 0, reinterpret_cast<const unsigned char*>(usage) + n / 2, n - n / 2));
    }
  }
  ASSERT_TRUE(MLPutSymbol(p.prog, "End"));
  ASSERT_TRUE(MLFlush(p.prog));

  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lire_expression(p.hote),
              "DefineExternal[\"iCanFermer[]\", \"{}\", " + std::to_string(k) + "]");
    EXPECT_EQ(lire_expression(p.hote),
              k == 1 ? "\"\"" : "\"iCanFermer::usage = \"iCanFermer[]\"\"");
  }
  EXPECT_EQ(lire_expression(p.hote), "End");

  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 1));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n;
  long k;
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  ASSERT_TRUE(MLCheckFunction(p.prog, "List", &k));
  EXPECT_EQ(k, 0);
  ASSERT_TRUE(MLNewPacket(p.prog));
  ASSERT_TRUE(MLPutInteger(p.prog, 1));
  ASSERT_TRUE(MLEndPacket(p.prog));
  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  EXPECT_EQ(lire_expression(p.hote), "1");
}

// How a host walks a function token by token: MLGetNext, MLGetArgCount, the
// head as a symbol, then the arguments; MLGetType does not move.
TEST(Lecture, JetonParJeton) {
  paire p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.prog, "DefineExternal", 2));
  ASSERT_TRUE(MLPutString(p.prog, "a"));
  ASSERT_TRUE(MLPutInteger(p.prog, 7));
  ASSERT_TRUE(MLFlush(p.prog));
  EXPECT_EQ(MLGetType(p.hote), MLTKFUNC);
  EXPECT_EQ(MLGetType(p.hote), MLTKFUNC);
  EXPECT_EQ(MLGetNext(p.hote), MLTKFUNC);
  long n;
  ASSERT_TRUE(MLGetArgCount(p.hote, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(MLGetType(p.hote), MLTKSYM);
  const char* tete;
  ASSERT_TRUE(MLGetSymbol(p.hote, &tete));
  EXPECT_STREQ(tete, "DefineExternal");
  MLDisownSymbol(p.hote, tete);
  EXPECT_EQ(MLGetNext(p.hote), MLTKSTR);
  EXPECT_EQ(MLGetNext(p.hote), MLTKINT);  // a second MLGetNext moves past the string
  int v;
  ASSERT_TRUE(MLGetInteger(p.hote, &v));
  EXPECT_EQ(v, 7);

  // MLGetFunction takes count and head at once.
  ASSERT_TRUE(MLPutFunction(p.prog, "List", 0));
  ASSERT_TRUE(MLFlush(p.prog));
  ASSERT_TRUE(MLGetFunction(p.hote, &tete, &n));
  EXPECT_STREQ(tete, "List");
  EXPECT_EQ(n, 0);
  MLDisownSymbol(p.hote, tete);
}

// Puts out of sequence fail with MLEPBTK and leave the link usable.
TEST(Ecriture, HorsSequence) {
  paire p;
  ASSERT_TRUE(p.bonne());
  const unsigned char x[] = "x";
  const std::function<int(MLINK)> fautes[] = {
      [&](MLINK l) { return MLPut8BitCharacters(l, 0, x, 1); },  // no MLPutNext
      [](MLINK l) { return MLPutFunction(l, "f", 2) && MLPutInteger(l, 1) && MLEndPacket(l); },
      [](MLINK l) { return MLPutFunction(l, "", 0); },
      [](MLINK l) { return MLPutSymbol(l, ""); },
      [](MLINK l) { return MLPutString(l, nullptr); },
      [](MLINK l) { return MLPutFunction(l, "f", -1); },
      [](MLINK l) { return MLPutNext(l, MLTKINT); },
      [](MLINK l) { return MLPutNext(l, MLTKSTR) && MLPutInteger(l, 1); },
      [](MLINK l) {
        long d[] = {-1};
        return MLPutRealArray(l, nullptr, d, nullptr, 1);
      },
      [](MLINK l) {
        long d[] = {1};
        return MLPutRealArray(l, nullptr, d, nullptr, 0);
      },
  };
  int numero = 0;
  for (const auto& faute : fautes) {
    SCOPED_TRACE(numero++);
    EXPECT_FALSE(faute(p.prog));
    EXPECT_EQ(MLError(p.prog), MLEPBTK);
    EXPECT_TRUE(MLClearError(p.prog));
  }
  // The function left incomplete above is still open: complete it.
  ASSERT_TRUE(MLPutInteger(p.prog, 2));
  ASSERT_TRUE(MLEndPacket(p.prog));
  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  EXPECT_EQ(lire_expression(p.hote), "f[1, 2]");
}

// A string holding NUL bytes: MLGetByteString gives every byte and the
// length (with a NUL after the last, for C readers), MLGetString the whole
// text with each NUL written \000, so that no NUL cuts the C string short
// (a unit's name "SysamSP5\0x" must not read as "SysamSP5"); a kind
// mismatch refuses.
TEST(Jetons, ChaineAvecOctetsNuls) {
  paire p;
  ASSERT_TRUE(p.bonne());
  const std::pair<std::string, std::string> cas[] = {
      {std::string("SysamSP5\0", 9), "SysamSP5\\000"},
      {std::string("SysamSP5\0anything", 17), "SysamSP5\\000anything"},
      {std::string("\0", 1), "\\000"},
      {std::string("\0\0", 2), "\\000\\000"},
      {std::string(""), ""},
      {std::string("\xff\0\x01", 3), "\xff\\000\x01"}};
  for (const auto& [c, attendu] : cas) {
    SCOPED_TRACE(c.size());
    const auto* o = reinterpret_cast<const unsigned char*>(c.data());
    ASSERT_TRUE(MLPutNext(p.hote, MLTKSTR));
    ASSERT_TRUE(MLPut8BitCharacters(p.hote, 0, o, static_cast<long>(c.size())));
    ASSERT_TRUE(MLPutNext(p.hote, MLTKSTR));
    ASSERT_TRUE(MLPut8BitCharacters(p.hote, 0, o, static_cast<long>(c.size())));
    ASSERT_TRUE(MLEndPacket(p.hote));
    ASSERT_EQ(MLNextPacket(p.prog), RETURNPKT);
    const unsigned char* s = nullptr;
    int n = -1;
    ASSERT_TRUE(MLGetByteString(p.prog, &s, &n, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)), c);
    EXPECT_EQ(s[n], 0);
    MLReleaseByteString(p.prog, s, n);
    const char* t = nullptr;
    ASSERT_TRUE(MLGetString(p.prog, &t));
    EXPECT_EQ(std::string(t), attendu);
    MLDisownString(p.prog, t);
    EXPECT_TRUE(MLNewPacket(p.prog));
  }
  ASSERT_TRUE(MLPutInteger(p.hote, 3));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), RETURNPKT);
  const unsigned char* s = nullptr;
  int n = -1;
  EXPECT_FALSE(MLGetByteString(p.prog, &s, &n, 0));
  EXPECT_EQ(MLError(p.prog), MLEGSEQ);
}

}  // namespace
