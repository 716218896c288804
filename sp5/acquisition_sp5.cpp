// Acquisitions, blocking or on a background thread, with or without the
// outputs playing on the same time base; the reading loop and its decoding.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "minuterie.h"
#include "module_sp5.h"
#include "operations_sp5.h"

namespace sp5 {
std::chrono::nanoseconds pause_lecture_max = std::chrono::microseconds(200);
}

using namespace sp5;
using horloge = std::chrono::steady_clock;
using secondes = std::chrono::duration<double>;

namespace {

// Checks shared by every acquisition, in their order.
int verifier_configuration(etat_can& e) {
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (e.nb_voies <= 0 || e.nb_voies > MAX_VOIES)
    return refuser(e, textes_sp5::ENTREES_NON_CONFIGUREES);
  if (e.periode == 0) return refuser(e, textes_sp5::ECHANTILLONNAGE_NON_CONFIGURE);
  // The unit does not convert while in direct-reading mode: the acquisition
  // would wait for samples that never come and end as a silent unit.
  if (contexte.configuration.lecture_directe) return refuser(e, textes_sp5::LECTURE_ACTIVE);
  // Direct reading zeroed the period registers: the unit would convert every
  // 0.1 us while the times, from `periode`, said otherwise.
  if (contexte.configuration.periode_effacee) return refuser(e, textes_sp5::PERIODE_EFFACEE);
  // Transfer size and sample count were computed for the channel count of
  // their day: with another one a transfer would end inside a frame and every
  // later sample would be given to the wrong channel.
  if (e.nb_voies != contexte.configuration.voies_echantillonnage ||
      e.nb_echantillons % e.nb_voies != 0 || e.taille_transfert <= 0 ||
      e.taille_transfert % e.nb_voies != 0)
    return refuser(e, textes_sp5::ECHANTILLONNAGE_PERIME);
  return 1;
}

// The frames the sampling configuration asked for. nb_points may hold fewer,
// those a unit that fell silent gave the last acquisition.
int32_t trames_demandees(const etat_can& e) { return e.nb_echantillons / e.nb_voies; }

bool memoire_suffisante(const etat_can& e) {
  return int64_t{e.nb_echantillons} + e.nb_points_s1 + e.nb_points_s2 <= MAX_ECHANTILLONS;
}

// Replaces the results with room for the configured frames; the counter is
// at 0 first so that no old count ever covers the new buffers. Buffers of
// the same shape are kept: fresh memory costs more to touch than the whole
// conversion, and no frame is read before this acquisition has rewritten it
// (reads stop at nb_points_acquis, then at nb_points).
int allouer_resultats(etat_can& e) {
  e.nb_points_acquis.store(0, std::memory_order_release);
  const int32_t trames = std::max(0, trames_demandees(e));
  if (e.tensions && e.temps && e.voies_donnees == e.nb_voies && e.trames_donnees == trames)
    return 1;
  if (!donnees_allouer(e, e.nb_voies, trames)) return refuser(e, TEXTE_MEMOIRE_RESULTATS);
  return 1;
}

// New buffers of a refused acquisition must not pass for its data.
int abandonner(etat_can& e) {
  donnees_liberer(e);
  e.nb_points_acquis.store(0, std::memory_order_release);
  return 0;
}

// Time one transfer of whole frames takes to fill, in seconds.
double duree_transfert(const etat_can& e) {
  const int32_t trames = std::max(1, e.taille_transfert / e.nb_voies);
  return trames * e.periode * 0.000001;
}

// How the reading loop waits when the FIFO has nothing yet. The unit fills a
// transfer every so often and the loop knows when the next one is due: it
// sleeps until shortly before then with the finest timer the system has, and
// reads again at once only over a stretch around the due time sized from the
// overruns its sleeps have shown, never longer than half a transfer, so that
// a coarse timer makes frames a little later but never turns the wait into
// reading at once for the whole acquisition. Before the start is known (a
// trigger that has not fired) or when the unit is late, it sleeps briefly
// between reads. On the command thread a wait must end soon after its result
// has become of no use (termination asked for, host gone): a long sleep
// there goes through the core's attendre_jusqua, which that very event wakes,
// and asks the question only when woken; where no such sleep can be had
// (Windows, or nothing installed) no sleep is longer than SOMMEIL_MAX and
// the question is asked every EXAMEN at most. A background acquisition needs
// no such bound: when the end is asked for, the command thread ends the
// process, this thread with it; it sleeps at most SOMMEIL_MAX_FOND.
class attente_transfert {
 public:
  attente_transfert(const etat_can& e, bool declencheur, int64_t transferts, bool bloquante)
      : bloquante_(bloquante),
        sommeil_max_(bloquante ? SOMMEIL_MAX : SOMMEIL_MAX_FOND),
        transferts_(transferts),
        trames_par_transfert_(std::max(1, e.taille_transfert / e.nb_voies)),
        periode_s_(e.periode * 0.000001),
        debut_(horloge::now()),
        debut_connu_(!declencheur),
        dernier_examen_(debut_) {
    const auto transfert = std::chrono::duration_cast<std::chrono::nanoseconds>(
        secondes(std::min(1e9, static_cast<double>(trames_par_transfert_) * periode_s_)));
    etendue_max_ = std::min<std::chrono::nanoseconds>(transfert / 2, ETENDUE_PLAFOND);
    transfert_ = transfert;
  }

