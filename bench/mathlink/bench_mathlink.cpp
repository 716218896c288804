// The link against raw loopback TCP, in one run:
//   aller_retour: CallPacket[4, {}] -> the integer 1, answered the way the
//     driver's dispatcher answers, against a raw ping-pong of the same byte
//     counts;
//   matrice: a request, then an 8 x 32767 real matrix (MLPutRealArray ->
//     MLGetRealArray), against the same bytes sent raw.
// At the end the ratios link / raw are printed (goals: round trip within
// 1.5 times raw, bulk at least half the raw throughput).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hote.h"
#include "mathlink.h"

namespace {

constexpr long LIGNES = 8, COLONNES = 32767;
// Bytes of a call and its reply on our wire (frame header included), so the
// raw ping-pong moves as much.
constexpr std::size_t OCTETS_APPEL = 5 + (9 + 10) + 9 + (9 + 4) + 1;
constexpr std::size_t OCTETS_REPONSE = 5 + 9 + 1;
constexpr std::size_t OCTETS_MATRICE = 5 + 1 + 4 + 8 + 1 + 8 * LIGNES * COLONNES + 1;

// ---- the link: host here, program in a thread ----

struct lien_bench {
  MLENV env = MLInitialize(nullptr);
  MLINK hote = nullptr, prog = nullptr;
  std::thread programme;
  std::vector<double> matrice;

  lien_bench() : matrice(static_cast<std::size_t>(LIGNES * COLONNES)) {
    for (std::size_t k = 0; k < matrice.size(); ++k) matrice[k] = static_cast<double>(k) * 1e-3;
    int e;
    hote = hote::ecouter(env, &e);
    std::string nom = std::to_string(hote::port(hote)) + "@127.0.0.1";
    char a0[] = "-linkmode", a1[] = "connect", a2[] = "-linkname", a4[] = "-linkprotocol", a5[] = "TCPIP";
    char* argv[] = {a0, a1, a2, nom.data(), a4, a5};
    prog = MLOpenArgcArgv(env, 6, argv, &e);
    MLConnect(hote);
    programme = std::thread([this] { repondre(); });
  }
  ~lien_bench() {
    appel(-1);
    programme.join();
    MLClose(prog);
    MLClose(hote);
    MLDeinitialize(env);
  }

  // The driver's answer loop, reduced to two functions: 4 replies 1, 9
  // replies the matrix, -1 ends.
  void repondre() {
    while (MLNextPacket(prog) == CALLPKT) {
      int n;
      long k;
      if (!MLGetInteger(prog, &n) || !MLCheckFunction(prog, "List", &k) || !MLNewPacket(prog)) break;
      if (n < 0) break;
      if (n == 9) {
        long d[] = {LIGNES, COLONNES};
        MLPutRealArray(prog, matrice.data(), d, nullptr, 2);
      } else {
        MLPutInteger(prog, 1);
      }
      if (!MLEndPacket(prog) || !MLNewPacket(prog)) break;
    }
  }

  bool appel(int n) {
    return MLPutFunction(hote, "CallPacket", 2) && MLPutInteger(hote, n) &&
           MLPutFunction(hote, "List", 0) && MLEndPacket(hote);
  }
};

void BM_lien_aller_retour(benchmark::State& etat) {
  lien_bench b;
  for (auto _ : etat) {
    int r = 0;
    if (!b.appel(4) || MLNextPacket(b.hote) != RETURNPKT || !MLGetInteger(b.hote, &r) ||
        !MLNewPacket(b.hote) || r != 1) {
      etat.SkipWithError("le lien a echoue");
      break;
    }
  }
}

void BM_lien_matrice(benchmark::State& etat) {
  lien_bench b;
  for (auto _ : etat) {
    double* d;
    long* dims;
    char** tetes;
    long prof;
    if (!b.appel(9) || MLNextPacket(b.hote) != RETURNPKT ||
        !MLGetRealArray(b.hote, &d, &dims, &tetes, &prof) || !MLNewPacket(b.hote)) {
      etat.SkipWithError("le lien a echoue");
      break;
    }
    benchmark::DoNotOptimize(d[prof]);
    MLDisownRealArray(b.hote, d, dims, tetes, prof);
  }
  etat.SetBytesProcessed(etat.iterations() * static_cast<long>(OCTETS_MATRICE));
}

// ---- raw TCP: the same byte counts, blocking sockets ----

struct brut_bench {
  int client = -1, serveur = -1;
  std::thread autre;
  std::size_t reponse;

  static bool tout_lire(int fd, std::uint8_t* p, std::size_t n) {
    while (n) {
      ssize_t r = recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  static bool tout_ecrire(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
      ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

  explicit brut_bench(std::size_t octets_reponse) : reponse(octets_reponse) {
    int ecoute = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof a;
    bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(ecoute, 1);
    getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t);
    client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    serveur = accept(ecoute, nullptr, nullptr);
    close(ecoute);
    int un = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    setsockopt(serveur, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    autre = std::thread([this] {
      std::vector<std::uint8_t> requete(OCTETS_APPEL), donnees(reponse, 0x5a);
      while (tout_lire(serveur, requete.data(), requete.size()) && requete[0] != 0xff)
        if (!tout_ecrire(serveur, donnees.data(), donnees.size())) break;
    });
  }
  ~brut_bench() {
    std::vector<std::uint8_t> fin(OCTETS_APPEL, 0xff);
    tout_ecrire(client, fin.data(), fin.size());
    autre.join();
    close(client);
    close(serveur);
  }
};

void brut(benchmark::State& etat, std::size_t octets_reponse) {
  brut_bench b(octets_reponse);
  std::vector<std::uint8_t> requete(OCTETS_APPEL, 1), recu(octets_reponse);
  for (auto _ : etat) {
    if (!brut_bench::tout_ecrire(b.client, requete.data(), requete.size()) ||
        !brut_bench::tout_lire(b.client, recu.data(), recu.size())) {
      etat.SkipWithError("la socket a echoue");
      break;
    }
    benchmark::DoNotOptimize(recu.data());
  }
  etat.SetBytesProcessed(etat.iterations() * static_cast<long>(octets_reponse));
}

void BM_brut_aller_retour(benchmark::State& etat) { brut(etat, OCTETS_REPONSE); }
void BM_brut_matrice(benchmark::State& etat) { brut(etat, OCTETS_MATRICE); }

// Remembers each benchmark's time per iteration for the ratios.
class rapporteur : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> temps;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        temps[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_brut_aller_retour)->UseRealTime();
BENCHMARK(BM_lien_aller_retour)->UseRealTime();
BENCHMARK(BM_brut_matrice)->UseRealTime();
BENCHMARK(BM_lien_matrice)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  rapporteur r;
  benchmark::RunSpecifiedBenchmarks(&r);
  auto ratio = [&](const char* lien, const char* brut_nom, const char* texte, const char* but) {
    auto a = r.temps.find(std::string(lien) + "/real_time");
    auto b = r.temps.find(std::string(brut_nom) + "/real_time");
    if (a == r.temps.end() || b == r.temps.end() || b->second <= 0) return;
    std::printf("\n%s : lien / brut = %.2f (%s)\n", texte, a->second / b->second, but);
  };
  ratio("BM_lien_aller_retour", "BM_brut_aller_retour", "aller-retour d'un appel", "but : au plus 1.5");
  ratio("BM_lien_matrice", "BM_brut_matrice", "matrice 8 x 32767 (duree)",
        "but : au plus 2, soit au moins la moitie du debit brut");
  benchmark::Shutdown();
  return 0;
}
