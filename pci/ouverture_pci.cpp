// Loading and releasing SYSAMPCI.dll, the seams tests use, the input and
// output codes every other file uses, and the open and close operations.
#include <windows.h>

#include <cmath>
#include <new>
#include <string>

#include "chargement_unite.h"
#include "module_pci.h"
#include "operations_pci.h"

using namespace sysampci;

const char* nom_bibliotheque_pci = "SYSAMPCI.dll";

std::unique_ptr<int16_t[]> allouer_table_pci(std::size_t nb_entrees) {
  return std::unique_ptr<int16_t[]>(new (std::nothrow) int16_t[nb_entrees]());
}

allocateurs_pci_t allocateurs_pci = {allouer_table_pci, donnees_allouer};

namespace sysampci {

contexte_pci contexte{};

bool chargee(etat_can& etat) {
  if (contexte.bib.module != nullptr) return true;
  refuser(etat, TEXTE_NON_OUVERT);
  return false;
}

}  // namespace sysampci

namespace {

// Releases the library if one is held.
void decharger() {
  if (contexte.bib.module != nullptr) FreeLibrary(contexte.bib.module);
  contexte.bib = bibliotheque{};
}

// Resolves one entry point into `f`; remembers the first name missing.
template <class F>
void resoudre(HMODULE module, const char* nom, F& f, const char*& manquant) {
  FARPROC adresse = GetProcAddress(module, nom);
  if (adresse == nullptr) {
    if (manquant == nullptr) manquant = nom;
    f = F{};
    return;
  }
  // Through void(*)(): the one function pointer type every other converts to
  // without a cast-function-type warning.
  f = F(reinterpret_cast<void (*)()>(adresse));
}

// All twelve, in the order of the table; the first name missing, or null.
const char* resoudre_tout(HMODULE module, bibliotheque& b) {
  b.module = module;
  const char* manquant = nullptr;
  resoudre(module, "SystemePresent", b.SystemePresent, manquant);
  resoudre(module, "RenvoyerSysteme", b.RenvoyerSysteme, manquant);
  resoudre(module, "EcrireCalibreEA", b.EcrireCalibreEA, manquant);
  resoudre(module, "ProgrammerEtatSysteme", b.ProgrammerEtatSysteme, manquant);
  resoudre(module, "ProgrammerDeclenchement", b.ProgrammerDeclenchement, manquant);
  resoudre(module, "PreparerAcquisition", b.PreparerAcquisition, manquant);
  resoudre(module, "AcquerirTable", b.AcquerirTable, manquant);
  resoudre(module, "PreparerEmission", b.PreparerEmission, manquant);
  resoudre(module, "EmettreSorties", b.EmettreSorties, manquant);
  resoudre(module, "EcrireSA_Entier", b.EcrireSA_Entier, manquant);
  resoudre(module, "LireEA_Entier", b.LireEA_Entier, manquant);
  resoudre(module, "ProgrammerAccesRapide", b.ProgrammerAccesRapide, manquant);
  return manquant;
}

// Loads the library and all twelve entry points. On failure nothing stays
// loaded and the text says why.
bool charger(etat_can& etat) {
  unite::raison_echec raison;
  HMODULE module = unite::charger_bibliotheque_unite(nom_bibliotheque_pci, raison);
  // A new open starts again from the load; the previous handle is given
  // back only now, so that reopening does not unload the card's library
  // under its own feet and never leaves a reference behind.
  decharger();
  if (module == nullptr) {
    constexpr unite::textes_chargement textes{
        textes_pci::INTROUVABLE,  textes_pci::ARCHITECTURE,   textes_pci::DEPENDANCE,
        textes_pci::IMPORTATION, textes_pci::INITIALISATION, textes_pci::CHARGEMENT};
    refuser(etat, unite::texte_echec(textes, raison).c_str());
    return false;
  }
  bibliotheque b{};
  if (const char* manquant = resoudre_tout(module, b)) {
    // A library without one of its entry points is not the card's: it is
    // never called, and not kept.
    FreeLibrary(module);
    refuser(etat, (std::string(textes_pci::INCOMPLETE) + manquant).c_str());
    return false;
  }
  contexte.bib = b;
  return true;
}

// Stores an integral real in a 16-bit entry the way a 16-bit store wraps it.
// fmod is exact, so even a huge value keeps its true low 16 bits.
int16_t reduire_16_bits(double entier) {
  double reste = std::fmod(entier, 65536.0);
  if (reste < 0) reste += 65536.0;
  return static_cast<int16_t>(static_cast<uint16_t>(reste));
}

// (v + 10) x 204.75, or false when it is no number.
bool echelle_sortie(double tension, double& produit) {
  produit = (tension + 10.0) * 204.75;
  return std::isfinite(produit);
}

}  // namespace

// ---- Codes -------------------------------------------------------------------

bool code_sortie_table(double tension, int16_t& code) {
  double produit;
  if (!echelle_sortie(tension, produit)) return false;
  code = reduire_16_bits(std::trunc(produit));
  return true;
}

bool code_sortie_directe(double tension, int& code) {
  double produit;
  if (!echelle_sortie(tension, produit)) return false;
  code = reduire_16_bits(std::floor(produit));
  return true;
}

double tension_entree_pci(const etat_can& etat, int voie, int code) {
  double pleine_echelle = 0.0;
  if (voie_physique(voie)) {
    const int calibre = etat.calibre_voie[voie];
    if (calibre >= 0 && calibre < etat.nb_calibres && calibre < MAX_CALIBRES) {
      pleine_echelle = etat.calibres[calibre];
    }
  }
  return (code - CODE_ZERO_ENTREE) * (1.0 / 2048.0) * pleine_echelle;
}

bool bibliotheque_pci_chargee() { return contexte.bib.module != nullptr; }

// ---- ouvrir / fermer ---------------------------------------------------------

int pci_ouvrir(etat_can& etat) {
  if (!charger(etat)) return 0;
  if (contexte.bib.SystemePresent() == 0) return refuser(etat, textes_pci::ABSENTE);
  contexte.bib.RenvoyerSysteme();
  etat.ouvert = 1;
  etat.nb_voies = 0;
  for (int c = 0; c < MAX_VOIES; ++c) {
    etat.calibre_voie[c] = CALIBRE_10V;
    contexte.bib.EcrireCalibreEA(c, CALIBRE_10V);
  }
  static constexpr double calibres_pci[] = {0.0, 10.0, 5.0, 2.5, 1.0};
  for (int i = 0; i < 5; ++i) etat.calibres[i] = calibres_pci[i];
  etat.nb_calibres = 5;
  return 1;
}

int pci_fermer(etat_can& etat) {
  // No call before: the card's outputs and ranges stay as they are.
  decharger();
  etat.ouvert = 0;
  return 1;
}