  // A delivery at `t`, `recus` whole transfers in so far. With a trigger the
  // start is known from the first delivery; any delivery can only move the
  // estimate earlier, never later.
  void livraison(horloge::time_point t, int64_t recus) {
    if (recus <= 0) return;
    const auto debut = t - fin_transfert(recus - 1);
    if (!debut_connu_ || debut < debut_) debut_ = debut;
    debut_connu_ = true;
  }

  // After an empty read, `recus` whole transfers in so far.
  void patienter(int64_t recus) {
    const auto maintenant = horloge::now();
    if (maintenant - dernier_examen_ >= EXAMEN) examiner(maintenant);
    if (pause_lecture_max.count() <= 0) return;
    horloge::time_point cible;
    if (debut_connu_) {
      // Sleep to the due time of the next transfer, or of a later one when
      // the next can wait for it within RETARD_ADMIS, overrun included:
      // short transfers are then read a few at a time, with a wake-up for
      // each few rather than for each. Over the stretch around the due time
      // read again at once, then pause briefly if the unit is late.
      const auto du = debut_ + fin_transfert(recus);
      int64_t ensemble = 0;
      if (transfert_.count() > 0 && depassement_ < RETARD_ADMIS)
        ensemble = std::min<int64_t>((RETARD_ADMIS - depassement_) / transfert_,
                                     std::max<int64_t>(0, transferts_ - 1 - recus));
      const auto etendue =
          std::min<std::chrono::nanoseconds>(etendue_max_, 2 * depassement_ + MARGE_MIN);
      if (maintenant < du - MARGE_MIN)
        cible = debut_ + fin_transfert(recus + ensemble);
      else if (maintenant < du + etendue)
        return;
      else
        cible = maintenant + pause_lecture_max;
    } else {
      cible = maintenant + std::max<std::chrono::nanoseconds>(pause_lecture_max, PAUSE_DECLENCHEUR);
    }
    if (bloquante_ && veille_ && cible - maintenant >= VEILLE_MIN && veiller(maintenant, cible))
      return;
    cible = std::min<horloge::time_point>(cible, maintenant + sommeil_max_);
    minuterie_.dormir_jusqua(cible);
    noter_retard(cible);
  }

  // Whether the wait was found to be of no use to anyone any more.
  bool abandon() const { return abandon_; }

