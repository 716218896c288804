// A hostile or broken host: raw bytes on the socket instead of our library.
// Every case ends in a link error, never a crash, a big allocation or a
// hang; then random garbage and random damage to a sound stream, with a
// fixed seed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "paire.h"

namespace {

using octets = std::vector<std::uint8_t>;

// The low byte goes first, whatever the machine's own byte order: version 1 goes out as 1, 0, 0,
// 0.
void u32(octets& o, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) o.push_back(std::uint8_t(v >> (8 * k)));
}
// Low half first, so all eight bytes run from lowest to highest; the first cast drops the upper 32
// bits.
void u64(octets& o, std::uint64_t v) {
  u32(o, std::uint32_t(v));
  u32(o, std::uint32_t(v >> 32));
}
// The left side is taken by value, so a piece shared by many cases, such as appel, is never
// altered.
octets operator+(octets a, const octets& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The wire of README.md, written by hand.
octets trame(char type, const octets& charge, std::uint32_t longueur) {
  // longueur is written as given, not checked against charge, so a case can announce more than it
  // sends: the cut frame claims 50 bytes and carries the 9 of entier(1).
  octets o{std::uint8_t(type)};
  u32(o, longueur);
  return o + charge;
}
octets trame(char type, const octets& charge) {
  return trame(type, charge, static_cast<std::uint32_t>(charge.size()));
}
// magie must hold at least four characters; its NUL is not sent. The whole greeting is 1 + 4 + 8 =
// 13 bytes, a size that DommagesAleatoires relies on.
octets bonjour(const char* magie = "ACQL", std::uint32_t version = 1) {
  octets c(magie, magie + 4);
  u32(c, version);
  return trame('H', c);
}
octets donnees(const octets& jetons) { return trame('D', jetons); }
// Writes only the argument count and the head. The arguments are whatever tokens the caller
// appends, so n can disagree with them.
octets fonction(std::uint32_t n, const std::string& tete) {
  octets o{'F'};
  u32(o, n);
  u32(o, static_cast<std::uint32_t>(tete.size()));
  return o + octets(tete.begin(), tete.end());
}
octets texte(char etiquette, const std::string& s, std::uint32_t longueur) {
  octets o{std::uint8_t(etiquette)};
  u32(o, longueur);
  return o + octets(s.begin(), s.end());
}
octets chaine(const std::string& s) { return texte('S', s, static_cast<std::uint32_t>(s.size())); }
// The cast to unsigned wraps modulo 2^64, so -1 becomes eight 0xff bytes.
octets entier(std::int64_t v) {
  octets o{'I'};
  u64(o, static_cast<std::uint64_t>(v));
  return o;
}
// Takes the bit pattern rather than a double: 0x4024000000000000 is 10.0.
octets reel_brut(std::uint64_t bits) {
  octets o{'R'};
  u64(o, bits);
  return o;
}
// n is what the token announces, vrais what really follows: (1000, 10) promises 4000 bytes and
// carries 40.
octets entiers_packes(std::uint32_t n, std::uint32_t vrais) {
  octets o{'i'};
  u32(o, n);
  for (std::uint32_t k = 0; k < vrais; ++k) u32(o, k);
  return o;
}
// Neither the product of dims nor the flag is tied to vrais, the number of 1.0 values written. A
// flag of 1 calls for heads after it, which this helper cannot write; flux_sain builds that form
// by hand.
octets tableau(const std::vector<std::uint32_t>& dims, std::uint8_t drapeau, std::uint32_t vrais) {
  octets o{'r'};
  u32(o, static_cast<std::uint32_t>(dims.size()));
  for (auto d : dims) u32(o, d);
  o.push_back(drapeau);
  for (std::uint32_t k = 0; k < vrais; ++k) u64(o, 0x3ff0000000000000ull);
  return o;
}
const octets fin{'E'};

// A raw listening socket; the program's link connects to it.
struct hote_brut {
  // client is -1 whenever no connection is held, which tells the destructor whether it has one
  // left to close.
  int ecoute = -1, client = -1;
  MLENV env = MLInitialize(nullptr);
  MLINK prog = nullptr;

  hote_brut() {
    essai::borner(10);
    ecoute = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof a;
    // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
    // back for the link name. On failure prog stays null, which the tests check before going on.
    if (bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ecoute, 1) != 0 ||
        getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t) != 0)
      return;
    essai::arguments args({"acquisition", "-linkmode", "connect", "-linkname",
                           std::to_string(ntohs(a.sin_port)) + "@127.0.0.1", "-linkprotocol",
                           "TCPIP"});
    int e;
    // One thread plays both sides: the listen backlog lets the connection complete before accept
    // runs. Opening must not wait for the greeting, since no byte is sent until envoyer_et_fermer.
    prog = MLOpenArgcArgv(env, args.argc(), args.argv(), &e);
    client = accept(ecoute, nullptr, nullptr);
    MLSetYieldFunction(prog, essai::attente_bornee);
  }
  // The link is closed before the environment it was opened in.
  ~hote_brut() {
    if (client >= 0) close(client);
    close(ecoute);
    MLClose(prog);
    MLDeinitialize(env);
  }
  // Sends the bytes, then closes: the program sees the end of the stream.
  void envoyer_et_fermer(const octets& o) {
    std::size_t fait = 0;
    while (fait < o.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken
      // connection into an error return instead of a SIGPIPE that would end the test process. The
      // program reads only after this returns, on the same thread, so a stream must fit in the
      // socket buffers.
      ssize_t r = send(client, o.data() + fait, o.size() - fait, MSG_NOSIGNAL);
      if (r <= 0) break;
      fait += static_cast<std::size_t>(r);
    }
    close(client);
    client = -1;
  }
};

