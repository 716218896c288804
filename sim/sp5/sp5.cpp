// SP5.dll: each entry point takes the unit's lock, does its work and writes
// its journal line before it returns, so the journal is in the order the
// calls took effect even with two threads calling.
#include "sp5.h"

#include <algorithm>
#include <mutex>

#include "annonce.h"
#include "journal.h"
#include "registres.h"
#include "rejeu.h"
#include "sans_retour.h"
#include "trace.h"
#include "unite.h"
#include "verrou_court.h"

namespace {

using simulation::ligne_journal;

struct bibliotheque {
  // The configuration is read once, when the library is loaded.
  bibliotheque()
      : config(simulation::configuration_environnement("SP5_SIMULATION")),
        sp5(config),
        journal(config.journal) {
    simulation::annoncer_simulation("SP5.dll", "unite", "SP5_SIMULATION");
    if (!config.rejouer.empty()) {
      rejeu = new simulation::rejeu(config.rejouer, "SP5", simulation::points_entree_sp5(),
                                    config.cadence, "SP5_SIMULATION", journal);
      // The trace goes on across the driver's close and reopen.
      simulation::epingler_bibliotheque(this);
    }
  }
  simulation::configuration config;
  simulation::verrou_court verrou;
  sp5_simule::unite sp5;
  simulation::journal journal;
  // Set by the key rejouer: the calls are answered from a trace, not by the
  // unit. Never released: a replaying library stays loaded to the end of the
  // process, and the driver's acquisition thread may still be calling it
  // while the process tears down its statics.
  simulation::rejeu* rejeu = nullptr;
};

bibliotheque& bib() {
  static bibliotheque b;
  return b;
}

// Built at load time, not at the first call, so that the configuration read
// is the one in force when the library was loaded.
[[maybe_unused]] bibliotheque& chargee = bib();

// Replay: the guest's error of a write, from the register map alone (the
// unit's own texts, unite.cpp), so that a replayed driver writing where it
// must not shows in the journal as it would in front of the unit.
const char* faute_sans_unite(unsigned char registre) {
  switch (sp5_simule::carte_registres[registre]) {
    case sp5_simule::genre_registre::lecture_seule:
      return "registre en lecture seule";
    case sp5_simule::genre_registre::absent:
      return "registre inexistant";
    default:
      return nullptr;
  }
}

// Replay: the first recorded result of `appel`, 0 from a silent unit.
int rejouer(bibliotheque& b, const ligne_journal& appel) {
  const auto r = b.rejeu->repondre(appel.texte());
  return r.muette || r.resultats->empty() ? 0 : (*r.resultats)[0];
}

// Replay of a LireFifo: the recorded words into the buffer, at most what it holds.
int rejouer_fifo(bibliotheque& b, unsigned short* tampon) {
  if (!tampon) return 0;
  const auto r = b.rejeu->lire_fifo();
  if (r.muette) return 0;
  if (r.lecture_vide) return r.vide;
  const auto& mots = *r.resultats;
  const auto n = std::min<std::size_t>(mots.size() - 1, simulation::mots_max_fifo);
  for (std::size_t i = 0; i < n; ++i) tampon[i] = static_cast<unsigned short>(mots[i + 1]);
  return mots[0];
}

}  // namespace

