// The Sysam PCI driver: the sixteen operations over the record, each a few
// calls of the card's library SYSAMPCI.dll, which does the acquisitions and
// the output tables itself.
#include "operations_pci.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "sysampci.h"

using namespace sysampci;

const char* nom_bibliotheque_pci = "SYSAMPCI.dll";

std::unique_ptr<int16_t[]> allouer_table_pci(std::size_t nb_entrees) {
  return std::unique_ptr<int16_t[]>(new (std::nothrow) int16_t[nb_entrees]());
}

allocateurs_pci_t allocateurs_pci = {allouer_table_pci, donnees_allouer};

namespace {

// The loaded library and its entry points; all empty while not loaded.
struct bibliotheque_t {
  HMODULE module;
  SystemePresent_t SystemePresent;
  RenvoyerSysteme_t RenvoyerSysteme;
  EcrireCalibreEA_t EcrireCalibreEA;
  ProgrammerEtatSysteme_t ProgrammerEtatSysteme;
  ProgrammerDeclenchement_t ProgrammerDeclenchement;
  PreparerAcquisition_t PreparerAcquisition;
  AcquerirTable_t AcquerirTable;
  PreparerEmission_t PreparerEmission;
  EmettreSorties_t EmettreSorties;
  EcrireSA_Entier_t EcrireSA_Entier;
  LireEA_Entier_t LireEA_Entier;
  ProgrammerAccesRapide_t ProgrammerAccesRapide;
};

bibliotheque_t bib{};

void decharger() {
  if (bib.module != nullptr) FreeLibrary(bib.module);
  bib = bibliotheque_t{};
}

// Resolves one entry point into `f`; remembers the first name missing.
template <class F>
void resoudre(HMODULE module, const char* nom, F& f, const char*& manquant) {
  FARPROC adresse = GetProcAddress(module, nom);
  if (adresse == nullptr) {
    if (manquant == nullptr) manquant = nom;
    f = nullptr;
    return;
  }
  // Through void(*)(): the one function pointer type every other converts to
  // without a cast-function-type warning.
  f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(adresse));
}

// Loads the library and all twelve entry points. On failure nothing stays
// loaded and the text says why.
bool charger(etat_can& etat) {
  HMODULE module = LoadLibraryA(nom_bibliotheque_pci);
  // A new open starts again from the load; the previous handle is given
  // back only now, so that reopening does not unload the card's library
  // under its own feet and never leaves a reference behind.
  decharger();
  if (module == nullptr) {
    refuser(etat, textes_pci::INTROUVABLE);
    return false;
  }
  bibliotheque_t b{};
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
  if (manquant != nullptr) {
    // A library without one of its entry points is not the card's: it is
    // never called, and not kept.
    FreeLibrary(module);
    refuser(etat, (std::string(textes_pci::INCOMPLETE) + manquant).c_str());
    return false;
  }
  bib = b;
  return true;
}

