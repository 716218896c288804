// SYSAMPCI.dll: each entry point takes the card's lock, does its work and
// writes its journal line before it returns. With the key rejouer the calls
// are answered from a recorder's trace instead of the card.
#include "sysampci.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "annonce.h"
#include "carte.h"
#include "rejeu.h"
#include "sans_retour.h"
#include "trace.h"

namespace {

using simulation::ligne_journal;

// In replay the journal is the replay's: the card must not write one too.
simulation::configuration sans_journal(simulation::configuration c) {
  if (!c.rejouer.empty()) c.journal.clear();
  return c;
}

// What a replay keeps of the calls to build its answers and journal lines
// as the card would.
struct etat_rejeu {
  // The tables the recorder read, from the preparations it saw.
  simulation::suivi_pci suivi;
  // As the card: a preparation serves one AcquerirTable, and
  // RenvoyerSysteme forgets both preparations.
  bool acquisition_preparee = false;
  bool emission_preparee = false;
};

struct bibliotheque {
  // The configuration is read once, when the library is loaded.
  bibliotheque()
      : config(simulation::configuration_environnement("SYSAMPCI_SIMULATION")),
        carte(sans_journal(config)),
        journal(config.rejouer.empty() ? std::string() : config.journal) {
    simulation::annoncer_simulation("SYSAMPCI.dll", "carte", "SYSAMPCI_SIMULATION");
    if (!config.rejouer.empty()) {
      rejeu = new simulation::rejeu(config.rejouer, "SYSAMPCI", simulation::points_entree_pci(),
                                    config.cadence, "SYSAMPCI_SIMULATION", journal);
      // The trace goes on across the driver's close and reopen.
      simulation::epingler_bibliotheque(this);
    }
  }
  simulation::configuration config;
  std::mutex verrou;
  simulation_pci::carte carte;
  simulation::journal journal;  // the replay's
  // Never released, as the SP5 unit's: a replaying library stays loaded to
  // the end of the process.
  simulation::rejeu* rejeu = nullptr;
  etat_rejeu etat;
};

bibliotheque& bib() {
  static bibliotheque b;
  return b;
}

// Built at load time, not at the first call, so that the configuration read
// is the one in force when the library was loaded.
[[maybe_unused]] bibliotheque& chargee = bib();

// Runs one call of the card under its lock.
template <class Appel>
auto sous_verrou(Appel appel) {
  auto& b = bib();
  std::lock_guard<std::mutex> garde(b.verrou);
  return appel(b.carte);
}

// ---- Replay ------------------------------------------------------------------

// The recorded results of `appel`; null from a silent card.
const std::vector<std::int32_t>* rejouer(bibliotheque& b, const ligne_journal& appel) {
  const auto r = b.rejeu->repondre(appel.texte());
  // A new load of the recorder: the card it stood before started afresh.
  if (r.nouvelle_section) b.etat = etat_rejeu{};
  return r.muette ? nullptr : r.resultats;
}

int premier(const std::vector<std::int32_t>* r) { return r && !r->empty() ? (*r)[0] : 0; }

// A call without result, journaled as it came.
void rejouer_simple(const ligne_journal& appel) {
  auto& b = bib();
  std::lock_guard<std::mutex> garde(b.verrou);
  rejouer(b, appel);
  b.journal.ecrire(appel);
}

int rejouer_entier(const ligne_journal& appel) {
  auto& b = bib();
  std::lock_guard<std::mutex> garde(b.verrou);
  const int r = premier(rejouer(b, appel));
  b.journal.ecrire(ligne_journal(appel).resultat(r));
  return r;
}

void rejouer_acquisition(short* table, int* nb_trames) {
  auto& b = bib();
  std::lock_guard<std::mutex> garde(b.verrou);
  const std::vector<short> sorties = b.etat.suivi.sorties(table);
  ligne_journal appel("AcquerirTable");
  appel.entiers(sorties.data(), sorties.size());
  const auto* r = rejouer(b, appel);
  const int n = premier(r);
  if (r && table) {
    // Never more than the table the driver sized for its preparation.
    const std::size_t k = std::min(r->size() - 1, b.etat.suivi.entrees_remplies(n));
    for (std::size_t i = 0; i < k; ++i) table[i + 1] = static_cast<short>((*r)[i + 1]);
  }
  if (nb_trames) *nb_trames = n;
  // The card's line: the output codes of the frames acquired.
  ligne_journal ligne("AcquerirTable");
  const auto& s = b.etat.suivi;
  if (b.etat.acquisition_preparee && table && r && n > 0) {
    const std::size_t w = s.largeur();
    const std::size_t trames = s.entrees_remplies(n) / (w ? w : 1);
    for (std::size_t f = 0; f < trames; ++f)
      for (std::size_t i = 0; i < w; ++i)
        if (s.liste[i] == 9) ligne.entier(table[f * w + 1 + i]);
  }
  b.etat.acquisition_preparee = false;
  b.journal.ecrire(ligne.resultat(n));
}

}  // namespace

