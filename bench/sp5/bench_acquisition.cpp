// What a user feels of the SP5 reading loop, against anchors measured in the
// same run, each figure printed with its goal and MET or MISSED. A plain
// program (no benchmark library), so that the Windows build runs it under
// Wine too, with the simulated unit (SP5.dll) beside it and constant inputs
// (a computed waveform would measure the simulator):
//   - P3: a full-memory acquisition (one channel, 0.1 us, the most points,
//     rythme=immediat), repeated, against a plain decoding loop over the same
//     words (the unit's own LireFifo alone printed beside it: the figure
//     holds it, the anchor does not); and the first one, with fresh buffers;
//   - P4: a blocking acquisition in rythme=reel lasts its signal (start to
//     last sample) plus at most 10 % and 2 ms; a frame is visible in
//     nb_points_acquis, as CanPaquet reads it, at most 1 ms (2 ms under Wine)
//     after the end of its transfer (worst and 99th percentile), beside how
//     late the reader that sleeps (P5's anchor, on the driver's timer) had
//     each transfer in hand in the same run, the floor of any reader that
//     sleeps on this machine;
//   - P5: the process's CPU time over a real-time acquisition, as a fraction
//     of one core, blocking and in the background (polled every 0.1 s, the
//     poller's own CPU left out),
//     against a reader of the same unit that sleeps until each transfer is
//     due; natively at most twice that reader's, under Wine at most 5 % at
//     10 us and 2 % from 100 us.
// Usage: bench_acquisition [court | p3]   (court: shorter signals, for a smoke
// run; p3: the full-memory figures alone)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "can_etat.h"
#include "minuterie.h"
#include "module_sp5.h"
#include "operations_sp5.h"

namespace {

using horloge = std::chrono::steady_clock;

#if defined(_WIN32)
constexpr bool SOUS_WINDOWS = true;
#else
constexpr bool SOUS_WINDOWS = false;
#endif

int manques = 0;

double secondes_depuis(horloge::time_point t) {
  return std::chrono::duration<double>(horloge::now() - t).count();
}

double cpu_fil() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double cpu_processus() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `plancher`: what the system alone costs for the same figure, measured in
// the same run (-1: none), printed beside a goal missed; when it is above the
// goal `limite` itself, the goal cannot be met on this machine by any code,
// and the line says so.
void figure(const char* nom, double valeur, const char* unite, const char* but, bool tenu,
            double plancher = -1, double limite = 0) {
  std::printf("%-58s %10.4f %-4s goal %-26s %s", nom, valeur, unite, but, tenu ? "MET" : "MISSED");
  if (!tenu && plancher >= 0)
    std::printf(" (floor %.4f %s%s)", plancher, unite,
                plancher > limite ? ", above the goal: the system's own" : "");
  std::printf("\n");
  if (!tenu) ++manques;
  std::fflush(stdout);
}

void mesure(const char* nom, double valeur, const char* unite) {
  std::printf("%-58s %10.4f %-4s (anchor or report)\n", nom, valeur, unite);
  std::fflush(stdout);
}

bool preparer(etat_can& e, const char* rythme, double periode, int points) {
  const std::string config = std::string("rythme=") + rythme + ";e0=constante(1.5)";
#if defined(_WIN32)
  _putenv_s("SP5_SIMULATION", config.c_str());
#else
  setenv("SP5_SIMULATION", config.c_str(), 1);
#endif
  const int voie = 0;
  const double maximum = 10;
  if (sp5_ouvrir(e) != 1 || sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0) != 1 ||
      sp5_config_echantillon(e, periode, points) != 1) {
    std::printf("bench_acquisition: %s\n", e.message);
    return false;
  }
  return true;
}

// ---- P3 ------------------------------------------------------------------

