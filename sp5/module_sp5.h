// What the SP5 driver's files share: its one context (the loaded library,
// the lock that serialises every call into it, the one transfer buffer, the
// configuration memory), the register helpers, and the sample and output
// codes.
#ifndef SP5_MODULE_SP5_H
#define SP5_MODULE_SP5_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include <windows.h>

#include "can_etat.h"
#include "registres_sp5.h"

namespace sp5 {

// How long a command waits for the unit while another thread holds it (a
// background acquisition stuck inside the library), before it answers
// textes_sp5::INJOIGNABLE instead of waiting for ever.
constexpr std::chrono::milliseconds ATTENTE_UNITE_MAX{1500};

// The loaded library and its entry points; all null while closed.
struct bibliotheque {
  HMODULE module = nullptr;
  Present_t Present{};
  Reset_t Reset{};
  LireRegistre_t LireRegistre{};
  EcrireRegistre_t EcrireRegistre{};
  TailleTransfertFifo_t TailleTransfertFifo{};
  ViderFifo_t ViderFifo{};
  LireFifo_t LireFifo{};
  EcrireFifo_t EcrireFifo{};
  RecupereCalibration_t RecupereCalibration{};
};

// What the driver remembers of what it wrote into the unit, beyond the
// record; an open starts it again with one assignment.
struct memoire_configuration {
  // Whether register 29 currently programs a trigger (tracked, never read
  // back): while a programmed trigger has not fired, an acquisition waits
  // without bound.
  bool declencheur_programme = false;
  // The channel count the sampling was last computed for (0 after an open).
  // An acquisition asks for the frames configured then, nb_echantillons /
  // that count, whatever the previous one obtained; another channel count
  // since makes the sampling stale.
  int32_t voies_echantillonnage = 0;
  // Whether direct reading has written 0 into the period registers since
  // the sampling was last configured: the unit would then sample every
  // 0.1 us while the times said `periode`.
  bool periode_effacee = false;
  // Whether register 36 holds the unit in direct-reading mode (tracked, as
  // the trigger is): the unit does not convert then. An activation with an
  // empty list leaves the mode as it was.
  bool lecture_directe = false;
};

// The driver's whole memory. The lock serialises every call into the
// library, from the command thread and from the acquisition thread (a
// read-modify-write holds it from the read to the write); `bib` and
// `tampon_fifo` are reached only through acces_sp5, which holds it. The
// configuration memory belongs to the command thread: a background
// acquisition gets what it needs of it when it is launched.
struct contexte_sp5 {
  std::mutex verrou;
  bibliotheque bib;
  // The only buffer handed to LireFifo and EcrireFifo. While an
  // acquisition runs it belongs to the acquisition (config_sortie does
  // nothing then).
  unsigned short tampon_fifo[TAILLE_FIFO];
  memoire_configuration configuration;
};

extern contexte_sp5 contexte;

// Holds the context's lock for its lifetime and is the only way into the
// library and the transfer buffer, so no call can be made without the lock. Valid only while the library is
// loaded (every operation tests `ouvert` first).
class acces_sp5 {
 public:
  acces_sp5() : verrou_(contexte.verrou) {}
  // Waits at most `borne` for the lock; obtenu() says whether it came. An
  // access that did not get it must not be used.
  // (try_lock in small steps rather than a timed mutex, whose timed lock
  // the thread sanitizer does not follow.)
  explicit acces_sp5(std::chrono::milliseconds borne) : verrou_(contexte.verrou, std::defer_lock) {
    const auto fin = std::chrono::steady_clock::now() + borne;
    while (!verrou_.try_lock() && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool obtenu() const { return verrou_.owns_lock(); }
  acces_sp5(const acces_sp5&) = delete;
  acces_sp5& operator=(const acces_sp5&) = delete;

  int present();
  void reset();
  uint8_t lire(uint8_t registre);
  void ecrire(uint8_t registre, uint8_t valeur);
  // Writes the low `c.largeur` bits of `valeur`, least significant byte
  // first, the top register masked to the field's width.
  void ecrire_champ(champ c, uint64_t valeur);
  // Read-modify-write: clears `effacer`, then sets `poser`.
  void modifier(uint8_t registre, uint8_t effacer, uint8_t poser);
  void taille_transfert(int nb_mots);
  void vider_fifo();
  // The count of words LireFifo claims it wrote into the transfer buffer, 0
  // when none; it may exceed the buffer, and only the caller knows how
  // much it can take.
  int lire_fifo();
  void ecrire_fifo(int nb_mots);
  unsigned short* tampon() { return contexte.tampon_fifo; }
  // The library now held, and the one to hold instead of it.
  bibliotheque& bib() { return contexte.bib; }

 private:
  std::unique_lock<std::mutex> verrou_;
};

// ---- Replies -----------------------------------------------------------------

// ---- Codes -----------------------------------------------------------------

// Full scale in volts of channel `voie`'s range; 0 for anything unknown.
double pleine_echelle(const etat_can& e, int voie);

// A word from the unit to volts on a range of full scale `echelle`.
inline double tension_mot(uint16_t mot, double echelle) {
  const int code = mot >> DECALAGE_CODE;
  return (code - CODE_MILIEU) / static_cast<double>(CODE_MILIEU) * echelle;
}

// A voltage to an output code 0..4095, limited to -10..+10 V first.
// The caller has refused NaN.
uint16_t code_sortie(double tension);

// ---- Outputs (sorties_sp5.cpp) ---------------------------------------------

// config_sortie without its first step: the checks, then the whole loading
// as one unit under the lock. Also the loading of an acquisition with outputs.
int charger_sortie(etat_can& e, int nsortie, double te, const double* valeurs, int nb_valeurs,
                   int repetition);

// ---- Acquisition (acquisition_sp5.cpp) --------------------------------------

// The reading loop's short pause between two empty reads when a transfer is
// late (0.2 ms); 0 makes it read again at once and never sleep. Set for
// measurement.
extern std::chrono::nanoseconds pause_lecture_max;

}  // namespace sp5

#endif