// Reads packets and their expressions until the link fails; the error.
int lire_jusqu_a_l_erreur(MLINK l) {
  // The bound stops a reader that keeps finding packets without ever failing; MLError then gives
  // MLEOK, which no caller expects.
  for (int k = 0; k < 10000; ++k) {
    if (!MLNextPacket(l)) break;
    essai::lire_expression(l);
    if (MLError(l)) break;
  }
  return MLError(l);
}

// erreur separates bytes that break the format (MLEGBAD), a stream that stops too soon (MLEDEAD)
// and sound tokens in the wrong place (MLEGSEQ).
struct cas_hostile {
  const char* nom;
  octets flux;
  int erreur;
};

TEST(Hostile, FluxMalFormes) {
  // Opens a call of two arguments and gives the first, so the token appended by a case is read as
  // the second.
  const octets appel = fonction(2, "CallPacket") + entier(1);
  // Limits are tried one past their value. Four dimensions of 0x10000 multiply to 2^64, which
  // wraps to 0 in 64 bits, and {0, 0xffffffff} has a true product of 0, so the product alone
  // cannot reveal either. A token cut inside a complete frame gives MLEGBAD, while a frame cut by
  // the end of the stream gives MLEDEAD.
  const cas_hostile cas[] = {
      {"des donnees avant le bonjour", donnees(appel + fonction(0, "List") + fin), MLEGBAD},
      {"un autre protocole", bonjour("HTTP"), MLEGBAD},
      {"une autre version", bonjour("ACQL", 2), MLEGBAD},
      {"deux bonjours", bonjour() + bonjour(), MLEGBAD},
      {"une sorte de trame inconnue", bonjour() + trame('Z', {}), MLEGBAD},
      {"une trame annoncee immense", bonjour() + trame('D', entier(1), 0xffffffffu), MLEGBAD},
      {"une trame au-dela de la borne", bonjour() + trame('D', entier(1), (256u << 20) + 1),
       MLEGBAD},
      {"un message de mauvaise taille", bonjour() + trame('M', {1, 0, 0, 0, 0}), MLEGBAD},
      {"une chaine plus longue que sa trame", bonjour() + donnees(appel + texte('S', "abc", 4)),
       MLEGBAD},
      {"une chaine au-dela de la borne",
       bonjour() + donnees(appel + texte('S', "abc", (64u << 20) + 1)), MLEGBAD},
      {"une tete vide", bonjour() + donnees(fonction(0, "") + fin), MLEGBAD},
      {"un symbole vide", bonjour() + donnees(texte('Y', "", 0) + fin), MLEGBAD},
      {"trop d'arguments", bonjour() + donnees(fonction((1u << 24) + 1, "List") + fin), MLEGBAD},
      {"un entier coupe", bonjour() + donnees(appel + octets{'I', 1, 2, 3}), MLEGBAD},
      {"une liste packee plus longue que sa trame",
       bonjour() + donnees(appel + entiers_packes(1000, 10)), MLEGBAD},
      {"une liste packee immense", bonjour() + donnees(appel + entiers_packes(0xffffffffu, 2)),
       MLEGBAD},
      {"un tableau sans dimension", bonjour() + donnees(appel + tableau({}, 0, 0)), MLEGBAD},
      {"un tableau trop profond",
       bonjour() + donnees(appel + tableau(std::vector<std::uint32_t>(65, 1), 0, 1)), MLEGBAD},
      {"des dimensions qui debordent",
       bonjour() + donnees(appel + tableau({0x10000, 0x10000, 0x10000, 0x10000}, 0, 1)), MLEGBAD},
      {"une dimension enorme et une nulle",
       bonjour() + donnees(appel + tableau({0, 0xffffffffu}, 0, 0)), MLEGBAD},
      {"des tetes mal marquees", bonjour() + donnees(appel + tableau({1}, 2, 1)), MLEGBAD},
      {"une etiquette inconnue", bonjour() + donnees(appel + octets{'?'}), MLEGBAD},
      {"une trame coupee", bonjour() + trame('D', entier(1), 50), MLEDEAD},
      {"un en-tete coupe", bonjour() + octets{'D', 9, 0}, MLEDEAD},
      {"un bonjour coupe", octets{'H', 8, 0, 0, 0, 'A'}, MLEDEAD},
      {"rien du tout", {}, MLEDEAD},
      {"un paquet sans fin", bonjour() + donnees(appel + fonction(0, "List")), MLEDEAD},
      {"une liste qui finit avec le paquet",
       bonjour() + donnees(fonction(3, "List") + entier(1) + fin), MLEGSEQ},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    essai::borner(10);
    hote_brut h;
    ASSERT_NE(h.prog, nullptr);
    h.envoyer_et_fermer(c.flux);
    EXPECT_EQ(lire_jusqu_a_l_erreur(h.prog), c.erreur);
    // Asked a second time, because reading the error must not clear it.
    EXPECT_EQ(MLError(h.prog), c.erreur);
  }
}