// The anchor: the words of a full memory decoded as the driver must, into
// voltages and times, by a loop that knows nothing but its arrays. Its index
// is 32 bits, as the driver's frame count is (an acquisition has at most
// 2^24 frames): a 64-bit one converts to a double through the x87 unit in
// the 32-bit Windows build, a fifth to a half of the loop's time there, work the
// driver does not have to do.
__attribute__((noinline)) void decoder(const uint16_t* mots, int32_t n, double echelle,
                                       double periode, double* tensions, double* temps) {
  for (int32_t i = 0; i < n; ++i) {
    tensions[i] = ((mots[i] >> 4) - 2048) / 2048.0 * echelle;
    temps[i] = static_cast<double>(i) * periode * 0.000001;
  }
}

// The same loop with a 64-bit index, printed beside the anchor to show what
// the conversion alone costs on each build.
__attribute__((noinline)) void decoder_indice_64(const uint16_t* mots, int64_t n, double echelle,
                                                 double periode, double* tensions, double* temps) {
  for (int64_t i = 0; i < n; ++i) {
    tensions[i] = ((mots[i] >> 4) - 2048) / 2048.0 * echelle;
    temps[i] = static_cast<double>(i) * periode * 0.000001;
  }
}

// What the unit's library alone costs the same acquisition: LireFifo of
// every transfer, nothing decoded. Not the driver's, but in its figure.
double unite_seule(etat_can& e, int64_t n) {
  {
    sp5::acces_sp5 acces;
    acces.taille_transfert(e.taille_transfert);
    acces.vider_fifo();
    acces.modifier(sp5::CONTROLE, 0, sp5::CONTROLE_CONVERSION);
  }
  // One lock for all the calls, as the reading loop holds it over a stream
  // of deliveries: the library's own cost.
  const auto t0 = horloge::now();
  {
    sp5::acces_sp5 acces;
    for (int64_t a = 0; a < n;) {
      const int m = acces.lire_fifo();
      if (m <= 0) break;
      a += m;
    }
  }
  const double d = secondes_depuis(t0);
  sp5::acces_sp5 acces;
  acces.modifier(sp5::CONTROLE, sp5::CONTROLE_CONVERSION, 0);
  return d;
}

void p3() {
  auto e = std::make_unique<etat_can>();
  const auto t_ouverture = horloge::now();
  if (!preparer(*e, "immediat", 0.1, 262143)) return;
  // The process's first open maps the memory of the largest acquisition.
  mesure("P3 first open of the process and configuration", secondes_depuis(t_ouverture) * 1e3,
         "ms");
  const int32_t n = e->nb_echantillons;
  // The words the simulated unit delivers for constante(1.5) on the 10 V range.
  std::vector<uint16_t> mots(static_cast<size_t>(n), static_cast<uint16_t>((2048 + 307) << 4));
  std::vector<double> t1(static_cast<size_t>(n)), t2(static_cast<size_t>(n));
  double ancre = 1e9, repetee = 1e9, premiere = 1e9, unite = 1e9, ancre_64 = 1e9;
  // Alternated, so that both see the machine alike; each leaves the other's
  // 4 MB out of the caches, and the figures beside them are taken apart so
  // that they change neither's start.
  for (int k = 0; k < 30; ++k) {
    auto t0 = horloge::now();
    decoder(mots.data(), n, 10, 0.1, t1.data(), t2.data());
    ancre = std::min(ancre, secondes_depuis(t0));
    t0 = horloge::now();
    if (sp5_acquerir(*e) != 1) std::printf("bench_acquisition: %s\n", e->message);
    repetee = std::min(repetee, secondes_depuis(t0));
  }
  for (int k = 0; k < 10; ++k) {
    auto t0 = horloge::now();
    decoder_indice_64(mots.data(), n, 10, 0.1, t1.data(), t2.data());
    ancre_64 = std::min(ancre_64, secondes_depuis(t0));
    sp5_acquerir(*e);
  }
  for (int k = 0; k < 10; ++k) unite = std::min(unite, unite_seule(*e, n));
  for (int k = 0; k < 10; ++k) {
    donnees_liberer(*e);
    const auto t0 = horloge::now();
    sp5_acquerir(*e);
    premiere = std::min(premiere, secondes_depuis(t0));
  }
  mesure("P3 anchor: plain decoding loop, 262100 words", ancre * 1e3, "ms");
  mesure("P3 the same loop with a 64-bit index", ancre_64 * 1e3, "ms");
  mesure("P3 the unit's LireFifo alone, every transfer", unite * 1e3, "ms");
  mesure("P3 full memory, repeated acquisition", repetee * 1e3, "ms");
  mesure("P3 (repeated - the unit's LireFifo) / decoding loop", (repetee - unite) / ancre, "x");
  figure("P3 repeated acquisition / decoding loop", repetee / ancre, "x", "<= 1.2",
         repetee / ancre <= 1.2);
  // Its floor is the anchor: no acquisition decodes its words faster than
  // the plain loop, which on a slow stretch of this machine alone passes 1 ms.
  figure("P3 first acquisition, fresh buffers (best of 10)", premiere * 1e3, "ms", "<= 1.0 ms",
         premiere <= 1.0e-3, ancre * 1e3, 1.0);
  sp5_fermer(*e);
}