 private:
  static constexpr std::chrono::microseconds MARGE_MIN{20};
  // How late a transfer may be read for the sake of fewer wake-ups: within
  // the millisecond, on both builds. A longer allowance in the Windows build,
  // where each wake-up costs more, paired the 1 ms transfers of a 10 us
  // acquisition, the first of each pair read a millisecond late, and one
  // overrun of the timer on top put a frame past 2 ms (under Wine 1.3-3.5 ms
  // at worst; 0.14-0.94 ms without pairing, for about a point more of a
  // core's CPU: 2.5-6 % against 1-5 %).
  static constexpr std::chrono::microseconds RETARD_ADMIS{1000};
  static constexpr std::chrono::microseconds ETENDUE_PLAFOND{2000};
  static constexpr std::chrono::microseconds PAUSE_DECLENCHEUR{500};
  static constexpr std::chrono::milliseconds SOMMEIL_MAX{100};
  static constexpr std::chrono::milliseconds SOMMEIL_MAX_FOND{1000};
  static constexpr std::chrono::milliseconds EXAMEN{20};
  // Sleeps from this length on go through attendre_jusqua: shorter ones,
  // many a second at the shortest periods, stay on the plain timer, which
  // costs less than a look at descriptors.
  static constexpr std::chrono::milliseconds VEILLE_MIN{2};
  // A long sleep that nothing wakes still ends this often: what the wake-up
  // cannot see (a flag set by another thread, a message posted from there)
  // is seen then, if the link's watchdog has not ended the process first.
  static constexpr std::chrono::milliseconds VEILLE_MAX{10000};
  // Wake-ups in a row that did not change the answer, after which the wait
  // no longer trusts them (something keeps the link readable) and goes back
  // to bounded sleeps.
  static constexpr int EVEILS_VAINS_MAX = 64;

  void examiner(horloge::time_point maintenant) {
    dernier_examen_ = maintenant;
    if (!resultat_attendu()) abandon_ = true;
  }

  // The usual overrun, as a running mean of those measured.
  void noter_retard(horloge::time_point cible) {
    const auto retard = std::max<std::chrono::nanoseconds>(
        std::chrono::nanoseconds(0),
        std::chrono::duration_cast<std::chrono::nanoseconds>(horloge::now() - cible));
    depassement_ += (retard - depassement_) / 8;
  }

  // Sleeps to `cible` through the core's wait; false when there is none
  // (nothing slept).
  bool veiller(horloge::time_point maintenant, horloge::time_point cible) {
    const auto echeance = std::min<horloge::time_point>(cible, maintenant + VEILLE_MAX);
    switch (attendre_jusqua(echeance)) {
      case reveil::echeance:
        eveils_vains_ = 0;
        if (echeance == cible) noter_retard(cible);
        return true;
      case reveil::evenement:
        examiner(horloge::now());
        if (!abandon_ && ++eveils_vains_ > EVEILS_VAINS_MAX) veille_ = false;
        return true;
      case reveil::indisponible:
        break;
    }
    return false;
  }

  // From the start to the last sample of transfer k (from 0).
  std::chrono::nanoseconds fin_transfert(int64_t k) const {
    const double s = static_cast<double>((k + 1) * trames_par_transfert_ - 1) * periode_s_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(secondes(std::min(s, 1e9)));
  }