bool chargee(etat_can& etat) {
  if (bib.module != nullptr) return true;
  refuser(etat, TEXTE_NON_OUVERT);
  return false;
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

bool voie_physique(int voie) { return voie >= 0 && voie < MAX_VOIES; }

// The fixed step between the channels of one frame, in seconds.
double pas_entre_voies(int32_t nb_voies) { return nb_voies >= 2 ? 2.5e-6 : 0.0; }

// The one body of both acquisitions; `valeurs_s1` is null for the plain one.
int acquerir_table(etat_can& etat, const double* valeurs_s1, bool avec_sortie) {
  const int32_t nb_voies = etat.nb_voies;
  if (nb_voies < 0 || nb_voies > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES);
  const int32_t maximum = NB_POINTS_MAX_PCI[nb_voies];
  if (etat.nb_points > maximum) {
    char texte[TAILLE_MESSAGE];
    std::snprintf(texte, sizeof texte, textes_pci::TROP_DE_POINTS, static_cast<int>(maximum));
    return refuser(etat, texte);
  }
  // Past the maximum test a negative count would size the table.
  if (etat.nb_points < 0) return refuser(etat, textes_pci::POINTS_NEGATIF);
  if (!std::isfinite(etat.periode)) return refuser(etat, textes_pci::PERIODE_NON_FINIE);
  if (!chargee(etat)) return 0;

  const int32_t nb_points = etat.nb_points;
  const std::size_t largeur = static_cast<std::size_t>(nb_voies) + (avec_sortie ? 1 : 0);
  // Entry 0 carries nothing; with no channel the table still has it.
  std::size_t nb_entrees = (static_cast<std::size_t>(nb_points) + 1) * largeur;
  if (nb_entrees == 0) nb_entrees = 1;
  std::unique_ptr<int16_t[]> table = allocateurs_pci.table(nb_entrees);
  if (!table) return refuser(etat, textes_pci::MEMOIRE_TABLE);
  if (avec_sortie) {
    // Every value is coded before the card hears of the acquisition, so a
    // value without a code refuses the whole call and changes nothing.
    for (int32_t f = 0; f < nb_points; ++f) {
      int16_t code;
      if (!code_sortie_table(valeurs_s1[f], code)) return refuser(etat, textes_pci::TENSION_NON_FINIE);
      table[(static_cast<std::size_t>(f) + 1) * largeur] = code;
    }
  }

  unsigned char liste[LONGUEUR_MAX_LISTE];
  int n = 0;
  for (int32_t j = 0; j < nb_voies; ++j) liste[n++] = static_cast<unsigned char>(etat.voies[j] & 0xFF);
  if (avec_sortie) liste[n++] = SORTIE_1_DANS_LISTE;
  liste[n] = FIN_LISTE;

  bib.PreparerAcquisition(nb_points, MODE_ACQUISITION, etat.periode, liste, OPTION_ACQUISITION);
  etat.nb_points_acquis.store(0, std::memory_order_release);
  int nb_trames = 0;
  bib.AcquerirTable(table.get(), &nb_trames);
  // The table holds nb_points frames: a count beyond that is not believed.
  if (nb_trames < 0) nb_trames = 0;
  if (nb_trames > nb_points) nb_trames = nb_points;
  etat.nb_points = nb_trames;

  if (!allocateurs_pci.donnees(etat, nb_voies, nb_trames)) {
    return refuser(etat, TEXTE_MEMOIRE_RESULTATS);
  }
  // Raised only now: the card was given the period as configured, the
  // sample times use the one the channels allow.
  if (etat.periode < etat.periode_min) etat.periode = etat.periode_min;

  const double pas = pas_entre_voies(nb_voies);
  for (int32_t f = 0; f < nb_trames; ++f) {
    const int16_t* trame = &table[static_cast<std::size_t>(f) * largeur + 1];
    for (int32_t j = 0; j < nb_voies; ++j) {
      const std::size_t i = static_cast<std::size_t>(f) * static_cast<std::size_t>(nb_voies) +
                            static_cast<std::size_t>(j);
      etat.tensions[i] = tension_entree_pci(etat, etat.voies[j], trame[j]);
      // Divided rather than multiplied by 1e-6, which has no exact double:
      // 10 us is then exactly the double nearest 1e-05 s.
      etat.temps[i] = static_cast<double>(f) * etat.periode / 1e6 + static_cast<double>(j) * pas;
    }
  }
  etat.nb_points_acquis.store(nb_trames, std::memory_order_release);
  return 1;
}

}  // namespace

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

bool bibliotheque_pci_chargee() { return bib.module != nullptr; }

// --- Opening and closing ----------------------------------------------------