// ---- P4 and P5 -----------------------------------------------------------

struct cas {
  const char* nom;
  double periode;  // us
  int points;
};

// One channel; about a second each, except 1 us, which the memory bounds.
const cas CAS[] = {
    {"1 us", 1, 262143},  {"10 us", 10, 100000}, {"100 us", 100, 10000},
    {"1 ms", 1000, 1000}, {"0.1 s", 100000, 11},
};

// The anchor of P5: reads the unit the driver's way but sleeps until each
// transfer is due, then reads until it has come; returns its CPU fraction.
// P4's too: how late after its last sample each transfer was in its hands
// (one channel), into `retards`, what a reader that sleeps can do on this
// machine in the same run.
double lecteur_dormeur(etat_can& e, std::vector<double>& retards) {
  const int64_t total = e.nb_echantillons;
  const int64_t taille = std::max(1, e.taille_transfert);
  const double periode_s = e.periode * 1e-6;
  std::vector<double> tensions(static_cast<size_t>(total)), temps(static_cast<size_t>(total));
  const double cpu0 = cpu_processus();
  // The driver's own timer: under Windows the sleep the process chose.
  minuterie m;
  {
    sp5::acces_sp5 acces;
    acces.taille_transfert(e.taille_transfert);
    acces.vider_fifo();
    acces.modifier(sp5::CONTROLE, 0, sp5::CONTROLE_CONVERSION);
  }
  const auto t0 = horloge::now();
  int64_t a = 0;
  while (a < total) {
    // The transfer is due with its last sample (one channel: a word a frame).
    const double du = static_cast<double>(a + taille - 1) * periode_s;
    m.dormir_jusqua(
        t0 + std::chrono::duration_cast<horloge::duration>(std::chrono::duration<double>(du)));
    int n;
    {
      sp5::acces_sp5 acces;
      n = acces.lire_fifo();
    }
    n = std::min(n, sp5::TAILLE_FIFO);
    if (n > total - a) n = static_cast<int>(total - a);
    if (n > 0) retards.push_back(secondes_depuis(t0) - static_cast<double>(a + n - 1) * periode_s);
    for (int i = 0; i < n; ++i) {
      tensions[static_cast<size_t>(a + i)] = sp5::tension_mot(sp5::contexte.tampon_fifo[i], 10);
      temps[static_cast<size_t>(a + i)] = static_cast<double>(a + i) * periode_s;
    }
    a += n;
  }
  const double duree = secondes_depuis(t0);
  {
    sp5::acces_sp5 acces;
    acces.modifier(sp5::CONTROLE, sp5::CONTROLE_CONVERSION, 0);
  }
  return (cpu_processus() - cpu0) / duree;
}

// The floor of P5: a thread that does nothing but sleep over `duree` and wake
// every `pas`, as the driver's wait must (on the command thread every
// SOMMEIL_BLOQUANTE: natively the sleep that a termination request or a host
// gone wakes still ends every 10 s, under Windows no sleep lasts more than
// 100 ms; in the background every second): the CPU of those wake-ups alone,
// which no wait keeping that bound can go below. In the background the
// thread's creation is counted as the driver's is (the creator's own CPU left
// out).
constexpr std::chrono::milliseconds SOMMEIL_BLOQUANTE{
    SOUS_WINDOWS ? 100 : 1000};  // sp5/acquisition_sp5.cpp