  bool bloquante_;
  bool veille_ = true;
  int eveils_vains_ = 0;
  std::chrono::nanoseconds sommeil_max_;
  int64_t transferts_;
  int64_t trames_par_transfert_;
  double periode_s_;
  std::chrono::nanoseconds transfert_{0};
  horloge::time_point debut_;
  bool debut_connu_;
  horloge::time_point dernier_examen_;
  std::chrono::nanoseconds etendue_max_{0};
  std::chrono::nanoseconds depassement_{std::chrono::microseconds(50)};
  bool abandon_ = false;
  minuterie minuterie_;
};

enum class fin_lecture { complete, silence, interrompue, desaccord };

constexpr int RAFALE_MAX = 64;

// Frame f's time in seconds for a period of `dixiemes` tenths of a
// microsecond: the nearest double to f x dixiemes / 10^7, so that 0.1 ms
// prints 0.0001. Below 2^53 the product is a whole number held exactly and
// one division rounds it once; above (a period of hours and a frame count
// in the hundreds of thousands), the whole seconds are exact and their
// fraction, rounded alone, is far below the half unit that could move the
// sum (the result is then at least 2^29 s).
double temps_trame_exact(int32_t f, double dixiemes) {
  const double n = static_cast<double>(f) * dixiemes;
  if (n < 0x1p53) return n / 1e7;
  const uint64_t entier = static_cast<uint64_t>(f) * static_cast<uint64_t>(dixiemes);
  constexpr uint64_t PAR_SECONDE = 10000000;
  return static_cast<double>(entier / PAR_SECONDE) +
         static_cast<double>(entier % PAR_SECONDE) / 1e7;
}

// Decodes n words into voltages and times from position p of frame f, which
// it moves on. Whole frames go through a loop of their own (one channel: a
// loop the compiler can vectorise).
void decoder_bloc(const unsigned short* mots, int64_t n, int nv, const double* echelle,
                  double dixiemes, const double* decalages, double* tensions, double* temps, int& p,
                  int32_t& f) {
  int64_t i = 0;
  double t = temps_trame_exact(f, dixiemes);
  // The end of a frame begun in the previous delivery.
  while (p != 0 && i < n) {
    tensions[i] = tension_mot(mots[i], echelle[p]);
    temps[i] = t + decalages[p];
    ++i;
    if (++p == nv) {
      p = 0;
      t = temps_trame_exact(++f, dixiemes);
    }
  }
  if (nv == 1) {
    // Vectorised (sp5/CMakeLists.txt asks for the simd pragma, which the
    // default -O2 would not do on its own): the words, voltages and times
    // never overlap, and a 32-bit index converts in packed form. Each
    // element is the same expression as above, so the same bits.
    const unsigned short* __restrict m = mots + i;
    double* __restrict tv = tensions + i;
    double* __restrict tt = temps + i;
    const auto entieres = static_cast<int32_t>(n - i);
    const int32_t f0 = f;
    const double e0 = echelle[0];
    const double d0 = decalages[0];
    if (static_cast<double>(f0 + entieres) * dixiemes < 0x1p53) {
#pragma omp simd
      for (int32_t k = 0; k < entieres; ++k) {
        tv[k] = tension_mot(m[k], e0);
        tt[k] = static_cast<double>(f0 + k) * dixiemes / 1e7 + d0;
      }
    } else {
      for (int32_t k = 0; k < entieres; ++k) {
        tv[k] = tension_mot(m[k], e0);
        tt[k] = temps_trame_exact(f0 + k, dixiemes) + d0;
      }
    }
    f += entieres;
    return;
  }
  for (; n - i >= nv; i += nv) {
    t = temps_trame_exact(f, dixiemes);
    for (int q = 0; q < nv; ++q) {
      tensions[i + q] = tension_mot(mots[i + q], echelle[q]);
      temps[i + q] = t + decalages[q];
    }
    ++f;
  }
  // The beginning of a frame the next delivery ends.
  t = temps_trame_exact(f, dixiemes);
  for (; i < n; ++i, ++p) {
    tensions[i] = tension_mot(mots[i], echelle[p]);
    temps[i] = t + decalages[p];
  }
}

// Reads until every sample is in; earlier when the unit fell silent or when
// nobody can use the result any more. Once samples flow, or from the start
// when no trigger is programmed, a gap of max(0.5 s, 20 transfers) without a
// word ends the wait. The position in the frame carries over from one
// delivery to the next, so any split of the words gives the same frames; a
// claimed count is taken at most as what is still missing. A count above the
// transfer size the driver programmed means that the unit and the driver
// disagree about the transfer (a size the unit did not take, a library that
// claims what it did not write): nothing from there on can be placed in its
// frame, so the wait ends with the frames already whole.
fin_lecture lire_echantillons(etat_can& e, bool declencheur, bool bloquante, int32_t& trames) {
  const int32_t nv = e.nb_voies;
  const int64_t total = int64_t{trames_demandees(e)} * nv;
  // `periode` is (P + 1) / 10 for the period code P: ten times it is within
  // a few units in the last place of the whole number P + 1.
  const double dixiemes = std::round(e.periode * 10);
  double echelle[MAX_VOIES];
  for (int p = 0; p < nv; ++p) echelle[p] = pleine_echelle(e, e.voies[p]);
  double* const tensions = e.tensions.get();
  double* const temps = e.temps.get();
  const int64_t taille = std::clamp(e.taille_transfert, 1, TAILLE_FIFO);

  const secondes silence_max(std::max(0.5, 20 * duree_transfert(e)));
  attente_transfert attente(e, declencheur, (total + taille - 1) / taille, bloquante);
  bool silence_compte = !declencheur;
  // The gap starts at the first empty read after a delivery, so that the
  // clock is read only while waiting.
  auto dernier = horloge::now();
  bool livre = false;

  int64_t a = 0;
  int32_t f = 0;
  int p = 0;
  // The lock is kept from one delivery to the next while words keep coming
  // (a full memory read at once is thousands of LireFifo, each lock a
  // noticeable part of the call in the Windows build), let go before every
  // wait and after RAFALE_MAX deliveries in a row, so that a command of the
  // other thread (an output started or stopped, a direct value written
  // while a background acquisition runs) never waits for more than a few
  // hundred microseconds of reading.
  std::optional<acces_sp5> acces;
  int rafale = 0;
  while (a < total) {
    if (!acces) acces.emplace();
    int64_t n = acces->lire_fifo();
    // While an acquisition runs the buffer is its own: what is decoded after
    // the lock is let go stays as it was read.
    const unsigned short* const mots = acces->tampon();
    if (n == 0 || ++rafale == RAFALE_MAX) {
      acces.reset();
      rafale = 0;
    }
    if (n == 0) {
      if (livre) {
        dernier = horloge::now();
        attente.livraison(dernier, a / taille);
        livre = false;
      } else if (silence_compte && horloge::now() - dernier > silence_max) {
        trames = f;
        return fin_lecture::silence;
      }
      attente.patienter(a / taille);
      if (attente.abandon()) {
        trames = f;
        return fin_lecture::interrompue;
      }
      continue;
    }
    if (n > taille) {
      trames = f;
      return fin_lecture::desaccord;
    }
    n = std::min(n, total - a);
    decoder_bloc(mots, n, nv, echelle, dixiemes, e.decalages, tensions + a, temps + a, p, f);
    // Every frame of the block is whole in memory before it is counted.
    e.nb_points_acquis.store(f, std::memory_order_release);
    a += n;
    livre = true;
    silence_compte = true;
  }
  trames = f;
  return fin_lecture::complete;
}

// What an acquisition needs once its checks are made, built on the command
// thread: a background thread gets it whole and reads nothing else of the
// driver's memory.
struct lancement {
  etat_can* e;
  bool avec_sorties;
  uint8_t sorties;   // the outputs taking part (with outputs)
  bool declencheur;  // register 29 programs a trigger
  bool bloquante;    // on the command thread
};

uint8_t bits_sorties(bool s1, bool s2) {
  return static_cast<uint8_t>((s1 ? CONTROLE_SORTIE1 : 0) | (s2 ? CONTROLE_SORTIE2 : 0));
}

// Conversion start of a plain acquisition; with outputs, the conversion and
// the outputs taking part start with one write, and an output taking no
// part is stopped by it.
void demarrer(const lancement& l) {
  acces_sp5 acces;
  if (!l.avec_sorties) {
    acces.taille_transfert(l.e->taille_transfert);
    acces.vider_fifo();
    acces.modifier(CONTROLE, 0, CONTROLE_CONVERSION);
    return;
  }
  acces.vider_fifo();
  acces.taille_transfert(l.e->taille_transfert);
  acces.modifier(CONTROLE, l.sorties, 0);
  acces.modifier(CONTROLE, CONTROLE_SORTIE1 | CONTROLE_SORTIE2,
                 static_cast<uint8_t>(l.sorties | CONTROLE_CONVERSION));
}

void arreter(const lancement& l) {
  acces_sp5 acces;
  acces.modifier(CONTROLE, CONTROLE_CONVERSION, 0);
  if (l.avec_sorties) acces.modifier(CONTROLE, l.sorties, 0);
}

// The one body of every acquisition: start, read, stop, finish. The count is
// final before anyone can see the acquisition over.
fin_lecture conduire(const lancement& l) {
  etat_can& e = *l.e;
  demarrer(l);
  int32_t trames = 0;
  const fin_lecture fin = lire_echantillons(e, l.declencheur, l.bloquante, trames);
  arreter(l);
  e.nb_points = trames;
  e.en_cours.store(0, std::memory_order_release);
  return fin;
}

// The reply of a blocking acquisition, the frames so far kept either way.
int repondre_fin(etat_can& e, fin_lecture fin) {
  switch (fin) {
    case fin_lecture::complete:
      return 1;
    case fin_lecture::silence:
      return refuser(e, textes_sp5::SILENCE);
    case fin_lecture::desaccord:
      return refuser(e, textes_sp5::TRANSFERT_DEPASSE);
    case fin_lecture::interrompue:
      break;
  }
  return refuser(e, textes_sp5::INTERROMPUE);
}

// The thread of the background acquisitions, kept from one to the next:
// creating a thread costs the process some 100 us of CPU (its stack, its
// start and end), as much as a second of waiting at a slow period. It waits
// parked for the next launch. One acquisition runs at a time (`en_cours` is
// set until conduire has finished with the record), so a launch never finds
// another one pending; the thread then has at most its last steps of the
// previous one to take before it picks the new one up. Never destroyed: the
// process ends with it parked (or stuck in the library, which the link's
// watchdog deals with).
class fil_de_fond {
 public:
  // Null when not even this could be allocated.
  static fil_de_fond* instance() {
    static fil_de_fond* const unique = new (std::nothrow) fil_de_fond;
    return unique;
  }

