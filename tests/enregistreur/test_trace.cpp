// The trace as the replay reads it (refusals, bounds) and the replay itself
// (matching, divergence, empty reads, threads, times), in-process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "journal.h"
#include "rejeu.h"
#include "trace.h"

using namespace simulation;

namespace {

const char* const TRACE_SP5 =
    "enregistreur SP5 1\n"
    "chargement SP5_constructeur.dll 12\n"
    "# a comment\n"
    "10 2 p Present -> 1\n"
    "20 1 p EcrireRegistre 29 0\n"
    "30 1 a LireRegistre 36 -> 0\n"
    "40 5 a LireFifo -> 0 x17\n"
    "50 3 a LireFifo -> 4 16 32 48 64\n"
    "60 1 a EcrireRegistre 36 0\n";

// " 1 1 1 ..." : n words.
std::string mots(int n) {
  // Each word carries its leading space, so the result is appended straight after a count: "300" +
  // mots(2) gives "300 1 1".
  std::string s;
  for (int i = 0; i < n; ++i) s += " 1";
  return s;
}

// Fixes the unit and its entry points, so that a case differs from another by its text alone.
bool lire(const std::string& texte, trace& t, std::string& raison) {
  return lire_trace_texte(texte, "SP5", points_entree_sp5(), t, raison);
}

// mkstemp writes the name it picked over the X's, hence a local array rather than a literal. The
// caller removes the file. The checks are EXPECT because ASSERT returns without a value, which a
// function returning a string cannot do.
std::string fichier_temporaire(const std::string& contenu) {
  char modele[] = "/tmp/trace_XXXXXX";
  const int fd = mkstemp(modele);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(write(fd, contenu.data(), contenu.size()), static_cast<ssize_t>(contenu.size()));
    close(fd);
  }
  return modele;
}

