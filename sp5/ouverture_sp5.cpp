// Loading and releasing SP5.dll, the register helpers every other file uses,
// and the open and close operations.
#include <windows.h>

#include <cmath>

#include "chargement_unite.h"
#include "module_sp5.h"
#include "operations_sp5.h"

namespace sp5 {

contexte_sp5 contexte;

namespace {

// Through void(*)() so that no compiler takes the cast for a mistake.
template <typename T>
bool resoudre(HMODULE module, const char* nom, T& point) {
  FARPROC p = GetProcAddress(module, nom);
  point = T(reinterpret_cast<void (*)()>(p));
  return p != nullptr;
}

// All nine or none: an open must never call an entry point that is missing.
bool resoudre_tout(HMODULE module, bibliotheque& b) {
  b.module = module;
  bool complet = true;
  complet &= resoudre(module, "Reset", b.Reset);
  complet &= resoudre(module, "Present", b.Present);
  complet &= resoudre(module, "LireRegistre", b.LireRegistre);
  complet &= resoudre(module, "EcrireRegistre", b.EcrireRegistre);
  complet &= resoudre(module, "EcrireFifo", b.EcrireFifo);
  complet &= resoudre(module, "LireFifo", b.LireFifo);
  complet &= resoudre(module, "ViderFifo", b.ViderFifo);
  complet &= resoudre(module, "TailleTransfertFifo", b.TailleTransfertFifo);
  complet &= resoudre(module, "RecupereCalibration", b.RecupereCalibration);
  return complet;
}

// Releases the library if one is held, under the access's lock.
void decharger(acces_sp5& acces) {
  if (acces.bib().module != nullptr) FreeLibrary(acces.bib().module);
  acces.bib() = bibliotheque{};
}

// Loads the library and all nine entry points into `b`. On failure nothing
// stays loaded and the text says why.
bool charger(etat_can& e, bibliotheque& b) {
  unite::raison_echec raison;
  HMODULE module = unite::charger_bibliotheque_unite("SP5.dll", raison);
  if (module == nullptr) {
    constexpr unite::textes_chargement textes{
        textes_sp5::INTROUVABLE,  textes_sp5::ARCHITECTURE,   textes_sp5::DEPENDANCE,
        textes_sp5::IMPORTATION, textes_sp5::INITIALISATION, textes_sp5::CHARGEMENT};
    return refuser(e, unite::texte_echec(textes, raison).c_str());
  }
  if (!resoudre_tout(module, b)) {
    FreeLibrary(module);
    return refuser(e, textes_sp5::INCOMPLETE);
  }
  return true;
}

constexpr double TABLE_CALIBRES[MAX_CALIBRES] = {10, 2, 0.2, 0, 5, 1, 0.1};

}  // namespace

// ---- acces_sp5 ---------------------------------------------------------------

int acces_sp5::present() { return contexte.bib.Present(); }
void acces_sp5::reset() { contexte.bib.Reset(); }
uint8_t acces_sp5::lire(uint8_t registre) { return contexte.bib.LireRegistre(registre); }
void acces_sp5::ecrire(uint8_t registre, uint8_t valeur) {
  contexte.bib.EcrireRegistre(registre, valeur);
}

void acces_sp5::ecrire_champ(champ c, uint64_t valeur) {
  for (int bit = 0, r = c.premier; bit < c.largeur; bit += 8, ++r) {
    const int reste = c.largeur - bit;
    const uint64_t masque = reste >= 8 ? 0xFFu : (uint64_t{1} << reste) - 1;
    ecrire(static_cast<uint8_t>(r), static_cast<uint8_t>((valeur >> bit) & masque));
  }
}

void acces_sp5::modifier(uint8_t registre, uint8_t effacer, uint8_t poser) {
  const uint8_t avant = lire(registre);
  ecrire(registre, static_cast<uint8_t>((avant & ~effacer) | poser));
}

void acces_sp5::taille_transfert(int nb_mots) { contexte.bib.TailleTransfertFifo(nb_mots); }
void acces_sp5::vider_fifo() { contexte.bib.ViderFifo(); }

int acces_sp5::lire_fifo() {
  const int n = contexte.bib.LireFifo(contexte.tampon_fifo);
  // The count as claimed: a count beyond the buffer cannot be true, and the
  // reading loop must see it to refuse it (capping it here would hide a
  // claim of 1000 behind a transfer size of 256).
  return n <= 0 ? 0 : n;
}

void acces_sp5::ecrire_fifo(int nb_mots) { contexte.bib.EcrireFifo(contexte.tampon_fifo, nb_mots); }

// ---- Codes -------------------------------------------------------------------

double pleine_echelle(const etat_can& e, int voie) {
  if (voie < 0 || voie >= MAX_VOIES) return 0;
  const int code = e.calibre_voie[voie];
  if (code < 0 || code >= e.nb_calibres || code >= MAX_CALIBRES) return 0;
  return e.calibres[code];
}

uint16_t code_sortie(double tension) {
  if (tension < -10) tension = -10;
  if (tension > 10) tension = 10;
  return static_cast<uint16_t>(std::floor((tension + 10) * 204.75));
}

}  // namespace sp5

using namespace sp5;

// ---- ouvrir / fermer ---------------------------------------------------------

int sp5_ouvrir(etat_can& e) {
  // Replacing the library under a running acquisition would leave its thread
  // calling an unloaded library.
  if (acquisition_en_cours(e)) return refuser(e, TEXTE_ACQUISITION_EN_COURS);
  e.ouvert = 0;
  bibliotheque nouvelle;
  if (!charger(e, nouvelle)) return 0;
  int present;
  {
    // The new handle replaces any earlier one, so the library is held once.
    acces_sp5 acces;
    decharger(acces);
    acces.bib() = nouvelle;
    present = acces.present();
  }
  if (present == 0) return refuser(e, textes_sp5::ABSENTE);

  e.periode_min = 0;
  e.periode = 0;
  donnees_liberer(e);
  e.table_sortie.reset();
  e.nb_voies = 0;
  e.sortie1_configuree = 0;
  e.sortie2_configuree = 0;
  e.nb_voies_lecture = 0;
  e.nb_echantillons = 0;
  e.nb_points_s1 = 0;
  e.nb_points_s2 = 0;
  for (int32_t& code : e.calibre_voie) code = 0;
  e.nb_calibres = MAX_CALIBRES;
  for (int k = 0; k < MAX_CALIBRES; ++k) e.calibres[k] = TABLE_CALIBRES[k];
  // Memory for the largest acquisition, mapped now rather than page by page
  // under the first one (kept for the life of the process).
  donnees_reserver(MAX_ECHANTILLONS);
  e.ouvert = 1;

  {
    acces_sp5 acces;
    acces.reset();
    acces.ecrire(DECLENCHEMENT, 0);
  }
  contexte.configuration = memoire_configuration{};
  return 1;
}

int sp5_fermer(etat_can& e) {
  if (acquisition_en_cours(e)) return 1;
  // Also lets go of a library kept by an open whose unit was absent.
  acces_sp5 acces;
  decharger(acces);
  e.ouvert = 0;
  return 1;
}
