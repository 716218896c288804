// Lists and arrays, packed or as List[...] of plain numbers, of 0, 1 and a
// million elements; the conversions of the getters; wrong kinds refused
// cleanly. Big ones need the writer in its own thread (they outgrow the
// socket's buffers).
#include <functional>
#include <cstring>
#include <thread>

#include "paire.h"

using essai::lire_expression;
using essai::paire;

namespace {

// Writes one packet from the host in a thread while the program reads it.
void envoyer_pendant(paire& p, const std::function<bool(MLINK)>& ecrire,
                     const std::function<void(MLINK)>& lire) {
  // Written by the thread and read only after join, so it needs no lock.
  bool ecrit = false;
  std::thread t([&] { ecrit = ecrire(p.hote) && MLEndPacket(p.hote); });
  ASSERT_EQ(MLNextPacket(p.prog), RETURNPKT);
  lire(p.prog);
  // Joining must come after the read: with a large packet the writer blocks until the program
  // drains the socket, and joining first would leave both waiting.
  t.join();
  EXPECT_TRUE(ecrit);
  // Leaves the program past this packet, since the callers reuse the same pair for the next one.
  EXPECT_TRUE(MLNewPacket(p.prog));
}

// Multiples of one half are exact in a double at these sizes, so the tests can compare with ==.
// Place 0 gives -3, place 7 gives 0.5.
double valeur(long k) { return static_cast<double>(k) * 0.5 - 3; }

// The first two go out as one packed token, the last two as a List head followed by a separate
// token for each element.
enum class forme { entiers_packes, reels_packes, liste_entiers, liste_melangee };

bool ecrire_liste(MLINK l, forme f, long n) {
  switch (f) {
    case forme::entiers_packes: {
      // With n = 0 the vector is empty and its data() may be null, so this also tries a put of
      // zero elements.
      std::vector<int> v(static_cast<std::size_t>(n));
      // Starts at -7 so that negative numbers are covered. It differs from valeur(k) everywhere
      // but k = 8, where both give 1, so a mix-up of the two shows.
      for (long k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = static_cast<int>(k - 7);
      return MLPutIntegerList(l, v.data(), n);
    }
    case forme::reels_packes: {
      std::vector<double> v(static_cast<std::size_t>(n));
      for (long k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = valeur(k);
      return MLPutRealList(l, v.data(), n);
    }
    case forme::liste_entiers:
    case forme::liste_melangee: {
      // The head announces n, so exactly n puts must follow before the packet can end.
      if (!MLPutFunction(l, "List", static_cast<int>(n))) return false;
      for (long k = 0; k < n; ++k) {
        // && binds tighter than ?:, so only odd places of the mixed list are reals; even places,
        // and all of liste_entiers, are integers.
        bool bon = f == forme::liste_melangee && k % 2 ? MLPutReal(l, valeur(k))
                                                       : MLPutInteger(l, static_cast<int>(k - 7));
        if (!bon) return false;
      }
      return true;
    }
  }
  // Reached only if f holds none of the four enumerators, as each case returns.
  return false;
}

// Mirrors what ecrire_liste writes, after conversion to double, and must change along with it. In
// a mixed list place 3 gives -1.5 and place 4 gives -3.
double attendu_reel(forme f, long k) {
  if (f == forme::reels_packes || (f == forme::liste_melangee && k % 2)) return valeur(k);
  return static_cast<double>(k - 7);
}

// lire_reels picks the getter, so the same form can be read back both as integers and as reals.
struct cas_liste {
  const char* nom;
  forme f;
  bool lire_reels;
};

TEST(Listes, TaillesEtFormes) {
  // Forms that hold reals are read only as reals here; reading them as integers is a refusal,
  // tried in MauvaiseSorteRefuseeProprement.
  const cas_liste cas[] = {
      {"entiers packes lus en entiers", forme::entiers_packes, false},
      {"entiers packes lus en reels", forme::entiers_packes, true},
      {"reels packes lus en reels", forme::reels_packes, true},
      {"List d'entiers lue en entiers", forme::liste_entiers, false},
      {"List d'entiers lue en reels", forme::liste_entiers, true},
      {"List d'entiers et de reels lue en reels", forme::liste_melangee, true},
  };
  paire p;
  ASSERT_TRUE(p.bonne());
  for (const auto& c : cas) {
    for (long n : {0L, 1L, 1000000L}) {
      SCOPED_TRACE(std::string(c.nom) + ", " + std::to_string(n) + " elements");
      essai::borner(20);
      envoyer_pendant(
          p, [&](MLINK l) { return ecrire_liste(l, c.f, n); },
          [&](MLINK l) {
            // The starting values -1 and null make a getter that reports success without filling
            // its outputs fail the checks below.
            long lu = -1;
            if (c.lire_reels) {
              double* v = nullptr;
              ASSERT_TRUE(MLGetRealList(l, &v, &lu));
              ASSERT_EQ(lu, n);
              // Required for n = 0 too: an empty list still comes back as a non-null pointer,
              // released like any other.
              ASSERT_NE(v, nullptr);
              // Mismatches are counted and checked once, instead of running a million EXPECT
              // checks and perhaps printing as many failures.
              long faux = 0;
              for (long k = 0; k < n; ++k) faux += v[k] != attendu_reel(c.f, k);
              EXPECT_EQ(faux, 0);
              MLDisownRealList(l, v, lu);
            } else {
              int* v = nullptr;
              ASSERT_TRUE(MLGetIntegerList(l, &v, &lu));
              ASSERT_EQ(lu, n);
              ASSERT_NE(v, nullptr);
              long faux = 0;
              for (long k = 0; k < n; ++k) faux += v[k] != k - 7;
              EXPECT_EQ(faux, 0);
              MLDisownIntegerList(l, v, lu);
            }
          });
    }
  }
}

// The retrieval's matrix: 8 x 32767 reals, read back in one piece.
TEST(Tableaux, MatriceEnUneFois) {
  paire p;
  ASSERT_TRUE(p.bonne());
  // 262136 reals, about 2 MB, which is why the writer has its own thread.
  const long lignes = 8, colonnes = 32767;
  std::vector<double> m(static_cast<std::size_t>(lignes * colonnes));
  for (std::size_t k = 0; k < m.size(); ++k) m[k] = valeur(static_cast<long>(k));
  bool ecrit = false;
  // Here the program writes and the host reads, the reverse of envoyer_pendant, so the thread is
  // set up by hand.
  std::thread t([&] {
    long d[] = {lignes, colonnes};
    ecrit = MLPutRealArray(p.prog, m.data(), d, nullptr, 2) && MLEndPacket(p.prog);
  });
  ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
  // Looking at the type must not consume anything, since MLGetRealArray below still has to find
  // the whole array.
  EXPECT_EQ(MLGetType(p.hote), MLTKPACKEDREAL);
  double* d;
  long* dims;
  char** tetes;
  long prof;
  // The data, dimensions and heads come back together and are released by one MLDisownRealArray,
  // which needs the same depth.
  ASSERT_TRUE(MLGetRealArray(p.hote, &d, &dims, &tetes, &prof));
  t.join();
  EXPECT_TRUE(ecrit);
  ASSERT_EQ(prof, 2);
  EXPECT_EQ(dims[0], lignes);
  EXPECT_EQ(dims[1], colonnes);
  // The put was given null for the heads, which the reader must see as List at each level.
  EXPECT_STREQ(tetes[0], "List");
  EXPECT_STREQ(tetes[1], "List");
  // Comparing the bytes also fixes the order: element k belongs to row k / 32767 and column k %
  // 32767.
  EXPECT_EQ(std::memcmp(d, m.data(), m.size() * sizeof(double)), 0);
  MLDisownRealArray(p.hote, d, dims, tetes, prof);

  // Empty and one-element arrays, and a row of zero columns.
  const std::vector<long> formes[] = {{0}, {1}, {3, 0}, {1, 1, 1}};
  // These arrays hold at most one real, so writing and reading can take turns on one thread.
  for (const auto& f : formes) {
    // One double is enough for every shape, as the products of the dimensions are 0, 1, 0 and 1.
    double un = 4.25;
    ASSERT_TRUE(MLPutRealArray(p.prog, &un, f.data(), nullptr, static_cast<long>(f.size())));
    ASSERT_TRUE(MLEndPacket(p.prog));
    ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
    ASSERT_TRUE(MLGetRealArray(p.hote, &d, &dims, &tetes, &prof));
    ASSERT_EQ(prof, static_cast<long>(f.size()));
    // d[0] may be read only if an element exists: {3, 0} gives 0 and is skipped, {1, 1, 1} gives
    // 1.
    long nb = 1;
    for (long k = 0; k < prof; ++k) {
      EXPECT_EQ(dims[k], f[static_cast<std::size_t>(k)]);
      nb *= dims[k];
    }
    if (nb == 1) {
      EXPECT_EQ(d[0], 4.25);
    }
    MLDisownRealArray(p.hote, d, dims, tetes, prof);
  }
}

// A million reals as a 1000 x 1000 array; and MLGetRealArray also takes a
// packed integer list or a List of numbers, as one dimension.
TEST(Tableaux, UnMillionEtAutresFormes) {
  paire p;
  ASSERT_TRUE(p.bonne());
  essai::borner(20);
  std::vector<double> m(1000000);
  for (std::size_t k = 0; k < m.size(); ++k) m[k] = valeur(static_cast<long>(k));
  envoyer_pendant(
      p,
      [&](MLINK l) {
        long d[] = {1000, 1000};
        return MLPutRealArray(l, m.data(), d, nullptr, 2) != 0;
      },
      [&](MLINK l) {
        double* d;
        long* dims;
        char** tetes;
        long prof;
        ASSERT_TRUE(MLGetRealArray(l, &d, &dims, &tetes, &prof));
        ASSERT_EQ(prof, 2);
        EXPECT_EQ(dims[0] * dims[1], 1000000);
        EXPECT_EQ(std::memcmp(d, m.data(), m.size() * sizeof(double)), 0);
        MLDisownRealArray(l, d, dims, tetes, prof);
      });
  // The getter has to convert both: the packed integers come back as -7, -6, -5, -4, -3 and the
  // mixed list as -7, -2.5, -5, -1.5, -3.
  const forme autres[] = {forme::entiers_packes, forme::liste_melangee};
  for (forme f : autres) {
    envoyer_pendant(
        p, [&](MLINK l) { return ecrire_liste(l, f, 5); },
        [&](MLINK l) {
          double* d;
          long* dims;
          char** tetes;
          long prof;
          ASSERT_TRUE(MLGetRealArray(l, &d, &dims, &tetes, &prof));
          ASSERT_EQ(prof, 1);
          ASSERT_EQ(dims[0], 5);
          // A head is expected even for the packed integers, whose put names none.
          EXPECT_STREQ(tetes[0], "List");
          for (long k = 0; k < 5; ++k) EXPECT_EQ(d[k], attendu_reel(f, k));
          MLDisownRealArray(l, d, dims, tetes, prof);
        });
  }
}

// ecrire puts exactly one value, and lire says whether the getter accepted it, which here counts
// as a failure.
struct cas_refus {
  const char* nom;
  std::function<bool(MLINK)> ecrire;
  std::function<bool(MLINK)> lire;
};

// v and n start unset and are used only once the getter has succeeded; an unexpected success still
// releases the list before returning true.
bool lire_entiers(MLINK l) {
  int* v;
  long n;
  if (!MLGetIntegerList(l, &v, &n)) return false;
  MLDisownIntegerList(l, v, n);
  return true;
}

bool lire_reels(MLINK l) {
  double* v;
  long n;
  if (!MLGetRealList(l, &v, &n)) return false;
  MLDisownRealList(l, v, n);
  return true;
}

// Returns only whether a string was read, since the refusal cases have no use for its text.
bool lire_chaine(MLINK l) {
  const char* s;
  if (!MLGetString(l, &s)) return false;
  MLDisownString(l, s);
  return true;
}

// A value of the wrong kind: the getter fails with MLEGSEQ, and after
// MLClearError the program can skip the packet, reply, and go on.
TEST(Conversions, MauvaiseSorteRefuseeProprement) {
  // Many cases are near misses: 2.0 is whole but still not an integer, "1.5" is not parsed as a
  // number, and "Lis" is one letter short of List. In some lists the first element is fine and the
  // second is not, so the getter has to fail after it has begun.
  const cas_refus cas[] = {
      {"reels packes en entiers",
       [](MLINK l) {
         double v[] = {1, 2};
         return MLPutRealList(l, v, 2) != 0;
       },
       lire_entiers},
      {"List avec un reel en entiers",
       [](MLINK l) {
         return MLPutFunction(l, "List", 2) && MLPutInteger(l, 0) && MLPutReal(l, 1.5);
       },
       lire_entiers},
      {"List avec une chaine en reels",
       [](MLINK l) {
         return MLPutFunction(l, "List", 2) && MLPutReal(l, 10) && MLPutString(l, "5");
       },
       lire_reels},
      {"List imbriquee en reels",
       [](MLINK l) { return MLPutFunction(l, "List", 1) && MLPutFunction(l, "List", 0); },
       lire_reels},
      {"tableau a deux dimensions en reels",
       [](MLINK l) {
         double v[] = {1, 2};
         long d[] = {1, 2};
         return MLPutRealArray(l, v, d, nullptr, 2) != 0;
       },
       lire_reels},
      {"autre tete que List en entiers",
       [](MLINK l) { return MLPutFunction(l, "f", 1) && MLPutInteger(l, 0); }, lire_entiers},
      {"entier seul en liste", [](MLINK l) { return MLPutInteger(l, 3) != 0; }, lire_entiers},
      {"entier hors de 32 bits dans une List",
       [](MLINK l) { return MLPutFunction(l, "List", 1) && MLPutInteger64(l, int64_t(1) << 40); },
       lire_entiers},
      {"reel en entier", [](MLINK l) { return MLPutReal(l, 2.0) != 0; },
       [](MLINK l) {
         int v;
         return MLGetInteger(l, &v) != 0;
       }},
      {"entier hors de 32 bits",
       [](MLINK l) { return MLPutInteger64(l, -(int64_t(1) << 35)) != 0; },
       [](MLINK l) {
         int v;
         return MLGetInteger(l, &v) != 0;
       }},
      {"chaine en reel", [](MLINK l) { return MLPutString(l, "1.5") != 0; },
       [](MLINK l) {
         double v;
         return MLGetReal(l, &v) != 0;
       }},
      {"entier en chaine", [](MLINK l) { return MLPutInteger(l, 0) != 0; }, lire_chaine},
      {"symbole en chaine", [](MLINK l) { return MLPutSymbol(l, "SysamSP5") != 0; }, lire_chaine},
      {"liste en chaine", [](MLINK l) { return MLPutFunction(l, "List", 0) != 0; }, lire_chaine},
      {"chaine pour List", [](MLINK l) { return MLPutString(l, "List") != 0; },
       [](MLINK l) {
         long n;
         return MLCheckFunction(l, "List", &n) != 0;
       }},
      {"autre tete pour List", [](MLINK l) { return MLPutFunction(l, "Lis", 0) != 0; },
       [](MLINK l) {
         long n;
         return MLCheckFunction(l, "List", &n) != 0;
       }},
  };
  paire p;
  ASSERT_TRUE(p.bonne());
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // Each case travels as CallPacket[2, {value, 99}]. The 99 stays unread behind the refused
    // value, so MLNewPacket has something real to skip.
    ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
    ASSERT_TRUE(MLPutInteger(p.hote, 2));
    ASSERT_TRUE(MLPutFunction(p.hote, "List", 2));
    ASSERT_TRUE(c.ecrire(p.hote));
    ASSERT_TRUE(MLPutInteger(p.hote, 99));
    ASSERT_TRUE(MLEndPacket(p.hote));

    ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
    int n;
    long k;
    ASSERT_TRUE(MLGetInteger(p.prog, &n));
    ASSERT_TRUE(MLCheckFunction(p.prog, "List", &k));
    EXPECT_FALSE(c.lire(p.prog));
    EXPECT_EQ(MLError(p.prog), MLEGSEQ);
    EXPECT_FALSE(MLGetInteger(p.prog, &n));  // the link stays in error until cleared
    // Must come before the reply, as the link refuses work while the error stands.
    ASSERT_TRUE(MLClearError(p.prog));
    ASSERT_TRUE(MLPutSymbol(p.prog, "$Failed"));
    ASSERT_TRUE(MLEndPacket(p.prog));
    // The rest of the call is dropped after replying, which shows that unread input does not
    // hinder writing.
    ASSERT_TRUE(MLNewPacket(p.prog));
    ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
    // The host must see this reply alone. The pair serves every case, so anything left over would
    // upset the next one.
    EXPECT_EQ(lire_expression(p.hote), "$Failed");
  }
}

// Real getters take integers; the integer getters and MLGetString take only
// their own kind (the refusals are above).
TEST(Conversions, ReelsAcceptentLesEntiers) {
  paire p;
  ASSERT_TRUE(p.bonne());
  // Three expressions are flushed with no packet end, so the program reads them directly, without
  // MLNextPacket or MLNewPacket.
  ASSERT_TRUE(MLPutInteger(p.hote, -12));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 10));
  ASSERT_TRUE(MLPutInteger(p.hote, 5));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 0));
  ASSERT_TRUE(MLFlush(p.hote));
  double r;
  ASSERT_TRUE(MLGetReal(p.prog, &r));
  EXPECT_EQ(r, -12.0);
  double* v;
  long n;
  // The elements went out as integer tokens; the getter widens each to a double.
  ASSERT_TRUE(MLGetRealList(p.prog, &v, &n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(v[0], 10.0);
  EXPECT_EQ(v[1], 5.0);
  MLDisownRealList(p.prog, v, n);
  int* e;
  // An empty List has no element of the wrong kind, so the integer getter takes it and still gives
  // a non-null pointer to release.
  ASSERT_TRUE(MLGetIntegerList(p.prog, &e, &n));
  EXPECT_EQ(n, 0);
  EXPECT_NE(e, nullptr);
  MLDisownIntegerList(p.prog, e, n);
}

}  // namespace