// A file that is empty or cannot be opened gives an empty string.
std::string contenu(const std::string& chemin) {
  std::ifstream f(chemin);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(LectureTrace, ReadsEveryFieldOfACall) {
  trace t;
  std::string raison;
  ASSERT_TRUE(lire(TRACE_SP5, t, raison)) << raison;
  ASSERT_EQ(t.appels.size(), 6u);
  const auto& fifo = t.appels[4];
  EXPECT_EQ(fifo.ligne, 8u);
  EXPECT_EQ(fifo.section, 1u);
  EXPECT_EQ(fifo.temps_us, 50);
  EXPECT_EQ(fifo.duree_us, 3);
  EXPECT_EQ(fifo.fil, 'a');
  EXPECT_EQ(fifo.appel, "LireFifo");
  // The count stays at the head of the results: 4, then its four words.
  EXPECT_EQ(fifo.resultats, (std::vector<std::int32_t>{4, 16, 32, 48, 64}));
  // A run of 17 empty reads is a single entry with its repetitions, not 17 entries.
  EXPECT_EQ(t.appels[3].repetitions, 17);
  EXPECT_EQ(t.appels[3].resultats, (std::vector<std::int32_t>{0}));
  // The arguments are part of the call's text, which is what the replay compares; with no arrow on
  // the line the results are empty.
  EXPECT_EQ(t.appels[1].appel, "EcrireRegistre 29 0");
  EXPECT_TRUE(t.appels[1].resultats.empty());
}

TEST(LectureTrace, RefusesWhatIsNotACompleteTraceOfThisUnitAndVersion) {
  struct cas {
    const char* nom;
    std::string texte;
    // A part of the refusal's text, not the whole of it.
    const char* raison;
  };
  // A good heading, so that the cases built on it are refused for a later line.
  const std::string tete = "enregistreur SP5 1\n";
  // Out-of-range values sit just past their bound where there is one: 256 for 8 bits, 65536 for
  // 16, 4294967296 (2^32) for 32. In the case of 300 words the count and the words agree, so that
  // only the size of the buffer can refuse it.
  const cas table[] = {
      {"empty", "", "trace vide"},
      {"cut in the first line", "enregistreur SP", "ligne 1 : coupee"},
      {"cut in a call", tete + "10 2 p Present -> 1\n20 1 p EcrireRegis", "ligne 3 : coupee"},
      {"another version", "enregistreur SP5 2\n", "attendu 'enregistreur SP5 1'"},
      {"another unit", "enregistreur SYSAMPCI 1\n", "attendu 'enregistreur SP5 1'"},
      {"not a trace",
       "\x7f"
       "ELF\x01\x01\n",
       "premiere ligne"},
      {"unknown entry point", tete + "1 1 p AcquerirTable -> 0\n",
       "point d'entree inconnu 'AcquerirTable'"},
      {"negative time", tete + "-1 1 p Reset\n", "temps illisible"},
      {"time beyond bounds", tete + "99999999999999999999 1 p Reset\n", "temps illisible"},
      {"unknown thread", tete + "1 1 q Reset\n", "fil inconnu"},
      {"result missing", tete + "1 1 p LireRegistre 36\n", "LireRegistre sans resultat"},
      {"result of a void call", tete + "1 1 p Reset -> 1\n", "Reset ne rend rien"},
      {"register out of 8 bits", tete + "1 1 p LireRegistre 36 -> 256\n",
       "registre hors de 0..255"},
      {"result beyond 32 bits", tete + "1 1 p Present -> 4294967296\n", "resultat illisible"},
      {"fewer words than the count", tete + "1 1 a LireFifo -> 3 1 2\n", "2 mots pour 3"},
      {"more words than the buffer holds", tete + "1 1 a LireFifo -> 300" + mots(300) + "\n",
       "300 mots pour 300"},
      {"word beyond 16 bits", tete + "1 1 a LireFifo -> 1 65536\n", "mot hors de 0..65535"},
      {"run of zero reads", tete + "1 1 a LireFifo -> 0 x0\n", "lectures vides illisible"},
      {"run that delivered", tete + "1 1 a LireFifo -> 5 x3\n", "mal formee"},
  };
  for (const cas& c : table) {
    trace t;
    std::string raison;
    // EXPECT rather than ASSERT, so that one failing case does not hide those after it.
    EXPECT_FALSE(lire(c.texte, t, raison)) << c.nom;
    EXPECT_NE(raison.find(c.raison), std::string::npos) << c.nom << ": " << raison;
  }
}

TEST(LectureTrace, ATraceCutAnywhereIsRefusedOrReadToItsLastWholeLine) {
  const std::string texte = TRACE_SP5;
  // Every proper prefix, from nothing to all but the last line end. The heading is 19 characters
  // with its line end: a cut at 18 is refused, a cut at 19 reads as a trace without calls.
  for (std::size_t n = 0; n < texte.size(); ++n) {
    trace t;
    std::string raison;
    // The test on n comes first in the expectation below: at n = 0 there is no character before
    // the cut to look at, and an empty text is refused.
    const bool lue = lire(texte.substr(0, n), t, raison);
    // Only a cut just after a line end leaves a shorter trace that reads.
    EXPECT_EQ(lue, n > 0 && texte[n - 1] == '\n') << n << ": " << raison;
  }
}

TEST(LectureTrace, ReadsTheFileItIsGiven) {
  const std::string chemin = fichier_temporaire(TRACE_SP5);
  trace t;
  std::string raison;
  EXPECT_TRUE(lire_trace(chemin, "SP5", points_entree_sp5(), t, raison)) << raison;
  EXPECT_EQ(t.appels.size(), 6u);
  std::remove(chemin.c_str());
  // The same path once the file is gone: the reason must now speak of the file, not of its
  // content.
  EXPECT_FALSE(lire_trace(chemin, "SP5", points_entree_sp5(), t, raison));
  EXPECT_NE(raison.find("impossible a lire"), std::string::npos) << raison;
}

// A replay key naming what has no end, or what opening would block on, is
// refused at once; a file that is not a trace is refused on its first line.
TEST(LectureTrace, RefusesWhatIsNotARegularTraceFileWithoutReadingIt) {
  const std::string tube = fichier_temporaire("") + ".tube";
  // mkfifo fails on a name that exists, so the name is cleared first. Nothing ever writes to this
  // pipe: a plain blocking open for reading would wait on it forever.
  std::remove(tube.c_str());
  ASSERT_EQ(mkfifo(tube.c_str(), 0600), 0);
  char dossier[] = "/tmp/trace_dossierXXXXXX";
  ASSERT_NE(mkdtemp(dossier), nullptr);
  for (const std::string& chemin :
       {std::string("/dev/zero"), std::string("/dev/urandom"), tube, std::string(dossier)}) {
    trace t;
    std::string raison;
    // The time is checked as well as the reason, since reading on for a while before refusing
    // would give the same text.
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_FALSE(lire_trace(chemin, "SP5", points_entree_sp5(), t, raison)) << chemin;
    EXPECT_EQ(raison, "ce n'est pas un fichier ordinaire") << chemin;
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(1)) << chemin;
  }
  std::remove(tube.c_str());
  rmdir(dossier);
  // 32 MiB of zeros without a line end: refused on its first 4 KiB.
  const std::string zeros = fichier_temporaire(std::string(32u << 20, '\0'));
  trace t;
  std::string raison;
  EXPECT_FALSE(lire_trace(zeros, "SP5", points_entree_sp5(), t, raison));
  // The reason must begin with these words. Only its first 80 characters are shown on failure, in
  // case it quotes a very long line.
  EXPECT_EQ(raison.rfind("premiere ligne ", 0), 0u) << raison.substr(0, 80);
  std::remove(zeros.c_str());
}