constexpr std::chrono::milliseconds SOMMEIL_FOND{1000};

#if !defined(_WIN32)
// What the program's link room installs for the drivers' waits
// (link/boucle.cpp), with the same system calls on the blocking thread: the
// question lets the window's messages through and reads the link once
// without waiting; the wait sleeps on the link's socket and the signals'
// pipe. A socket pair stands for the link and a pipe for the signals;
// nothing ever arrives on them. Other threads only read flags there, nothing
// here.
struct lien_simule {
  int prises[2] = {-1, -1};
  int tube[2] = {-1, -1};
  std::thread::id fil;
};
lien_simule lien_bench;

bool question_bench() {
  if (std::this_thread::get_id() != lien_bench.fil) return true;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {}
  char octet;
  static_cast<void>(recv(lien_bench.prises[0], &octet, 1, MSG_DONTWAIT));
  return true;
}

reveil attente_bench(horloge::time_point echeance) {
  if (std::this_thread::get_id() != lien_bench.fil) return reveil::indisponible;
  const int descripteurs[2] = {lien_bench.prises[0], lien_bench.tube[0]};
  return minuterie::veiller_jusqua(echeance, descripteurs, 2) ? reveil::evenement
                                                              : reveil::echeance;
}

void installer_lien_bench() {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, lien_bench.prises) != 0 || pipe(lien_bench.tube) != 0) {
    std::printf("bench_acquisition: no socket pair or pipe, the link's wait is left out\n");
    return;
  }
  lien_bench.fil = std::this_thread::get_id();
  installer_resultat_attendu(question_bench);
  installer_attente(attente_bench);
}
#endif

double dormeur_nu(double duree, std::chrono::milliseconds pas, bool fil) {
  const auto dormir = [duree, pas] {
    minuterie m;
    const auto t0 = horloge::now();
    const auto fin =
        t0 + std::chrono::duration_cast<horloge::duration>(std::chrono::duration<double>(duree));
    for (auto t = t0; t < fin;) {
      t = std::min<horloge::time_point>(t + pas, fin);
      m.dormir_jusqua(t);
    }
  };
  const double cpu0 = cpu_processus();
  const double cpu_createur0 = cpu_fil();
  const auto t0 = horloge::now();
  if (fil) {
    std::thread f(dormir);
    f.join();
  } else {
    dormir();
  }
  const double d = secondes_depuis(t0);
  const double createur = fil ? cpu_fil() - cpu_createur0 : 0;
  return (cpu_processus() - cpu0 - createur) / d;
}

// An anchor of P4: how late the system's finest sleep (the driver's own
// timer) wakes, 300 sleeps of 1 ms: no reader that sleeps can be more prompt.
void retard_minuterie() {
  minuterie m;
  std::vector<double> retards;
  for (int k = 0; k < 300; ++k) {
    const auto cible = horloge::now() + std::chrono::milliseconds(1);
    m.dormir_jusqua(cible);
    retards.push_back(std::chrono::duration<double>(horloge::now() - cible).count());
  }
  std::sort(retards.begin(), retards.end());
  mesure("P4 anchor: overrun of a 1 ms sleep, median", retards[retards.size() / 2] * 1e3, "ms");
  mesure("P4 anchor: overrun of a 1 ms sleep, p99", retards[retards.size() * 99 / 100] * 1e3, "ms");
  mesure("P4 anchor: overrun of a 1 ms sleep, worst", retards.back() * 1e3, "ms");
  std::printf("P4 anchor: the driver's sleep: %s\n", minuterie::genre());
}