int pci_ouvrir(etat_can& etat) {
  if (!charger(etat)) return 0;
  if (bib.SystemePresent() == 0) return refuser(etat, textes_pci::ABSENTE);
  bib.RenvoyerSysteme();
  etat.ouvert = 1;
  etat.nb_voies = 0;
  for (int c = 0; c < MAX_VOIES; ++c) {
    etat.calibre_voie[c] = CALIBRE_10V;
    bib.EcrireCalibreEA(c, CALIBRE_10V);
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

// --- Inputs, trigger, sampling ------------------------------------------------

int pci_config_entrees(etat_can& etat, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* /*liste_voies_differentielles*/, int nb_differentielles) {
  if (!chargee(etat)) return 0;
  const bool differentiel = nb_differentielles > 0;
  // A channel reaches the card as one byte of a list that 255 ends: only
  // 0..7 are channels, and the record holds eight. Refused before the card
  // or the record is touched.
  int gardees = 0;
  for (int i = 0; i < nb_liste_voies; ++i) {
    const int c = liste_voies[i];
    if (!voie_physique(c)) return refuser(etat, textes_pci::NUMERO_VOIE);
    if (differentiel && c >= 4) continue;
    ++gardees;
  }
  if (gardees > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES);

  bib.ProgrammerEtatSysteme(ETAT_SYSTEME, differentiel ? 1 : 0);
  // In differential mode only 0..3 exist: 4..7 are their pairs.
  etat.nb_voies = 0;
  for (int i = 0; i < nb_liste_voies; ++i) {
    const int c = liste_voies[i];
    if (differentiel && c >= 4) continue;
    etat.voies[etat.nb_voies++] = static_cast<int16_t>(c);
  }

  int nb_calibres = etat.nb_calibres;
  if (nb_calibres < 0) nb_calibres = 0;
  if (nb_calibres > MAX_CALIBRES) nb_calibres = MAX_CALIBRES;
  for (int i = 0; i < nb_max_tensions; ++i) {
    const double v = liste_max_tensions[i];
    if (v > 10) return refuser(etat, textes_pci::CALIBRE);
    // The smallest range whose full scale is strictly above v.
    int code = 1;
    for (int j = 0; j < nb_calibres; ++j) {
      if (v < etat.calibres[j]) code = j;
    }
    if (i < etat.nb_voies) etat.calibre_voie[etat.voies[i]] = code;
  }
  for (int i = 0; i < etat.nb_voies; ++i) {
    const int c = etat.voies[i];
    bib.EcrireCalibreEA(c, etat.calibre_voie[c]);
  }
  etat.periode_min = etat.nb_voies == 1 ? 0.5 : 2.5 * etat.nb_voies;
  return 1;
}

int pci_config_trigger(etat_can& etat, int externe, int voie, double seuil, int montant,
                       int /*pretrigger*/, int /*pretrigger_souple*/, int /*hysteresis*/) {
  if (!chargee(etat)) return 0;
  const int source = externe != 0 ? SOURCE_EXTERNE : voie;
  const int front = (montant & 1) != 0 ? FRONT_MONTANT : FRONT_DESCENDANT;
  bib.ProgrammerDeclenchement(source, seuil, front);
  return 1;
}

int pci_config_echantillon(etat_can& etat, double temps, int nbpoints) {
  etat.nb_points = nbpoints;
  // A period the channels cannot follow is raised without a word; NaN too
  // fails the comparison and takes the minimum.
  etat.periode = temps >= etat.periode_min ? temps : etat.periode_min;
  return 1;
}

// --- Acquisitions ---------------------------------------------------------------

int pci_acquerir(etat_can& etat) {
  if (etat.ouvert == 0) return refuser(etat, TEXTE_NON_OUVERT);
  return acquerir_table(etat, nullptr, false);
}

int pci_acquerir_avec_sorties(etat_can& etat, const double* valeurs_s1, int nb_s1,
                              const double* /*valeurs_s2*/, int nb_s2) {
  if (etat.ouvert == 0) return refuser(etat, TEXTE_NON_OUVERT);
  if (nb_s1 != etat.nb_points) return refuser(etat, textes_pci::POINTS_INCORRECT);
  if (nb_s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE_ACQUISITION);
  return acquerir_table(etat, valeurs_s1, true);
}

int pci_lancer(etat_can& etat) { return refuser(etat, textes_pci::PARALLELE); }

int pci_lancer(etat_can& etat, const double*, int, const double*, int) { return pci_lancer(etat); }

// --- Output 1 and direct input/output ------------------------------------------

int pci_config_sortie(etat_can& etat, int nsortie, double te, const double* valeurs,
                      int nb_valeurs, int repetition) {
  if (!chargee(etat)) return 0;
  if (nsortie != SORTIE_1) return refuser(etat, textes_pci::NUMERO_SORTIE);
  if (te < 1) return refuser(etat, textes_pci::TE_TROP_FAIBLE);
  // NaN passes the comparison above; neither it nor infinity is a period.
  if (!std::isfinite(te)) return refuser(etat, textes_pci::TE_NON_FINI);
  const int n = nb_valeurs < 0 ? 0 : nb_valeurs;
  // The new table is complete before the old one goes: a refusal keeps the
  // configured waveform.
  std::unique_ptr<int16_t[]> table = allocateurs_pci.table(static_cast<std::size_t>(n) + 1);
  if (!table) return refuser(etat, textes_pci::MEMOIRE_SORTIE);
  table[0] = 0;
  for (int i = 0; i < n; ++i) {
    if (!code_sortie_table(valeurs[i], table[static_cast<std::size_t>(i) + 1])) {
      return refuser(etat, textes_pci::TENSION_NON_FINIE);
    }
  }
  etat.periode_sortie = te;
  etat.repetition = repetition;
  etat.table_sortie = std::move(table);
  etat.nb_valeurs_s1 = n;
  static constexpr unsigned char liste[] = {SORTIE_1_DANS_LISTE, FIN_LISTE};
  bib.PreparerEmission(n, repetition, te, liste, OPTION_EMISSION);
  return 1;
}

int pci_declencher_sorties(etat_can& etat, int s1, int s2) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) {
    // Without a table the card would be handed nothing to play.
    if (!etat.table_sortie) return refuser(etat, textes_pci::SORTIE_NON_CONFIGUREE);
    bib.EmettreSorties(etat.table_sortie.get());
  }
  return 1;
}