// ---- The replay ----------------------------------------------------------------

struct Rejeu : ::testing::Test {
  std::string chemin_trace;
  std::string chemin_journal = fichier_temporaire("");
  std::FILE* erreurs = std::tmpfile();

  void TearDown() override {
    std::remove(chemin_trace.c_str());
    std::remove(chemin_journal.c_str());
    std::fclose(erreurs);
  }

  // Returns everything written since the start, not only what is new. The flush and the rewind are
  // required between writing and reading one stream, and `c` is an int so that a 0xFF byte is not
  // taken for EOF.
  std::string erreurs_ecrites() {
    std::fflush(erreurs);
    std::rewind(erreurs);
    std::string s;
    for (int c; (c = std::fgetc(erreurs)) != EOF;) s += static_cast<char>(c);
    return s;
  }
};

TEST_F(Rejeu, AnswersEachCallFromItsThreadsPartOfTheTrace) {
  chemin_trace = fichier_temporaire(TRACE_SP5);
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j, erreurs);
  ASSERT_FALSE(r.refusee());
  auto p = r.repondre("Present");
  ASSERT_FALSE(p.muette);
  EXPECT_EQ(*p.resultats, std::vector<std::int32_t>{1});
  // The other thread's calls come in their own order, whatever the main
  // thread does meanwhile.
  std::thread([&] {
    auto l = r.repondre("LireRegistre 36");
    ASSERT_FALSE(l.muette);
    EXPECT_EQ(*l.resultats, std::vector<std::int32_t>{0});
    // The run of empty reads before the delivery is skipped at once.
    auto f = r.lire_fifo();
    ASSERT_FALSE(f.muette);
    EXPECT_FALSE(f.lecture_vide);
    EXPECT_EQ(*f.resultats, (std::vector<std::int32_t>{4, 16, 32, 48, 64}));
    EXPECT_FALSE(r.repondre("EcrireRegistre 36 0").muette);
  }).join();
  EXPECT_FALSE(r.repondre("EcrireRegistre 29 0").muette);
  // Nothing is left over: the skipped run of 17 counts as consumed too.
  EXPECT_EQ(r.restants(), 0u);
  EXPECT_EQ(erreurs_ecrites(), "");
}

TEST_F(Rejeu, EmptyReadsAreAnsweredForAsLongAsTheDriverAsks) {
  chemin_trace = fichier_temporaire(
      "enregistreur SP5 1\n1 1 p EcrireRegistre 36 1\n2 9 p LireFifo -> -1 x3\n12 1 p EcrireRegistre 36 0\n");
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j, erreurs);
  EXPECT_FALSE(r.repondre("EcrireRegistre 36 1").muette);
  // The trace holds three empty reads and a thousand are asked for: the count recorded is no
  // limit. No delivery follows this run, so it is answered, with its own -1, until the driver
  // makes the next recorded call.
  for (int i = 0; i < 1000; ++i) {
    const auto f = r.lire_fifo();
    ASSERT_TRUE(f.lecture_vide) << i;
    EXPECT_EQ(f.vide, -1);
  }
  EXPECT_FALSE(r.repondre("EcrireRegistre 36 0").muette);
  EXPECT_EQ(erreurs_ecrites(), "");
}

TEST_F(Rejeu, SeveralRunsOfEmptyReadsBeforeADeliveryAreSkippedAtOnce) {
  chemin_trace = fichier_temporaire(
      "enregistreur SP5 1\n0 1 p LireFifo -> 0 x9\n1000000 1 p LireFifo -> 0 x8\n2000000 1 p LireFifo -> 2 5 6\n");
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j, erreurs);
  // The delivery is recorded two seconds in, but the immediate rhythm ignores times: the first
  // read passes both runs and returns it.
  const auto f = r.lire_fifo();
  ASSERT_FALSE(f.muette);
  ASSERT_FALSE(f.lecture_vide);
  EXPECT_EQ(*f.resultats, (std::vector<std::int32_t>{2, 5, 6}));
  EXPECT_EQ(r.restants(), 0u);
}

