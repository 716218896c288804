// The device selection and the commands that call a device operation.
#include <atomic>
#include <cstring>

#include "commandes.h"
#include "lecteurs.h"

// Turns a command into one call through the operation table held in can_etat, then one reply on
// lien_courant. Selecting a unit fills the table; later commands take their slot from it, run it
// between the two optional hooks and answer from the result. Success is usually answered with the
// integer 1 and failure with the text in can_etat.message, so an operation that fails has to leave
// its text there. Closing and direct reading take their own path, because they have work to do
// between the operation and the reply.
MLINK lien_courant = nullptr;
void (*debut_operation)() = nullptr;
void (*fin_operation)() = nullptr;

namespace {

// The stretch of one unit operation, marked for the link room (lecteurs.h).
class pendant_operation {
 public:
  // The hook pointers are tested separately here and in the destructor, so they must not change
  // while an operation runs, or a start could go without its end.
  pendant_operation() {
    if (debut_operation != nullptr) debut_operation();
  }
  ~pendant_operation() {
    if (fin_operation != nullptr) fin_operation();
  }
  pendant_operation(const pendant_operation&) = delete;
  pendant_operation& operator=(const pendant_operation&) = delete;
};

template <class Appel>
int en_operation(Appel appel) {
  // The guard is destroyed once appel() has given its result, so the end hook has run before the
  // caller starts writing the reply.
  pendant_operation pendant;
  return appel();
}

// Only exactly 1 is success: 0, -1 or 2 all send the message text.
int repondre_resultat(int resultat) {
  if (resultat == 1) return MLPutInteger(lien_courant, 1);
  return MLPutString(lien_courant, can_etat.message);
}

int repondre_non_ouvert() {
  ecrire_message(can_etat, TEXTE_NON_OUVERT);
  return MLPutString(lien_courant, can_etat.message);
}

// Calls the operation of one slot with the record, and replies 1 or the
// text the operation left. An empty slot means no set was ever installed.
template <class... Parametres, class... Arguments>
int transmettre(int (*operation)(etat_can&, Parametres...), Arguments... arguments) {
  // Tested before the guard exists, so a command without a unit replies without calling the hooks.
  if (operation == nullptr) return repondre_non_ouvert();
  return repondre_resultat(en_operation([&] { return operation(can_etat, arguments...); }));
}

}  // namespace

namespace {

// The length is compared first, so memcmp never reads 8 bytes from a 5-byte name.
bool meme_nom(const char* nom, std::size_t longueur, const char* attendu) {
  const std::size_t n = std::strlen(attendu);
  return nom != nullptr && longueur == n && std::memcmp(nom, attendu, n) == 0;
}

}  // namespace

int selectionner_can(etat_can& etat, const char* nom, const operations_can_t& sp5,
                     const operations_can_t& pci) {
  // A null name gets length 0 and matches neither unit, so it ends in the name error, after the
  // reset.
  return selectionner_can(etat, nom, nom != nullptr ? std::strlen(nom) : 0, sp5, pci);
}

int selectionner_can(etat_can& etat, const char* nom, std::size_t longueur,
                     const operations_can_t& sp5, const operations_can_t& pci) {
  if (acquisition_en_cours(etat)) return refuser(etat, TEXTE_ACQUISITION_EN_COURS);
  // The reset comes before the name is checked, so a wrong name also loses the last acquisition's
  // data.
  donnees_liberer(etat);
  etat.table_sortie.reset();
  etat.ouvert = 0;
  etat.nb_voies = 0;
  etat.nb_points = 0;
  etat.message[0] = '\0';

  if (meme_nom(nom, longueur, "SysamSP5")) {
    etat.operations_can = sp5;
  } else if (meme_nom(nom, longueur, "SysamPCI")) {
    etat.operations_can = pci;
  } else {
    return refuser(etat, TEXTE_NOM_CAN);
  }
  if (etat.operations_can.ouvrir == nullptr) return refuser(etat, TEXTE_NON_OUVERT);
  // Folds every result other than 1 into 0; the text left by ouvrir stays in the record for the
  // reply.
  return etat.operations_can.ouvrir(etat) == 1 ? 1 : 0;
}

int can_ouvrir(const char* nom, std::size_t longueur) {
  // The whole selection runs between the hooks, including the release of the old buffers.
  return repondre_resultat(en_operation(
      [&] { return selectionner_can(can_etat, nom, longueur, operations_sp5, operations_pci); }));
}