int pci_stopper_sorties(etat_can& etat, int s1, int s2) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) bib.EcrireSA_Entier(SORTIE_1, CODE_ARRET_SORTIE);
  return 1;
}

int pci_ecrire(etat_can& etat, int s1, double tension1, int s2, double /*tension2*/) {
  if (!chargee(etat)) return 0;
  if (s2 != 0) return refuser(etat, textes_pci::UNE_SORTIE);
  if (s1 == 1) {
    int code;
    if (!code_sortie_directe(tension1, code)) return refuser(etat, textes_pci::TENSION_NON_FINIE);
    bib.EcrireSA_Entier(SORTIE_1, code);
  }
  return 1;
}

int pci_activer_lecture(etat_can& etat, const int* liste_voies, int nb_voies, int /*latch*/) {
  if (!chargee(etat)) return 0;
  // The record reads eight channels at most, each with a range of 0..7.
  if (nb_voies > MAX_VOIES) return refuser(etat, textes_pci::TROP_DE_VOIES_LECTURE);
  for (int i = 0; i < nb_voies; ++i) {
    if (!voie_physique(liste_voies[i])) return refuser(etat, textes_pci::NUMERO_VOIE);
  }
  etat.nb_voies_lecture = nb_voies < 0 ? 0 : nb_voies;
  for (int i = 0; i < etat.nb_voies_lecture; ++i) {
    bib.ProgrammerAccesRapide(1, liste_voies[i], MODE_ACCES_RAPIDE);
    etat.voies_lecture[i] = liste_voies[i];
  }
  return 1;
}

int pci_lire(etat_can& etat) {
  if (!chargee(etat)) return 0;
  int n = etat.nb_voies_lecture;
  if (n < 0) n = 0;
  if (n > MAX_VOIES) n = MAX_VOIES;
  // Every channel is read before any is decoded, so the readings are as
  // close together as the card allows.
  int codes[MAX_VOIES];
  for (int i = 0; i < n; ++i) {
    codes[i] = bib.LireEA_Entier(static_cast<unsigned char>(etat.voies_lecture[i] & 0xFF), MODE_LECTURE);
  }
  for (int i = 0; i < n; ++i) {
    etat.tensions_lecture[i] = tension_entree_pci(etat, etat.voies_lecture[i], codes[i]);
  }
  return 1;
}

int pci_desactiver_lecture(etat_can& etat) {
  if (!chargee(etat)) return 0;
  for (int c = 0; c < MAX_VOIES; ++c) bib.ProgrammerAccesRapide(0, c, MODE_ACCES_RAPIDE);
  return 1;
}

// --- The table the core installs ------------------------------------------------

// pci_lancer fills both launch slots: each slot's type picks its overload.
const operations_can_t operations_pci = {
    .ouvrir = pci_ouvrir,
    .fermer = pci_fermer,
    .config_entrees = pci_config_entrees,
    .config_trigger = pci_config_trigger,
    .config_echantillon = pci_config_echantillon,
    .acquerir = pci_acquerir,
    .acquerir_avec_sorties = pci_acquerir_avec_sorties,
    .config_sortie = pci_config_sortie,
    .declencher_sorties = pci_declencher_sorties,
    .stopper_sorties = pci_stopper_sorties,
    .activer_lecture = pci_activer_lecture,
    .lire = pci_lire,
    .desactiver_lecture = pci_desactiver_lecture,
    .ecrire = pci_ecrire,
    .lancer = pci_lancer,
    .lancer_avec_sorties = pci_lancer,
};