void p4_p5(bool court) {
  retard_minuterie();
  const double limite_visibilite = SOUS_WINDOWS ? 2e-3 : 1e-3;
  for (const cas& c : CAS) {
    auto e = std::make_unique<etat_can>();
    const int points = court ? std::max(3, c.points / 10) : c.points;
    if (!preparer(*e, "reel", c.periode, points)) return;
    const double signal = (e->nb_points - 1) * c.periode * 1e-6;
    sp5_acquerir(*e);  // buffers in place, as for a repeated acquisition
    const std::string t = c.nom;

    // The sleeping reader: P5's anchor natively (Wine's CPU goals are
    // absolute), P4's floor on both builds: its own lateness (p99, worst),
    // what a reader that sleeps gets on this machine in the same run.
    double ancre = 0, plancher_bloquante = -1, plancher_fond = -1;
    double plancher_p99 = -1, plancher_pire = -1;
    const bool visibilite = c.periode >= 10 && c.periode <= 1000;
    if (!SOUS_WINDOWS || visibilite) {
      std::vector<double> retards_ancre;
      ancre = lecteur_dormeur(*e, retards_ancre);
      if (!SOUS_WINDOWS)
        mesure(("P5 anchor: sleeping reader, " + t + ", CPU").c_str(), ancre * 100, "%");
      if (!retards_ancre.empty() && visibilite) {
        std::sort(retards_ancre.begin(), retards_ancre.end());
        plancher_p99 = retards_ancre[retards_ancre.size() * 99 / 100];
        plancher_pire = retards_ancre.back();
        mesure(("P4 anchor: sleeping reader, " + t + ": transfer in hand, p99").c_str(),
               plancher_p99 * 1e3, "ms");
        mesure(("P4 anchor: sleeping reader, " + t + ": transfer in hand, worst").c_str(),
               plancher_pire * 1e3, "ms");
      }
    }
    if (!SOUS_WINDOWS) {
      plancher_bloquante = dormeur_nu(signal, SOMMEIL_BLOQUANTE, false) * 100;
      plancher_fond = dormeur_nu(signal, SOMMEIL_FOND, true) * 100;
      mesure(("P5 floor: bare wake-ups every 10 s, " + t + ", CPU").c_str(), plancher_bloquante,
             "%");
      mesure(("P5 floor: a thread waking every 1 s, " + t + ", CPU").c_str(), plancher_fond, "%");
    }
    const double but_cpu = SOUS_WINDOWS ? (c.periode < 100 ? 0.05 : 0.02) : 2 * ancre;
    char texte_but[64];
    std::snprintf(texte_but, sizeof texte_but, "<= %.2f %%", but_cpu * 100);

    // Blocking: duration and CPU. Windows' process times tick every 10 to
    // 16 ms: there the CPU is taken over several acquisitions.
    const int fois = SOUS_WINDOWS ? 4 : 1;
    double duree = 0, cpu_bloquante = 0;
    for (int k = 0; k < fois; ++k) {
      const double cpu0 = cpu_processus();
      const auto t0 = horloge::now();
      if (sp5_acquerir(*e) != 1) std::printf("bench_acquisition: %s\n", e->message);
      const double d = secondes_depuis(t0);
      duree = std::max(duree, d);
      cpu_bloquante += (cpu_processus() - cpu0) / d / fois;
    }
    char but_duree[64];
    std::snprintf(but_duree, sizeof but_duree, "<= %.2f ms", (signal * 1.1 + 2e-3) * 1e3);
    figure(("P4 blocking, " + t + ": longest duration (signal " +
            std::to_string(signal * 1e3).substr(0, 7) + " ms)")
               .c_str(),
           duree * 1e3, "ms", but_duree, duree <= signal * 1.1 + 2e-3);
    if (SOUS_WINDOWS && c.periode < 10)
      mesure(("P5 blocking, " + t + ": CPU").c_str(), cpu_bloquante * 100, "%");
    else
      figure(("P5 blocking, " + t + ": CPU").c_str(), cpu_bloquante * 100, "%", texte_but,
             cpu_bloquante <= but_cpu, plancher_bloquante, but_cpu * 100);

    // Background, polled every 0.1 s as a patient CanPaquet user would; the
    // poller's own CPU (the host's, in the program) is left out.
    double cpu_fond = 0;
    for (int k = 0; k < fois; ++k) {
      const double cpu0 = cpu_processus();
      const double cpu_sondeur0 = cpu_fil();
      const auto t0 = horloge::now();
      if (sp5_lancer(*e) != 1) std::printf("bench_acquisition: %s\n", e->message);
      while (e->en_cours.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double duree_fond = secondes_depuis(t0);
      cpu_fond += ((cpu_processus() - cpu0) - (cpu_fil() - cpu_sondeur0)) / duree_fond / fois;
    }
    if (SOUS_WINDOWS && c.periode < 10)
      mesure(("P5 background, " + t + ": CPU").c_str(), cpu_fond * 100, "%");
    else
      figure(("P5 background, " + t + ": CPU").c_str(), cpu_fond * 100, "%", texte_but,
             cpu_fond <= but_cpu, plancher_fond, but_cpu * 100);

    // Visibility: a reader thread watches the counter as CanPaquet would,
    // from the conversion start (register 36's run bit), in its own run.
    if (c.periode >= 10 && c.periode <= 1000) {
      const int f = e->taille_transfert / e->nb_voies;
      const int transferts = e->nb_points / f;
      std::vector<double> vue(static_cast<size_t>(transferts), -1);
      if (sp5_lancer(*e) != 1) std::printf("bench_acquisition: %s\n", e->message);
      for (;;) {
        sp5::acces_sp5 acces;
        if (acces.lire(sp5::CONTROLE) & sp5::CONTROLE_CONVERSION) break;
      }
      const auto debut = horloge::now();
      const int total = transferts * f;
      for (int n = 0; n < total;) {
        const bool fini = e->en_cours.load(std::memory_order_acquire) == 0;
        const int m = e->nb_points_acquis.load(std::memory_order_acquire);
        if (m > n) {
          const double v = secondes_depuis(debut);
          for (int k = n / f; k < m / f; ++k) vue[static_cast<size_t>(k)] = v;
          n = m;
        }
        if (fini) break;
        // The host's CanPaquet never holds a processor between its looks:
        // a reader that spun without letting go would keep the driver's
        // thread, woken on the processor it was created on (this one), from
        // running for a scheduler's slice (~2 ms, its first transfer late).
        std::this_thread::yield();
      }
      while (e->en_cours.load(std::memory_order_acquire)) std::this_thread::yield();
      std::vector<double> retards;
      for (int k = 0; k < transferts; ++k)
        if (vue[static_cast<size_t>(k)] >= 0)
          retards.push_back(vue[static_cast<size_t>(k)] - ((k + 1) * f - 1) * c.periode * 1e-6);
      std::sort(retards.begin(), retards.end());
      if (!retards.empty()) {
        char but[32];
        std::snprintf(but, sizeof but, "<= %.1f ms", limite_visibilite * 1e3);
        const double p99 = retards[retards.size() * 99 / 100];
        const double pire = retards.back();
        figure(("P4 frame visible after its transfer, " + t + ": p99").c_str(), p99 * 1e3, "ms",
               but, p99 <= limite_visibilite, plancher_p99 * 1e3, limite_visibilite * 1e3);
        figure(("P4 frame visible after its transfer, " + t + ": worst").c_str(), pire * 1e3, "ms",
               but, pire <= limite_visibilite, plancher_pire * 1e3, limite_visibilite * 1e3);
      }
    }
    sp5_fermer(*e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool court = argc > 1 && std::strcmp(argv[1], "court") == 0;
#if defined(NDEBUG) || defined(__OPTIMIZE__)
  std::printf("bench_acquisition: optimised build\n");
#else
  std::printf("bench_acquisition: UNOPTIMISED build, figures not representative\n");
#endif
  p3();
  if (argc > 1 && std::strcmp(argv[1], "p3") == 0) {
    std::printf("bench_acquisition: %d goal(s) missed\n", manques);
    return 0;
  }
#if !defined(_WIN32)
  installer_lien_bench();
#endif
  p4_p5(court);
  std::printf("bench_acquisition: %d goal(s) missed\n", manques);
  return 0;
}