  // False when the thread cannot be had; the launch stays the caller's then.
  bool confier(std::unique_ptr<lancement>& l) {
    std::lock_guard<std::mutex> verrou(verrou_);
    if (suivant_) return false;
    if (!cree_ && !creer()) return false;
    suivant_ = std::move(l);
    reveil_.notify_one();
    return true;
  }

 private:
  // Detached: nobody waits for it.
  bool creer() {
    pthread_attr_t attributs;
    if (pthread_attr_init(&attributs) != 0) return false;
    pthread_attr_setdetachstate(&attributs, PTHREAD_CREATE_DETACHED);
    pthread_t fil;
    const int resultat = pthread_create(&fil, &attributs, tourner, this);
    pthread_attr_destroy(&attributs);
    cree_ = resultat == 0;
    return cree_;
  }

  // A background acquisition that ends early keeps what it got; it never
  // writes `message`, which belongs to the command thread.
  static void* tourner(void* argument) {
    auto& moi = *static_cast<fil_de_fond*>(argument);
    for (;;) {
      std::unique_ptr<lancement> l;
      {
        std::unique_lock<std::mutex> verrou(moi.verrou_);
        moi.reveil_.wait(verrou, [&] { return moi.suivant_ != nullptr; });
        l = std::move(moi.suivant_);
      }
      conduire(*l);
    }
    return nullptr;
  }