extern "C" {

int SYSAMPCI_CONVENTION SystemePresent(void) {
  simulation::sans_retour(bib().config, "SystemePresent");
  if (bib().rejeu) return rejouer_entier(ligne_journal("SystemePresent"));
  return sous_verrou([](auto& c) { return c.SystemePresent(); });
}

void SYSAMPCI_CONVENTION RenvoyerSysteme(void) {
  simulation::sans_retour(bib().config, "RenvoyerSysteme");
  if (bib().rejeu) {
    rejouer_simple(ligne_journal("RenvoyerSysteme"));
    std::lock_guard<std::mutex> garde(bib().verrou);
    bib().etat.acquisition_preparee = false;
    bib().etat.emission_preparee = false;
    return;
  }
  sous_verrou([](auto& c) { c.RenvoyerSysteme(); });
}

void SYSAMPCI_CONVENTION EcrireCalibreEA(int voie, int calibre) {
  simulation::sans_retour(bib().config, "EcrireCalibreEA");
  if (bib().rejeu)
    return rejouer_simple(ligne_journal("EcrireCalibreEA").entier(voie).entier(calibre));
  sous_verrou([&](auto& c) { c.EcrireCalibreEA(voie, calibre); });
}

void SYSAMPCI_CONVENTION ProgrammerEtatSysteme(int etat, int differentiel) {
  simulation::sans_retour(bib().config, "ProgrammerEtatSysteme");
  if (bib().rejeu)
    return rejouer_simple(ligne_journal("ProgrammerEtatSysteme").entier(etat).entier(differentiel));
  sous_verrou([&](auto& c) { c.ProgrammerEtatSysteme(etat, differentiel); });
}

void SYSAMPCI_CONVENTION ProgrammerDeclenchement(int source, double seuil, int front) {
  simulation::sans_retour(bib().config, "ProgrammerDeclenchement");
  if (bib().rejeu)
    return rejouer_simple(
        ligne_journal("ProgrammerDeclenchement").entier(source).reel(seuil).entier(front));
  sous_verrou([&](auto& c) { c.ProgrammerDeclenchement(source, seuil, front); });
}

void SYSAMPCI_CONVENTION PreparerAcquisition(int nb_trames, int mode, double periode_us,
                                             const unsigned char* liste, int option) {
  simulation::sans_retour(bib().config, "PreparerAcquisition");
  if (bib().rejeu) {
    rejouer_simple(simulation::appel_liste_pci("PreparerAcquisition", nb_trames, mode, periode_us,
                                               liste, option));
    std::lock_guard<std::mutex> garde(bib().verrou);
    bib().etat.suivi.preparer_acquisition(nb_trames, liste);
    bib().etat.acquisition_preparee = true;
    return;
  }
  sous_verrou([&](auto& c) { c.PreparerAcquisition(nb_trames, mode, periode_us, liste, option); });
}

void SYSAMPCI_CONVENTION AcquerirTable(short* table, int* nb_trames) {
  simulation::sans_retour(bib().config, "AcquerirTable");
  if (bib().rejeu) return rejouer_acquisition(table, nb_trames);
  sous_verrou([&](auto& c) { c.AcquerirTable(table, nb_trames); });
}

void SYSAMPCI_CONVENTION PreparerEmission(int nb_points, int repetition, double periode_us,
                                          const unsigned char* liste, int option) {
  simulation::sans_retour(bib().config, "PreparerEmission");
  if (bib().rejeu) {
    rejouer_simple(simulation::appel_liste_pci("PreparerEmission", nb_points, repetition,
                                               periode_us, liste, option));
    std::lock_guard<std::mutex> garde(bib().verrou);
    bib().etat.suivi.preparer_emission(nb_points);
    bib().etat.emission_preparee = true;
    return;
  }
  sous_verrou(
      [&](auto& c) { c.PreparerEmission(nb_points, repetition, periode_us, liste, option); });
}

void SYSAMPCI_CONVENTION EmettreSorties(short* table) {
  simulation::sans_retour(bib().config, "EmettreSorties");
  if (bib().rejeu) {
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    ligne_journal appel("EmettreSorties");
    if (table) appel.entiers(table, b.etat.suivi.entrees_emission());
    rejouer(b, appel);
    // The card lists the table only when it has a preparation.
    b.journal.ecrire(b.etat.emission_preparee ? appel : ligne_journal("EmettreSorties"));
    return;
  }
  sous_verrou([&](auto& c) { c.EmettreSorties(table); });
}

void SYSAMPCI_CONVENTION EcrireSA_Entier(int sortie, int code) {
  simulation::sans_retour(bib().config, "EcrireSA_Entier");
  if (bib().rejeu)
    return rejouer_simple(ligne_journal("EcrireSA_Entier").entier(sortie).entier(code));
  sous_verrou([&](auto& c) { c.EcrireSA_Entier(sortie, code); });
}

int SYSAMPCI_CONVENTION LireEA_Entier(unsigned char voie, int mode) {
  simulation::sans_retour(bib().config, "LireEA_Entier");
  if (bib().rejeu) return rejouer_entier(ligne_journal("LireEA_Entier").entier(voie).entier(mode));
  return sous_verrou([&](auto& c) { return c.LireEA_Entier(voie, mode); });
}

void SYSAMPCI_CONVENTION ProgrammerAccesRapide(int actif, int voie, int mode) {
  simulation::sans_retour(bib().config, "ProgrammerAccesRapide");
  if (bib().rejeu)
    return rejouer_simple(
        ligne_journal("ProgrammerAccesRapide").entier(actif).entier(voie).entier(mode));
  sous_verrou([&](auto& c) { c.ProgrammerAccesRapide(actif, voie, mode); });
}

}  // extern "C"