extern "C" {

int SP5_CONVENTION Present(void) {
  auto& b = bib();
  simulation::sans_retour(b.config, "Present");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  const int r = b.rejeu ? rejouer(b, ligne_journal("Present")) : b.config.present ? 1 : 0;
  if (b.journal.actif()) b.journal.ecrire(ligne_journal("Present").resultat(r));
  return r;
}

void SP5_CONVENTION Reset(void) {
  auto& b = bib();
  simulation::sans_retour(b.config, "Reset");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  if (b.rejeu)
    rejouer(b, ligne_journal("Reset"));
  else
    b.sp5.remettre_a_zero();
  if (b.journal.actif()) b.journal.ecrire(ligne_journal("Reset"));
}

unsigned char SP5_CONVENTION LireRegistre(unsigned char registre) {
  auto& b = bib();
  simulation::sans_retour(b.config, "LireRegistre");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  const unsigned char r =
      b.rejeu
          ? static_cast<unsigned char>(rejouer(b, ligne_journal("LireRegistre").entier(registre)))
          : b.sp5.lire_registre(registre);
  if (b.journal.actif())
    b.journal.ecrire(ligne_journal("LireRegistre").entier(registre).resultat(r));
  return r;
}

void SP5_CONVENTION EcrireRegistre(unsigned char registre, unsigned char valeur) {
  auto& b = bib();
  simulation::sans_retour(b.config, "EcrireRegistre");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  const ligne_journal appel = ligne_journal("EcrireRegistre").entier(registre).entier(valeur);
  const char* faute = nullptr;
  if (b.rejeu) {
    rejouer(b, appel);
    faute = faute_sans_unite(registre);
  } else {
    faute = b.sp5.ecrire_registre(registre, valeur);
  }
  if (!b.journal.actif()) return;
  // The guest's error first, as the unit saw it, then the call itself.
  if (faute) {
    const ligne_journal erreur =
        ligne_journal("Erreur_invite EcrireRegistre").entier(registre).entier(valeur);
    b.journal.ecrire(erreur.texte() + " : " + faute);
  }
  b.journal.ecrire(appel);
}

void SP5_CONVENTION TailleTransfertFifo(int nb_mots) {
  auto& b = bib();
  simulation::sans_retour(b.config, "TailleTransfertFifo");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  if (b.rejeu)
    rejouer(b, ligne_journal("TailleTransfertFifo").entier(nb_mots));
  else
    b.sp5.taille_transfert(nb_mots);
  if (b.journal.actif()) b.journal.ecrire(ligne_journal("TailleTransfertFifo").entier(nb_mots));
}

void SP5_CONVENTION ViderFifo(void) {
  auto& b = bib();
  simulation::sans_retour(b.config, "ViderFifo");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  if (b.rejeu)
    rejouer(b, ligne_journal("ViderFifo"));
  else
    b.sp5.vider_fifo();
  if (b.journal.actif()) b.journal.ecrire(ligne_journal("ViderFifo"));
}

int SP5_CONVENTION LireFifo(unsigned short* tampon) {
  auto& b = bib();
  simulation::sans_retour(b.config, "LireFifo");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  const int n = b.rejeu ? rejouer_fifo(b, tampon) : b.sp5.lire_fifo(tampon);
  // A reading loop asks millions of times while it waits: only deliveries count.
  if (n > 0 && b.journal.actif()) b.journal.ecrire(ligne_journal("LireFifo").resultat(n));
  return n;
}

void SP5_CONVENTION EcrireFifo(unsigned short* tampon, int nb_mots) {
  auto& b = bib();
  simulation::sans_retour(b.config, "EcrireFifo");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  if (b.rejeu) {
    // The words the recorder could read: the driver's buffer holds 256.
    ligne_journal ligne("EcrireFifo");
    ligne.entier(nb_mots);
    if (tampon && nb_mots > 0)
      ligne.mots(tampon, static_cast<std::size_t>(std::min(nb_mots, simulation::mots_max_fifo)));
    rejouer(b, ligne);
    if (b.journal.actif()) b.journal.ecrire(ligne);
    return;
  }
  b.sp5.ecrire_fifo(tampon, nb_mots);
  if (b.journal.actif()) {
    ligne_journal ligne("EcrireFifo");
    ligne.entier(nb_mots);
    if (tampon && nb_mots > 0) ligne.mots(tampon, static_cast<std::size_t>(nb_mots));
    b.journal.ecrire(ligne);
  }
}

void SP5_CONVENTION RecupereCalibration(void) {
  auto& b = bib();
  simulation::sans_retour(b.config, "RecupereCalibration");
  std::lock_guard<simulation::verrou_court> garde(b.verrou);
  if (b.rejeu) rejouer(b, ligne_journal("RecupereCalibration"));
  if (b.journal.actif()) b.journal.ecrire(ligne_journal("RecupereCalibration"));
}

}  // extern "C"