// Does not use transmettre, since the buffers must be released after the unit's operation and
// before the reply. They go even when fermer reports a failure, and the reply still carries
// fermer's own result.
int can_fermer() {
  etat_can& etat = can_etat;
  if (etat.operations_can.fermer == nullptr) return repondre_non_ouvert();
  const int resultat = en_operation([&] { return etat.operations_can.fermer(etat); });
  // A running acquisition keeps its buffers; the thread is writing them.
  if (!acquisition_en_cours(etat)) {
    donnees_liberer(etat);
    etat.table_sortie.reset();
  }
  return repondre_resultat(resultat);
}

int can_config_entrees(const int* liste_voies, int nb_liste_voies, const double* liste_max_tensions,
                       int nb_max_tensions, const int* liste_voies_differentielles,
                       int nb_differentielles) {
  return transmettre(can_etat.operations_can.config_entrees, liste_voies, nb_liste_voies,
                     liste_max_tensions, nb_max_tensions, liste_voies_differentielles,
                     nb_differentielles);
}

int can_config_trigger(int externe, int voie, double seuil, int montant, int pretrigger,
                       int pretrigger_souple, int hysteresis) {
  // Values pass through unchecked, so refusing a bad one is up to the operation.
  return transmettre(can_etat.operations_can.config_trigger, externe, voie, seuil, montant,
                     pretrigger, pretrigger_souple, hysteresis);
}

int can_config_echantillon(double temps, int nbpoints) {
  return transmettre(can_etat.operations_can.config_echantillon, temps, nbpoints);
}

// Success replies only 1; the samples are fetched afterwards with can_entrees, can_temps or
// can_paquet.
int can_acquerir() { return transmettre(can_etat.operations_can.acquerir); }

int can_lancer() { return transmettre(can_etat.operations_can.lancer); }

int can_acquerir_avec_sorties(const double* valeurs_s1, int nb_s1, const double* valeurs_s2,
                              int nb_s2) {
  return transmettre(can_etat.operations_can.acquerir_avec_sorties, valeurs_s1, nb_s1, valeurs_s2,
                     nb_s2);
}

int can_lancer_avec_sorties(const double* valeurs_s1, int nb_s1, const double* valeurs_s2,
                            int nb_s2) {
  // The reader gives both lists back to the link library once this returns, so the operation must
  // copy any values it needs later.
  return transmettre(can_etat.operations_can.lancer_avec_sorties, valeurs_s1, nb_s1, valeurs_s2,
                     nb_s2);
}

int can_config_sortie(int nsortie, double te, const double* valeurs, int nb_valeurs,
                      int repetition) {
  return transmettre(can_etat.operations_can.config_sortie, nsortie, te, valeurs, nb_valeurs,
                     repetition);
}

int can_declencher_sorties(int s1, int s2) {
  return transmettre(can_etat.operations_can.declencher_sorties, s1, s2);
}

int can_stopper_sorties(int s1, int s2) {
  return transmettre(can_etat.operations_can.stopper_sorties, s1, s2);
}

int can_activer_lecture(const int* liste_voies, int nb_liste_voies, int latch) {
  return transmettre(can_etat.operations_can.activer_lecture, liste_voies, nb_liste_voies, latch);
}

int can_lire() {
  etat_can& etat = can_etat;
  if (etat.operations_can.lire == nullptr) return repondre_non_ouvert();
  // Success sends a list of voltages instead of 1, which is why transmettre is not used.
  if (en_operation([&] { return etat.operations_can.lire(etat); }) != 1)
    return MLPutString(lien_courant, etat.message);
  // The count is the driver's; never reply more than the array holds.
  int n = etat.nb_voies_lecture;
  // A count of -3 becomes 0 and gives an empty list.
  if (n < 0) n = 0;
  if (n > MAX_VOIES) n = MAX_VOIES;
  const long dimensions[1] = {n};
  return MLPutRealArray(lien_courant, etat.tensions_lecture, dimensions, nullptr, 1);
}

int can_desactiver_lecture() { return transmettre(can_etat.operations_can.desactiver_lecture); }

int can_ecrire(int s1, double tension1, int s2, double tension2) {
  return transmettre(can_etat.operations_can.ecrire, s1, tension1, s2, tension2);
}