  std::mutex verrou_;
  std::condition_variable reveil_;
  std::unique_ptr<lancement> suivant_;
  bool cree_ = false;
};

int demarrer_fil(std::unique_ptr<lancement> l) {
  fil_de_fond* const f = fil_de_fond::instance();
  return f != nullptr && f->confier(l) ? 1 : 0;
}

int refuser_lancement(etat_can& e) {
  e.en_cours.store(0, std::memory_order_release);
  abandonner(e);
  return refuser(e, textes_sp5::LANCEMENT);
}

// Everything that can refuse a plain acquisition, and its buffers.
int preparer_simple(etat_can& e) {
  if (!verifier_configuration(e)) return 0;
  if (!memoire_suffisante(e)) return refuser(e, textes_sp5::MEMOIRE_INSUFFISANTE);
  return allouer_resultats(e);
}

// Everything that can refuse an acquisition with outputs: the buffers, then
// the waveforms loaded at the input period with repetition on.
int preparer_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                          const double* valeurs_s2, int nb_s2) {
  if (!verifier_configuration(e)) return 0;
  if (!allouer_resultats(e)) return 0;
  if (nb_s1 > 0 && !charger_sortie(e, 1, e.periode, valeurs_s1, nb_s1, 1)) return abandonner(e);
  if (nb_s2 > 0 && !charger_sortie(e, 2, e.periode, valeurs_s2, nb_s2, 1)) return abandonner(e);
  if (!memoire_suffisante(e)) {
    refuser(e, textes_sp5::MEMOIRE_INSUFFISANTE);
    return abandonner(e);
  }
  return 1;
}

