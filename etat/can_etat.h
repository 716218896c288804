// The one state record and the table of the sixteen device operations, with
// what every user of the record shares (the message, the refusal, the shared
// texts, the acquisition buffers). Below the drivers and the commands: the
// drivers see this and nothing of the core.
#ifndef ETAT_CAN_ETAT_H
#define ETAT_CAN_ETAT_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int TAILLE_MESSAGE = 200;
constexpr int MAX_VOIES = 8;
constexpr int MAX_CALIBRES = 7;

struct etat_can;

// One slot per device operation, in the order the host's commands name them.
// Every operation returns 1, or 0 after writing its text into `message`.
struct operations_can_t {
  int (*ouvrir)(etat_can&);
  int (*fermer)(etat_can&);
  int (*config_entrees)(etat_can&, const int* liste_voies, int nb_liste_voies,
                        const double* liste_max_tensions, int nb_max_tensions,
                        const int* liste_voies_differentielles, int nb_differentielles);
  int (*config_trigger)(etat_can&, int externe, int voie, double seuil, int montant, int pretrigger,
                        int pretrigger_souple, int hysteresis);
  int (*config_echantillon)(etat_can&, double temps, int nbpoints);
  int (*acquerir)(etat_can&);
  int (*acquerir_avec_sorties)(etat_can&, const double* valeurs_s1, int nb_s1,
                               const double* valeurs_s2, int nb_s2);
  int (*config_sortie)(etat_can&, int nsortie, double te, const double* valeurs, int nb_valeurs,
                       int repetition);
  int (*declencher_sorties)(etat_can&, int s1, int s2);
  int (*stopper_sorties)(etat_can&, int s1, int s2);
  int (*activer_lecture)(etat_can&, const int* liste_voies, int nb_voies, int latch);
  int (*lire)(etat_can&);
  int (*desactiver_lecture)(etat_can&);
  int (*ecrire)(etat_can&, int s1, double tension1, int s2, double tension2);
  int (*lancer)(etat_can&);
  int (*lancer_avec_sorties)(etat_can&, const double* valeurs_s1, int nb_s1,
                             const double* valeurs_s2, int nb_s2);
};

// A buffer of reals that the record owns; null means none is held.
using tampon_reels = std::unique_ptr<double[]>;

struct etat_can {
  char message[TAILLE_MESSAGE];
  operations_can_t operations_can;
  uint8_t ouvert;
  int16_t voies[MAX_VOIES];
  int32_t nb_voies;
  int32_t calibre_voie[MAX_VOIES];
  int8_t nb_calibres;
  double calibres[MAX_CALIBRES];
  double periode_min;
  double periode;
  double decalages[MAX_VOIES];
  int32_t nb_points;
  // Hand-off to CanPaquet: increased with release ordering after a frame is
  // complete, read with acquire ordering.
  std::atomic<int32_t> nb_points_acquis;
  std::atomic<int32_t> en_cours;
  tampon_reels tensions;
  tampon_reels temps;
  int32_t nb_valeurs_s1;
  int32_t nb_valeurs_s2;
  const double* valeurs_s1;
  const double* valeurs_s2;
  std::unique_ptr<int16_t[]> table_sortie;
  int32_t sortie1_configuree;
  int32_t sortie2_configuree;
  double periode_sortie;
  int32_t repetition;
  int32_t voies_lecture[MAX_VOIES];
  int32_t nb_voies_lecture;
  double tensions_lecture[MAX_VOIES];
  int32_t taille_transfert;
  int32_t nb_echantillons;
  int32_t nb_points_s1;
  int32_t nb_points_s2;

  // The shape `tensions` and `temps` were allocated with, so that retrieval
  // never reads past them whatever the configuration says since: positions
  // per frame and frames of room. Set by whoever allocates the buffers
  // (see donnees_allouer).
  int32_t voies_donnees;
  int32_t trames_donnees;
  // Doubles of room in each buffer (at least voies_donnees x trames_donnees:
  // reused memory may be larger).
  std::size_t capacite_donnees;
};

extern etat_can can_etat;

// Copies a text into `message`, bounded, never read as a format.
void ecrire_message(etat_can& etat, const char* texte);

// A refusal, as every operation makes it: the text into `message`, result 0.
inline int refuser(etat_can& etat, const char* texte) {
  ecrire_message(etat, texte);
  return 0;
}

// The texts the core and both drivers share.
inline constexpr const char* TEXTE_NON_OUVERT = "Erreur : CAN non ouvert";
inline constexpr const char* TEXTE_ACQUISITION_EN_COURS = "Erreur : acquisition en cours";
inline constexpr const char* TEXTE_MEMOIRE_RESULTATS =
    "Erreur : memoire insuffisante pour les resultats";

// Whether an acquisition owns the unit and the record's buffers just now.
// Acquire ordering: what the acquisition wrote before it ended is seen.
inline bool acquisition_en_cours(const etat_can& etat) {
  return etat.en_cours.load(std::memory_order_acquire) != 0;
}

// Releases `tensions` and `temps` and forgets their shape. The memory is
// kept for the next allocation that fits in it (one pair at most, the larger).
void donnees_liberer(etat_can& etat);
// Makes sure memory for buffers of `total` doubles each is mapped and kept
// ready, so that the first acquisition of that size touches no fresh page.
// Does nothing when it cannot be had.
void donnees_reserver(std::size_t total);
// Releases the previous buffers, then allocates both for `trames` frames of
// `voies` positions. They are not filled: readers stop at the frames an
// acquisition has written. A buffer of no element is still held, so an
// acquisition of 0 frames holds data of 0 frames. Returns false, with
// nothing held, when the memory cannot be had or the size is not sound.
bool donnees_allouer(etat_can& etat, int32_t voies, int32_t trames);

// Whether the result of a wait can still reach anyone: false once the
// program has been asked to end or its host is gone. The drivers' waits ask
// it (a few times a second at most, or when attendre_jusqua woke them) and
// give up when it says false; they never see the link, whose room installs
// the answer (none installed: true).
// May be asked from any thread.
using resultat_attendu_t = bool (*)();
void installer_resultat_attendu(resultat_attendu_t question);
bool resultat_attendu();

// The sleep that goes with the question: until `echeance`, or less as soon
// as something may have changed the answer (bytes or the end on the link, a
// termination signal). A driver's long wait sleeps through it instead of
// waking every so often to ask: it asks after `evenement` only. `indisponible`
// (nothing installed, another thread than the one whose link is watched, a
// system or a moment where nothing can be watched): it has not slept, and
// the caller sleeps by itself, asking often enough.
enum class reveil { echeance, evenement, indisponible };
using attente_reveillable_t = reveil (*)(std::chrono::steady_clock::time_point echeance);
void installer_attente(attente_reveillable_t attente);
reveil attendre_jusqua(std::chrono::steady_clock::time_point echeance);

// The two device operation sets, each exported by its driver.
extern const operations_can_t operations_sp5;
extern const operations_can_t operations_pci;

#endif