TEST_F(Rejeu, ADivergenceNamesItsTraceLineOnceAndTheUnitFallsSilent) {
  chemin_trace = fichier_temporaire(TRACE_SP5);
  {
    journal j(chemin_journal);
    rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j,
            erreurs);
    EXPECT_FALSE(r.repondre("Present").muette);
    EXPECT_TRUE(r.repondre("EcrireRegistre 29 2").muette);
    // Silent from then on, even for what the trace holds next.
    EXPECT_TRUE(r.repondre("EcrireRegistre 29 0").muette);
    EXPECT_TRUE(r.lire_fifo().muette);
    EXPECT_TRUE(r.muette());
  }
  const std::string ligne =
      "SP5_SIMULATION : divergence du rejeu, ligne 5 de la trace '" + chemin_trace +
      "' : trace 'EcrireRegistre 29 0', appel 'EcrireRegistre 29 2' ; l'unite ne repond plus\n";
  // Equality, not a search: three calls went unanswered after the first, and one message in all
  // was written, the same on the stream and in the journal.
  EXPECT_EQ(erreurs_ecrites(), ligne);
  EXPECT_EQ(contenu(chemin_journal), ligne);
}

TEST_F(Rejeu, ACallPastTheEndOfTheTraceIsADivergence) {
  chemin_trace = fichier_temporaire("enregistreur SP5 1\n10 2 p Present -> 1\n");
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j, erreurs);
  EXPECT_FALSE(r.repondre("Present").muette);
  // Reset is an entry point this unit knows; it diverges only because the single recorded call is
  // already used.
  EXPECT_TRUE(r.repondre("Reset").muette);
  EXPECT_NE(erreurs_ecrites().find("apres la fin de la trace"), std::string::npos);
}

TEST_F(Rejeu, ARefusedTraceLeavesTheUnitSilentFromTheStart) {
  // The call looks whole but its line end is missing, and a line cut in the middle of a number
  // would look the same.
  chemin_trace = fichier_temporaire("enregistreur SP5 1\n10 2 p Present -> 1");
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::immediat, "SP5_SIMULATION", j, erreurs);
  EXPECT_TRUE(r.refusee());
  EXPECT_TRUE(r.repondre("Present").muette);
  const std::string e = erreurs_ecrites();
  EXPECT_NE(e.find("refusee : ligne 2 : coupee avant sa fin"), std::string::npos) << e;
  EXPECT_EQ(contenu(chemin_journal), e);
}

TEST_F(Rejeu, InRealTimeCallsReturnAtTheirRecordedEnd) {
  using horloge = std::chrono::steady_clock;
  // The clock starts at the first call; the second ends 0.2 s later, and a
  // delivery is not due before 0.3 s.
  chemin_trace = fichier_temporaire(
      "enregistreur SP5 1\n0 0 p Present -> 1\n150000 50000 p Reset\n300000 1 p LireFifo -> 1 7\n"
      "chargement SP5_constructeur.dll 1\n5000000 0 p Present -> 1\n");
  journal j(chemin_journal);
  rejeu r(chemin_trace, "SP5", points_entree_sp5(), rythme::reel, "SP5_SIMULATION", j, erreurs);
  // Taken before the first call, so the replay's clock cannot have started earlier. The bounds at
  // 200 and 300 ms are lower ones, which a slow machine cannot break. Reset is due at 150000 +
  // 50000 us, that is 200 ms.
  const auto debut = horloge::now();
  EXPECT_FALSE(r.repondre("Present").nouvelle_section);
  EXPECT_FALSE(r.repondre("Reset").muette);
  EXPECT_GE(horloge::now() - debut, std::chrono::milliseconds(200));
  int vides = 0;
  // The trace records no empty read here: the replay answers them itself until the delivery is
  // due. At 5 ms a turn, about twenty fit between 200 and 300 ms.
  for (;;) {
    const auto f = r.lire_fifo();
    ASSERT_FALSE(f.muette);
    if (!f.lecture_vide) break;
    ++vides;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(horloge::now() - debut, std::chrono::milliseconds(300));
  // At least one empty answer shows that the read returned at once instead of waiting for the
  // delivery.
  EXPECT_GT(vides, 0);
  // Another load of the recorder: its times count from its own first call.
  const auto rechargement = horloge::now();
  EXPECT_TRUE(r.repondre("Present").nouvelle_section);
  // This call is recorded at 5 s. Counted on the first clock, already near 0.3 s, it would wait
  // about 4.7 s, so a limit of 4 s tells the two apart.
  EXPECT_LT(horloge::now() - rechargement, std::chrono::seconds(4));
}
