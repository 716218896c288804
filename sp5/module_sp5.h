// What the SP5 driver's files share: the loaded library, the lock that
// serialises every call into it, the one transfer buffer, the register
// helpers, and the sample and output codes.
#ifndef SP5_MODULE_SP5_H
#define SP5_MODULE_SP5_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "can_etat.h"
#include "sp5.h"

namespace sp5 {

// Serialises every call into SP5.dll, from the command thread and from the
// acquisition thread; a read-modify-write holds it from the read to the write.
extern std::mutex verrou_sp5;

// How long a command waits for the unit while another thread holds it (a
// background acquisition stuck inside the library), before it answers
// CAN_INJOIGNABLE instead of waiting for ever.
constexpr std::chrono::milliseconds ATTENTE_UNITE_MAX{1500};
inline const char* const CAN_INJOIGNABLE = "Erreur : le CAN ne repond pas";

// The only buffer handed to LireFifo and EcrireFifo. While an acquisition
// runs it belongs to the acquisition (config_sortie does nothing then).
extern unsigned short tampon_fifo[TAILLE_FIFO];

// Holds verrou_sp5 for its lifetime and is the only way into the library,
// so no call can be made without the lock. Valid only while the library is
// loaded (every operation tests `ouvert` first).
class acces_sp5 {
 public:
  acces_sp5() : verrou_(verrou_sp5) {}
  // Waits at most `borne` for the lock; obtenu() says whether it came. An
  // access that did not get it must not be used.
  // (try_lock in small steps rather than a timed mutex, whose timed lock
  // the thread sanitizer does not follow.)
  explicit acces_sp5(std::chrono::milliseconds borne) : verrou_(verrou_sp5, std::defer_lock) {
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
  // Words now in tampon_fifo, never more than the buffer holds; 0 when none.
  int lire_fifo();
  void ecrire_fifo(int nb_mots);

 private:
  std::unique_lock<std::mutex> verrou_;
};

// ---- Library lifetime (ouverture_sp5.cpp) ----------------------------------

// Whether register 29 currently programs a trigger (tracked, never read back):
// while a programmed trigger has not fired, an acquisition waits without bound.
extern bool declencheur_programme;

// The channel count the sampling was last computed for (0 after an open). An
// acquisition asks for the frames configured then, nb_echantillons / that
// count, whatever the previous one obtained; another channel count since
// makes the sampling stale.
extern int32_t voies_echantillonnage;

// Whether direct reading has written 0 into the period registers since the
// sampling was last configured: the unit would then sample every 0.1 us while
// the times said `periode`.
extern bool periode_effacee;

// ---- Replies -----------------------------------------------------------------

// A refusal: the text into `message`, result 0.
inline int refuser(etat_can& e, const char* texte) {
  ecrire_message(e, texte);
  return 0;
}

// Whether an acquisition owns the unit and the record's buffers just now.
inline bool en_cours(const etat_can& e) { return e.en_cours.load(std::memory_order_acquire) != 0; }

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