// The waveforms of an acquisition with outputs; none for a plain one.
struct ondes {
  bool presentes;
  const double* valeurs_s1;
  int nb_s1;
  const double* valeurs_s2;
  int nb_s2;
};

// What the four entry points share: the checks and the buffers, then the
// acquisition on this thread or on a background one.
int acquisition(etat_can& e, const ondes& o, bool bloquante) {
  if (acquisition_en_cours(e)) return 1;
  if (!(o.presentes ? preparer_avec_sorties(e, o.valeurs_s1, o.nb_s1, o.valeurs_s2, o.nb_s2)
                    : preparer_simple(e)))
    return 0;
  const lancement l{&e, o.presentes,
                    bits_sorties(o.presentes && o.nb_s1 > 0, o.presentes && o.nb_s2 > 0),
                    contexte.configuration.declencheur_programme, bloquante};
  if (o.presentes && !bloquante) {
    // The thread needs only the counts; the lists belong to the caller and
    // are not kept past this call.
    e.valeurs_s1 = nullptr;
    e.valeurs_s2 = nullptr;
    e.nb_valeurs_s1 = o.nb_s1 > 0 ? o.nb_s1 : 0;
    e.nb_valeurs_s2 = o.nb_s2 > 0 ? o.nb_s2 : 0;
  }
  e.nb_points_acquis.store(0, std::memory_order_release);
  e.en_cours.store(1, std::memory_order_release);
  if (bloquante) return repondre_fin(e, conduire(l));
  std::unique_ptr<lancement> fond(new (std::nothrow) lancement(l));
  if (!fond || !demarrer_fil(std::move(fond))) return refuser_lancement(e);
  return 1;
}

}  // namespace

int sp5_acquerir(etat_can& e) { return acquisition(e, ondes{false, nullptr, 0, nullptr, 0}, true); }

int sp5_lancer(etat_can& e) { return acquisition(e, ondes{false, nullptr, 0, nullptr, 0}, false); }

int sp5_acquerir_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                              const double* valeurs_s2, int nb_s2) {
  return acquisition(e, ondes{true, valeurs_s1, nb_s1, valeurs_s2, nb_s2}, true);
}

int sp5_lancer_avec_sorties(etat_can& e, const double* valeurs_s1, int nb_s1,
                            const double* valeurs_s2, int nb_s2) {
  return acquisition(e, ondes{true, valeurs_s1, nb_s1, valeurs_s2, nb_s2}, false);
}
