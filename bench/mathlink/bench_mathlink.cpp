// The link against raw loopback TCP between two processes, in one run:
//   P1: a call's round trip through the driver's own answer loop (the
//       program `acquisition` beside this one, installed through the link
//       library, then sent CallPacket[11, {1}] as raw bytes on the link's
//       socket, answers with the integer 0), against a raw ping-pong of the
//       same bytes with a child process; goal at most 1.15 times raw. The
//       same with the host's side through the library is printed beside.
//   P2: an 8 x 32767 real matrix (MLPutRealArray in a child process ->
//       MLGetRealArray here), against the same bytes sent raw and copied
//       into a fresh array, the least the API must do; goal at most 1.2.
//   P7: from the terminate message sent to an installed driver to the end
//       of its process, at most 1 ms (a child ended by a byte on a socket
//       printed beside it).
// The two sides of each goal run in alternating rounds and the figure is
// the median of the rounds' ratios, so a machine busy with something else
// for a while weighs on both sides alike.
//
// Usage: bench_mathlink [--pilote PATH] [--tours N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hote.h"
#include "mathlink.h"

namespace {

using horloge = std::chrono::steady_clock;

constexpr long LIGNES = 8, COLONNES = 32767;
// Bytes on our wire (frame header included) of CallPacket[11, {1}], of the
// integer reply, and of the matrix reply: the raw exchanges move as much.
constexpr std::size_t OCTETS_APPEL = 5 + (9 + 10) + 9 + (9 + 4) + 9 + 1;
constexpr std::size_t OCTETS_REPONSE = 5 + 9 + 1;
constexpr std::size_t OCTETS_MATRICE = 5 + 1 + 4 + 8 + 1 + 8 * LIGNES * COLONNES + 1;

[[noreturn]] void echec(const char* texte) {
  std::fprintf(stderr, "bench_mathlink : %s\n", texte);
  std::exit(1);
}

double secondes(horloge::time_point a, horloge::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- raw TCP between two processes ----

bool tout_lire(int fd, std::uint8_t* p, std::size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool tout_ecrire(int fd, const std::uint8_t* p, std::size_t n) {
  while (n) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// A child process that answers each request of OCTETS_APPEL bytes with
// `reponse` bytes until the connection closes.
struct brut {
  int fd = -1;
  pid_t enfant = -1;
  std::size_t reponse;

  explicit brut(std::size_t octets_reponse) : reponse(octets_reponse) {
    int ecoute = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof a;
    if (bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ecoute, 1) != 0 ||
        getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t) != 0)
      echec("socket brute impossible");
    enfant = fork();
    if (enfant == 0) {
      int s = accept(ecoute, nullptr, nullptr);
      int un = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
      std::vector<std::uint8_t> requete(OCTETS_APPEL), donnees(reponse, 0x5a);
      while (tout_lire(s, requete.data(), requete.size()))
        if (!tout_ecrire(s, donnees.data(), donnees.size())) break;
      _exit(0);
    }
    close(ecoute);
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      echec("connexion brute impossible");
    int un = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  }
  ~brut() {
    close(fd);
    waitpid(enfant, nullptr, 0);
  }

  bool echange(std::uint8_t* recu) {
    std::uint8_t requete[OCTETS_APPEL] = {1};
    return tout_ecrire(fd, requete, sizeof requete) && tout_lire(fd, recu, reponse);
  }
};

// ---- the link ----

// CallPacket[11, {1}] and its reply ReturnPacket[0] on our wire, as the
// link library writes them (the first calls of the run go through it and
// must give these very bytes).
const std::uint8_t APPEL[OCTETS_APPEL] = {
    'D', 51,  0,   0,   0,   'F', 2,   0,   0,   0, 10, 0, 0, 0, 'C', 'a', 'l', 'l', 'P',
    'a', 'c', 'k', 'e', 't', 'I', 11,  0,   0,   0, 0,  0, 0, 0, 'F', 1,   0,   0,   0,
    4,   0,   0,   0,   'L', 'i', 's', 't', 'I', 1, 0,  0, 0, 0, 0,   0,   0,   'E'};
const std::uint8_t REPONSE[OCTETS_REPONSE] = {'D', 10, 0, 0, 0, 'I', 0, 0, 0, 0, 0, 0, 0, 0, 'E'};

bool envoyer_appel(MLINK l, int n) {
  return MLPutFunction(l, "CallPacket", 2) && MLPutInteger(l, n) && MLPutFunction(l, "List", 1) &&
         MLPutInteger(l, 1) && MLEndPacket(l);
}

// The driver, started as a host starts it, installed, then called.
struct pilote {
  MLENV env = MLInitialize(nullptr);
  MLINK l = nullptr;
  long processus = -1;

  explicit pilote(const std::string& chemin) {
    int e;
    l = hote::ecouter(env, &e);
    if (!l) echec("ecoute impossible");
    processus = hote::lancer({chemin}, hote::port(l));
    if (processus < 0 || !MLConnect(l)) echec("le pilote n'a pas demarre");
    if (!hote::passer_installation(l)) echec("installation illisible");
  }
  ~pilote() {
    MLPutMessage(l, MLTerminateMessage);
    hote::attendre(processus, 10);
    MLClose(l);
    MLDeinitialize(env);
  }

  bool appel() {
    int r = -1;
    return envoyer_appel(l, 11) && MLNextPacket(l) == RETURNPKT && MLGetInteger(l, &r) &&
           MLNewPacket(l) && r == 0;
  }

  // The same call with raw bytes on the link's socket, as the anchor sends
  // them: the host is not what P1 measures (the real host is not ours), the
  // driver's answer loop and its side of the link are.
  bool appel_brut() {
    if (fd < 0) fd = static_cast<int>(hote::prise_brute(l));
    if (fd < 0) echec("la liaison garde des octets: pas de prise brute");
    std::uint8_t recu[OCTETS_REPONSE];
    return tout_ecrire(fd, APPEL, sizeof APPEL) && tout_lire(fd, recu, sizeof recu) &&
           std::memcmp(recu, REPONSE, sizeof recu) == 0;
  }
  int fd = -1;
};

// A child process whose link answers every call with the matrix.
struct source_matrice {
  MLENV env = MLInitialize(nullptr);
  MLINK l = nullptr;
  pid_t enfant = -1;

  source_matrice() {
    int e;
    l = hote::ecouter(env, &e);
    if (!l) echec("ecoute impossible");
    std::string nom = std::to_string(hote::port(l)) + "@127.0.0.1";
    enfant = fork();
    if (enfant == 0) {
      std::vector<double> m(static_cast<std::size_t>(LIGNES * COLONNES));
      for (std::size_t k = 0; k < m.size(); ++k) m[k] = static_cast<double>(k) * 1e-3;
      MLENV env2 = MLInitialize(nullptr);
      char a0[] = "-linkmode", a1[] = "connect", a2[] = "-linkname", a4[] = "-linkprotocol",
           a5[] = "TCPIP";
      char* argv[] = {a0, a1, a2, nom.data(), a4, a5};
      MLINK p = MLOpenArgcArgv(env2, 6, argv, &e);
      long d[] = {LIGNES, COLONNES};
      while (p && MLNextPacket(p) == CALLPKT && MLNewPacket(p))
        if (!MLPutRealArray(p, m.data(), d, nullptr, 2) || !MLEndPacket(p)) break;
      _exit(0);
    }
    if (!MLConnect(l)) echec("la source de la matrice ne s'est pas connectee");
  }
  ~source_matrice() {
    MLClose(l);
    waitpid(enfant, nullptr, 0);
    MLDeinitialize(env);
  }

  bool matrice() {
    double* d;
    long* dims;
    char** tetes;
    long prof;
    if (!envoyer_appel(l, 9) || MLNextPacket(l) != RETURNPKT ||
        !MLGetRealArray(l, &d, &dims, &tetes, &prof) || !MLNewPacket(l))
      return false;
    bool bon = prof == 2 && dims[0] == LIGNES && dims[1] == COLONNES && d[1] == 1e-3;
    MLDisownRealArray(l, d, dims, tetes, prof);
    return bon;
  }
};

// Raw bytes received, then copied into a fresh array, as MLGetRealArray
// must hand one out.
bool matrice_brute(brut& b, std::uint8_t* recu) {
  if (!b.echange(recu)) return false;
  auto* d = static_cast<double*>(std::malloc(8 * LIGNES * COLONNES));
  if (!d) return false;
  std::memcpy(d, recu + 5 + 1 + 4 + 8 + 1, 8 * LIGNES * COLONNES);
  volatile double x = d[1];
  static_cast<void>(x);
  std::free(d);
  return true;
}

// P7: a driver installed and answering, then the terminate message: the
// time until its process has ended (waitpid), status 0 checked.
double fin_apres_message(const std::string& chemin) {
  MLENV env = MLInitialize(nullptr);
  int e;
  MLINK l = hote::ecouter(env, &e);
  if (!l) echec("ecoute impossible");
  const long processus = hote::lancer({chemin}, hote::port(l));
  if (processus < 0 || !MLConnect(l) || !hote::passer_installation(l))
    echec("le pilote n'a pas demarre");
  int r = -1;
  if (!envoyer_appel(l, 11) || MLNextPacket(l) != RETURNPKT || !MLGetInteger(l, &r) ||
      !MLNewPacket(l))
    echec("appel rate avant la fin");
  const auto a = horloge::now();
  if (!MLPutMessage(l, MLTerminateMessage)) echec("message de fin impossible");
  int brut = 0;
  if (waitpid(static_cast<pid_t>(processus), &brut, 0) != static_cast<pid_t>(processus))
    echec("pilote perdu");
  const auto z = horloge::now();
  if (!WIFEXITED(brut) || WEXITSTATUS(brut) != 0) echec("le pilote n'a pas fini avec le statut 0");
  MLClose(l);
  MLDeinitialize(env);
  return secondes(a, z);
}

// The anchor of P7: a child process blocked on a socket ends when a byte
// comes; the time from the byte sent to its end.
double fin_brute() {
  int paire[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, paire) != 0) echec("socketpair impossible");
  const pid_t enfant = fork();
  if (enfant == 0) {
    std::uint8_t octet;
    static_cast<void>(recv(paire[1], &octet, 1, 0));
    _exit(0);
  }
  close(paire[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the child is waiting
  const std::uint8_t octet = 1;
  const auto a = horloge::now();
  if (!tout_ecrire(paire[0], &octet, 1)) echec("envoi brut rate");
  waitpid(enfant, nullptr, 0);
  const auto z = horloge::now();
  close(paire[0]);
  return secondes(a, z);
}

struct resultat {
  double lien_s, brut_s, ratio;
};

// Rounds of `n` operations on each side, alternating; medians.
template <class F, class G>
resultat mesurer(int tours, int n, F&& cote_lien, G&& cote_brut) {
  std::vector<double> l, b, r;
  for (int k = 0; k < n / 10 + 1; ++k)
    if (!cote_lien() || !cote_brut()) echec("echange rate pendant la mise en route");
  for (int t = 0; t < tours; ++t) {
    auto a = horloge::now();
    for (int k = 0; k < n; ++k)
      if (!cote_brut()) echec("echange brut rate");
    auto m = horloge::now();
    for (int k = 0; k < n; ++k)
      if (!cote_lien()) echec("echange par le lien rate");
    auto z = horloge::now();
    b.push_back(secondes(a, m) / n);
    l.push_back(secondes(m, z) / n);
    r.push_back(l.back() / b.back());
  }
  return {mediane(l), mediane(b), mediane(r)};
}

void afficher(const char* nom, const char* texte, const resultat& r, double but, const char* unite,
              double echelle) {
  std::printf("%s %s: link %.1f %s, raw %.1f %s, ratio %.3f (goal <= %.2f) %s\n", nom, texte,
              r.lien_s * echelle, unite, r.brut_s * echelle, unite, r.ratio, but,
              r.ratio <= but ? "MET" : "MISSED");
}

std::string dossier_du_programme() {
  char chemin[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n <= 0) return ".";
  std::string s(chemin, static_cast<std::size_t>(n));
  return s.substr(0, s.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  std::string chemin = dossier_du_programme() + "/acquisition";
  int tours = 61;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--pilote") == 0 && k + 1 < argc)
      chemin = argv[++k];
    else if (std::strcmp(argv[k], "--tours") == 0 && k + 1 < argc)
      tours = std::max(1, std::atoi(argv[++k]));
  }
  std::fflush(stdout);  // the children must not print our buffer again

  resultat p1, p1_lien, p2;
  {
    // Every process of P1 on the processor this one runs on, the anchor's
    // pair and the driver's alike (the children inherit it): a round trip
    // is then the work of both sides and two switches, never the wakeup of
    // an idle processor elsewhere, whose cost (tens of microseconds on a
    // virtual machine) comes or not with the scheduler's placement of the
    // moment and would decide the ratio alone.
    cpu_set_t avant, un;
    const bool epingle = sched_getaffinity(0, sizeof avant, &avant) == 0;
    if (epingle) {
      CPU_ZERO(&un);
      CPU_SET(sched_getcpu(), &un);
      sched_setaffinity(0, sizeof un, &un);
    }
    struct retour {
      bool actif;
      cpu_set_t masque;
      ~retour() {
        if (actif) sched_setaffinity(0, sizeof masque, &masque);
      }
    } remettre{epingle, avant};
    pilote p(chemin);
    pilote q(chemin);
    brut b(OCTETS_REPONSE);
    std::uint8_t recu[OCTETS_REPONSE];
    // Both drivers answer a few calls through the library first: the raw
    // bytes then follow a stream the library has left empty.
    for (int k = 0; k < 10; ++k)
      if (!p.appel() || !q.appel()) echec("appel rate pendant la mise en route");
    p1 = mesurer(
        tours, 200, [&] { return p.appel_brut(); }, [&] { return b.echange(recu); });
    p1_lien = mesurer(
        tours, 200, [&] { return q.appel(); }, [&] { return b.echange(recu); });
  }
  {
    source_matrice s;
    brut b(OCTETS_MATRICE);
    std::vector<std::uint8_t> recu(OCTETS_MATRICE);
    p2 = mesurer(
        tours, 4, [&] { return s.matrice(); }, [&] { return matrice_brute(b, recu.data()); });
  }
  std::vector<double> fins, fins_brutes;
  for (int t = 0; t < std::min(tours, 21); ++t) {
    fins.push_back(fin_apres_message(chemin));
    fins_brutes.push_back(fin_brute());
  }
  afficher("P1", "round trip of a call through the driver's answer loop (two processes)", p1, 1.15,
           "us", 1e6);
  std::printf(
      "   (for information, the host's side through the link library too: link %.1f us, raw %.1f us, "
      "ratio %.3f)\n",
      p1_lien.lien_s * 1e6, p1_lien.brut_s * 1e6, p1_lien.ratio);
  afficher("P2", "8 x 32767 real matrix, against raw transfer + copy into a fresh array", p2, 1.2,
           "us", 1e6);
  // Goal in absolute terms: the end of a session must not wait on a
  // timeout (it once waited for the link's 40 ms receive timeout).
  const double fin = mediane(fins), but_fin = 1e-3;
  std::printf(
      "P7 terminate message to the driver's exit: %.3f ms (goal <= %.1f ms) %s\n"
      "   (for information, a child process ended by a byte on a socket: %.3f ms)\n",
      fin * 1e3, but_fin * 1e3, fin <= but_fin ? "MET" : "MISSED", mediane(fins_brutes) * 1e3);
  return 0;
}
