// Opening a link from its arguments, its name, listen mode, and the
// splitting of a command line.
#include <cstring>

#include "paire.h"

using essai::arguments;

namespace {

// One refused command line: `nom` labels the failure trace, `erreur` is the code the open must
// report, and `dans_le_texte` is a fragment the error text must contain, usually the option or
// value at fault.
struct cas_argv {
  const char* nom;
  std::vector<std::string> argv;
  int erreur;
  const char* dans_le_texte;
};

// Every row must make the open return null, set the row's code and give a text that begins with
// "Erreur : ". Most rows change one thing in an otherwise valid command line, so the fragment
// looked for shows which check refused it. The last row passes a 5000-character mode and expects
// "...", which means the text shortens a long value instead of repeating it whole.
TEST(Ouverture, ArgumentsManquantsOuMalFormes) {
  const cas_argv cas[] = {
      {"rien", {"acquisition"}, MLEARGV, "-linkmode"},
      {"sans -linkmode", {"-linkname", "5000", "-linkprotocol", "TCPIP"}, MLEARGV, "-linkmode"},
      {"mode inconnu",
       {"-linkmode", "launch", "-linkname", "5000", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "launch"},
      {"sans -linkname", {"-linkmode", "connect", "-linkprotocol", "TCPIP"}, MLEARGV, "-linkname"},
      {"valeur absente",
       {"-linkmode", "connect", "-linkprotocol", "TCPIP", "-linkname"},
       MLEARGV,
       "-linkname"},
      {"sans -linkprotocol", {"-linkmode", "listen", "-linkname", "0"}, MLEARGV, "-linkprotocol"},
      {"protocole inconnu",
       {"-linkmode", "listen", "-linkname", "0", "-linkprotocol", "SharedMemory"},
       MLEARGV,
       "TCPIP"},
      {"port non numerique",
       {"-linkmode", "connect", "-linkname", "abc@127.0.0.1", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "abc"},
      {"port trop grand",
       {"-linkmode", "connect", "-linkname", "70000", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "70000"},
      {"port negatif",
       {"-linkmode", "listen", "-linkname", "-1", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "-1"},
      {"port vide",
       {"-linkmode", "connect", "-linkname", "@127.0.0.1", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "PORT"},
      {"connexion au port 0",
       {"-linkmode", "connect", "-linkname", "0", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "PORT"},
      {"hote distant",
       {"-linkmode", "connect", "-linkname", "5000@10.0.0.1", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "127.0.0.1"},
      {"hote par son nom",
       {"-linkmode", "connect", "-linkname", "5000@example.org", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "127.0.0.1"},
      {"adresse mal formee",
       {"-linkmode", "connect", "-linkname", "5000@127.0.0.1.5", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "127.0.0.1"},
      {"ecoute sur une autre adresse",
       {"-linkmode", "listen", "-linkname", "0@0.0.0.0", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "127.0.0.1"},
      {"valeur tres longue",
       {"-linkmode", std::string(5000, 'x'), "-linkname", "0", "-linkprotocol", "TCPIP"},
       MLEARGV,
       "..."},
  };
  MLENV env = MLInitialize(nullptr);
  ASSERT_NE(env, nullptr);
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    arguments a(c.argv);
    // Preset to a value that no row expects, so an open that fails without writing its code is
    // caught.
    int e = -1;
    EXPECT_EQ(MLOpenArgcArgv(env, a.argc(), a.argv(), &e), nullptr);
    EXPECT_EQ(e, c.erreur);
    std::string texte = MLErrorString(env, e);
    // rfind with position 0 can only match at the very start, so this is a prefix test: 0 when the
    // text begins with the words, npos otherwise.
    EXPECT_EQ(texte.rfind("Erreur : ", 0), 0u) << texte;
    EXPECT_NE(texte.find(c.dans_le_texte), std::string::npos) << texte;
    // This matters for the 5000-character row: without the bound, a text quoting the whole value
    // would still pass the other checks.
    EXPECT_LT(texte.size(), 200u);
  }
  // No environment.
  arguments a({"-linkmode", "listen", "-linkname", "0", "-linkprotocol", "TCPIP"});
  // The arguments are valid here, so the null environment is the only reason left for the refusal.
  int e = -1;
  EXPECT_EQ(MLOpenArgcArgv(nullptr, a.argc(), a.argv(), &e), nullptr);
  EXPECT_EQ(e, MLEINIT);
  MLDeinitialize(env);
}

// Nobody listens: the link cannot be opened, and the text says where.
TEST(Ouverture, PersonneNEcoute) {
  MLENV env = MLInitialize(nullptr);
  // Listening on a port the system picks is how the test learns a number that was free, rather
  // than fixing one that another program may hold.
  MLINK l = hote::ecouter(env, nullptr);
  ASSERT_NE(l, nullptr);
  // The name is built before MLClose, since the port can't be asked of a closed link.
  std::string nom = std::to_string(hote::port(l)) + "@127.0.0.1";
  MLClose(l);  // the port was free a moment ago: nobody listens there now
  arguments a({"-linkmode", "connect", "-linkname", nom, "-linkprotocol", "TCPIP"});
  int e = 0;
  EXPECT_EQ(MLOpenArgcArgv(env, a.argc(), a.argv(), &e), nullptr);
  EXPECT_EQ(e, MLECONNECT);
  EXPECT_NE(std::string(MLErrorString(env, e)).find(nom), std::string::npos);
  MLDeinitialize(env);
}

// The link's name is the -linkname value; a listening link on port 0 is
// named by the port it got. Options are found anywhere, in any case, the
// first entry included; other arguments are left alone.
TEST(Ouverture, NomsEtModeEcoute) {
  MLENV env = MLInitialize(nullptr);
  // The mixed case of "-LinkMode", "Listen" and "tcpip" is deliberate: option names and these
  // values must match whatever their case.
  arguments ecoute({"-LinkMode", "Listen", "-linkname", "0", "-linkprotocol", "tcpip"});
  int e = -1;
  MLINK prog = MLOpenArgcArgv(env, ecoute.argc(), ecoute.argv(), &e);
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(e, MLEOK);
  // Port 0 was asked for, so the name must be the number really obtained: digits only and not "0".
  // The connecting side below depends on it.
  std::string port = MLName(prog);
  ASSERT_FALSE(port.empty());
  EXPECT_NE(port, "0");
  EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos);

  // The first two entries are no link options and must be skipped; the protocol comes before the
  // name to show that order doesn't matter.
  arguments connexion({"console", "-mathlink", "-linkmode", "connect", "-linkprotocol", "TCPIP",
                       "-linkname", port + "@localhost"});
  // Both ends run in this one thread, so this open has to return before `prog` reaches MLConnect;
  // a version that waited here for the other end to answer would hang.
  MLINK hote = MLOpenArgcArgv(env, connexion.argc(), connexion.argv(), &e);
  ASSERT_NE(hote, nullptr);
  EXPECT_EQ(std::string(MLName(hote)), port + "@localhost");
  // Set on both links before MLConnect, because that call and the read further down can wait for
  // the other end.
  MLSetYieldFunction(prog, essai::attente_bornee);
  MLSetYieldFunction(hote, essai::attente_bornee);
  essai::borner(10);
  ASSERT_TRUE(MLConnect(prog));
  ASSERT_TRUE(MLPutSymbol(prog, "End"));
  // Without the flush the symbol could stay in the buffer of `prog`, and the read below would wait
  // for it in the same thread.
  ASSERT_TRUE(MLFlush(prog));
  EXPECT_EQ(essai::lire_expression(hote), "End");

  // One peer only: the listening socket is gone once the first came.
  arguments autre({"-linkmode", "connect", "-linkname", port, "-linkprotocol", "TCPIP"});
  // `prog` is still open and connected at this point, so the failure shows that it takes no second
  // peer, not that the link has ended.
  EXPECT_EQ(MLOpenArgcArgv(env, autre.argc(), autre.argv(), &e), nullptr);
  EXPECT_EQ(e, MLECONNECT);
  MLClose(hote);
  MLClose(prog);
  MLDeinitialize(env);
}

// Waiting for a peer that does not come calls the yield function too, and
// gives up when it says so; the link can still accept afterwards.
TEST(Ouverture, AttenteDUnPairArretee) {
  MLENV env = MLInitialize(nullptr);
  MLINK ecoute = hote::ecouter(env, nullptr);
  ASSERT_NE(ecoute, nullptr);
  // Static because a lambda used as a plain function pointer can't capture a local variable.
  static int appels;
  // The initial value of a static is set only once, so the count is reset here for a test repeated
  // in the same process.
  appels = 0;
  // Returns 0 on calls one and two, then 1 from the third on, which is what makes MLConnect give
  // up.
  MLSetYieldFunction(ecoute, [](MLINK, MLYieldParameters) { return ++appels >= 3 ? 1 : 0; });
  EXPECT_FALSE(MLConnect(ecoute));
  EXPECT_EQ(MLError(ecoute), MLEABORT);
  EXPECT_GE(appels, 3);
  // The abort stays recorded on the link until it is cleared; the second MLConnect is tried only
  // after that.
  ASSERT_TRUE(MLClearError(ecoute));
  arguments a({"-linkmode", "connect", "-linkname", std::to_string(hote::port(ecoute)),
               "-linkprotocol", "TCPIP"});
  int e;
  MLINK pair = MLOpenArgcArgv(env, a.argc(), a.argv(), &e);
  ASSERT_NE(pair, nullptr);
  // The counter is already at 3 or more, so the old yield function would stop the new wait on its
  // first call.
  MLSetYieldFunction(ecoute, essai::attente_bornee);
  essai::borner(10);
  EXPECT_TRUE(MLConnect(ecoute));
  MLClose(pair);
  MLClose(ecoute);
  MLDeinitialize(env);
}

// Error texts must be available without an environment. The loop takes each number from MLEDEAD to
// MLETOOBIG, whether or not it has a constant of its own, and 9999 stands for a code outside that
// range.
TEST(Ouverture, TextesDErreur) {
  for (int code = MLEDEAD; code <= MLETOOBIG; ++code) {
    std::string t = MLErrorString(nullptr, code);
    EXPECT_EQ(t.rfind("Erreur : ", 0), 0u) << code;
  }
  EXPECT_EQ(std::string(MLErrorString(nullptr, 9999)).rfind("Erreur : ", 0), 0u);
}

// ---- MLScanString ----

struct cas_decoupe {
  // One line to split, with the two limits given to MLScanString and the result expected: the
  // entries in `attendu` and the unread part in `reste`.
  const char* nom;
  const char* ligne;
  std::size_t entrees;  // usable entries of the vector
  std::size_t octets;   // size of the character buffer
  std::vector<std::string> attendu;
  const char* reste;  // what *ligne points at afterwards
};

// Splitting stops at whichever limit comes first and leaves the unread part for a later call. Each
// argument costs its length plus a NUL: in 8 octets "abc" and "def" take 4 each, so "ghi" is left,
// while "abc def" fits exactly. An argument is never cut: "abcdefghij" needs 11 octets and stays
// whole in the line. Quotes are removed, the blanks inside them kept, and a pair of empty quotes
// gives an empty argument.
TEST(MLScanString, DecoupeDansSesBornes) {
  const cas_decoupe cas[] = {
      {"ligne ordinaire",
       "-linkmode connect -linkname 5000@127.0.0.1 -linkprotocol TCPIP",
       32,
       512,
       {"-linkmode", "connect", "-linkname", "5000@127.0.0.1", "-linkprotocol", "TCPIP"},
       ""},
      {"blancs multiples", "  a \t b\r\nc  ", 32, 512, {"a", "b", "c"}, ""},
      {"guillemets",
       "-linkname \"C:\\Program Files\\x\" b",
       32,
       512,
       {"-linkname", "C:\\Program Files\\x", "b"},
       ""},
      {"guillemets vides", "\"\" x", 32, 512, {"", "x"}, ""},
      {"ligne vide", "", 32, 512, {}, ""},
      {"rien que des blancs", "   ", 32, 512, {}, ""},
      {"vecteur plein", "a b c d e", 3, 512, {"a", "b", "c"}, "d e"},
      {"tampon plein", "abc def ghi", 32, 8, {"abc", "def"}, "ghi"},
      {"tampon exact", "abc def", 32, 8, {"abc", "def"}, ""},
      {"argument trop long pour le tampon", "abcdefghij", 32, 8, {}, "abcdefghij"},
      {"vecteur de taille nulle", "a", 0, 512, {}, "a"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // Canaries around both areas catch any write past their bounds.
    std::vector<char*> argv(c.entrees + 2, reinterpret_cast<char*>(0x1));
    std::vector<char> tampon(c.octets + 2, '#');
    // The usable area starts one past the front canary and holds `entrees` slots, so `fin` lands
    // on the back canary, which must never be written.
    char** debut = argv.data() + 1;
    char** fin = debut + c.entrees;
    // The line is passed as a writable char*, so it needs its own copy, and `ligne` still points
    // into that copy when it is checked below.
    std::string copie = c.ligne;
    char* ligne = copie.data();
    char* t = tampon.data() + 1;
    char* t_fin = t + c.octets;
    // `fin`, `ligne` and `t` are passed by address and come back moved: to the end of the entries
    // filled, to the unread text and to the end of the characters used.
    EXPECT_EQ(MLScanString(debut, &fin, &ligne, &t, t_fin), debut);
    // An ASSERT, since the loop below indexes `debut` by the expected count and would read canary
    // pointers as strings if fewer entries had been filled.
    ASSERT_EQ(static_cast<std::size_t>(fin - debut), c.attendu.size());
    for (std::size_t k = 0; k < c.attendu.size(); ++k)
      EXPECT_EQ(std::string(debut[k]), c.attendu[k]);
    // With room to spare, a null pointer follows the last entry and the slots after it stay
    // untouched: for "a b c" in 32 slots, slot 3 is null and slots 4 to 31 keep 0x1. A full vector
    // gets no null, as there is no slot for it.
    if (c.attendu.size() < c.entrees) {
      EXPECT_EQ(debut[c.attendu.size()], nullptr);
      for (std::size_t k = c.attendu.size() + 1; k < c.entrees; ++k)
        EXPECT_EQ(debut[k], reinterpret_cast<char*>(0x1));
    }
    // The rest starts at the next argument with the blanks before it already skipped: "d e", not "
    // d e".
    EXPECT_EQ(std::string(ligne), c.reste);
    EXPECT_LE(t, t_fin);
    EXPECT_EQ(argv.front(), reinterpret_cast<char*>(0x1));
    EXPECT_EQ(argv.back(), reinterpret_cast<char*>(0x1));
    EXPECT_EQ(tampon.front(), '#');
    EXPECT_EQ(tampon.back(), '#');
    for (char* q = t; q < t_fin; ++q) EXPECT_EQ(*q, '#');  // nothing written past the end used
  }
}

}  // namespace