// A sound stream: every token kind, packets, messages.
octets flux_sain() {
  // The List announces 5 and holds a string, a real, a packed list, a 2 x 3 array (hence 6 reals)
  // and a symbol.
  octets d = fonction(2, "CallPacket") + entier(3) + fonction(5, "List") + chaine("SysamSP5") +
             reel_brut(0x4024000000000000ull) + entiers_packes(4, 4) + tableau({2, 3}, 0, 6) +
             texte('Y', "End", 3) + fin;
  // An array with its head spelled out: one dimension of 2, flag 1, the length 4 and "List", then
  // two zero reals.
  octets t{'r'};
  u32(t, 1);
  u32(t, 2);
  t.push_back(1);
  u32(t, 4);
  t.insert(t.end(), {'L', 'i', 's', 't'});
  u64(t, 0);
  u64(t, 0);
  octets m{2, 0, 0, 0, 0, 0, 0, 0};
  // The last packet, f[g[-1]], is split over two frames, so an expression has to continue across a
  // frame boundary.
  return bonjour() + donnees(d) + trame('M', m) + donnees(fonction(1, "EvaluatePacket") + t + fin) +
         donnees(fonction(1, "f") + fonction(1, "g")) + donnees(entier(-1) + fin);
}

TEST(Hostile, DommagesAleatoires) {
  // Every case draws from this one generator, so adding or removing a draw changes all the cases
  // after it.
  std::mt19937 alea(20240613u);
  const octets sain = flux_sain();
  {
    // The sound stream itself reads to its end, then to the end of the link.
    hote_brut h;
    ASSERT_NE(h.prog, nullptr);
    h.envoyer_et_fermer(sain);
    EXPECT_EQ(lire_jusqu_a_l_erreur(h.prog), MLEDEAD);
  }
  for (int essai_n = 0; essai_n < 400; ++essai_n) {
    SCOPED_TRACE(essai_n);
    essai::borner(10);
    octets o = sain;
    int sorte = essai_n % 4;
    if (sorte == 0) {  // a few bytes changed
      int n = 1 + int(alea() % 4);
      // A byte may be hit twice or receive its old value, so the stream can stay sound and simply
      // end in MLEDEAD.
      for (int k = 0; k < n; ++k) o[alea() % o.size()] = std::uint8_t(alea());
    } else if (sorte == 1) {  // cut short
      // The new size runs from 0 to one less than the full size, so something is always lost.
      o.resize(alea() % o.size());
    } else if (sorte == 2) {  // bytes inserted past the greeting
      // 13 is the length of the greeting, which stays whole so that the noise reaches the frame
      // and token readers.
      std::size_t ou = 13 + alea() % (o.size() - 13);
      octets bruit(1 + alea() % 16);
      for (auto& b : bruit) b = std::uint8_t(alea());
      o.insert(o.begin() + static_cast<long>(ou), bruit.begin(), bruit.end());
    } else {  // garbage, after a greeting or not
      // Here essai_n % 8 is 3 or 7, so half of these streams start with a sound greeting and half
      // with garbage.
      o = essai_n % 8 == 3 ? bonjour() : octets{};
      std::size_t n = alea() % 300;
      for (std::size_t k = 0; k < n; ++k) o.push_back(std::uint8_t(alea()));
    }
    hote_brut h;
    ASSERT_NE(h.prog, nullptr);
    h.envoyer_et_fermer(o);
    int e = lire_jusqu_a_l_erreur(h.prog);
    // Where the damage falls decides the error, so any of the three will do; MLEOK or another code
    // fails.
    EXPECT_TRUE(e == MLEDEAD || e == MLEGBAD || e == MLEGSEQ) << e;
  }
}

}  // namespace
