// SP5.dll: each entry point takes the unit's lock, does its work and writes
// its journal line before it returns, so the journal is in the order the
// calls took effect even with two threads calling.
#include "sp5.h"

#include <mutex>

#include "annonce.h"
#include "journal.h"
#include "unite.h"

namespace {

using simulation::ligne_journal;

struct bibliotheque {
    // The configuration is read once, when the library is loaded.
    bibliotheque()
        : config(simulation::configuration_environnement("SP5_SIMULATION")), sp5(config), journal(config.journal)
    {
        simulation::annoncer_simulation("SP5.dll", "unite", "SP5_SIMULATION");
    }
    simulation::configuration config;
    std::mutex verrou;
    sp5_simule::unite sp5;
    simulation::journal journal;
};

bibliotheque& bib()
{
    static bibliotheque b;
    return b;
}

// Built at load time, not at the first call, so that the configuration read
// is the one in force when the library was loaded.
[[maybe_unused]] bibliotheque& chargee = bib();

}  // namespace

extern "C" {

int Present(void)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    const int r = b.config.present ? 1 : 0;
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("Present").resultat(r));
    return r;
}

void Reset(void)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    b.sp5.remettre_a_zero();
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("Reset"));
}

unsigned char LireRegistre(unsigned char registre)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    const unsigned char r = b.sp5.lire_registre(registre);
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("LireRegistre").entier(registre).resultat(r));
    return r;
}

void EcrireRegistre(unsigned char registre, unsigned char valeur)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    const char* faute = b.sp5.ecrire_registre(registre, valeur);
    if (!b.journal.actif()) return;
    // The guest's error first, as the unit saw it, then the call itself.
    if (faute) {
        const ligne_journal erreur = ligne_journal("Erreur_invite EcrireRegistre").entier(registre).entier(valeur);
        b.journal.ecrire(erreur.texte() + " : " + faute);
    }
    b.journal.ecrire(ligne_journal("EcrireRegistre").entier(registre).entier(valeur));
}

void TailleTransfertFifo(int nb_mots)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    b.sp5.taille_transfert(nb_mots);
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("TailleTransfertFifo").entier(nb_mots));
}

void ViderFifo(void)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    b.sp5.vider_fifo();
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("ViderFifo"));
}

int LireFifo(unsigned short* tampon)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    const int n = b.sp5.lire_fifo(tampon);
    // A reading loop asks millions of times while it waits: only deliveries count.
    if (n > 0 && b.journal.actif()) b.journal.ecrire(ligne_journal("LireFifo").resultat(n));
    return n;
}

void EcrireFifo(unsigned short* tampon, int nb_mots)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    b.sp5.ecrire_fifo(tampon, nb_mots);
    if (b.journal.actif()) {
        ligne_journal ligne("EcrireFifo");
        ligne.entier(nb_mots);
        if (tampon && nb_mots > 0) ligne.mots(tampon, static_cast<std::size_t>(nb_mots));
        b.journal.ecrire(ligne);
    }
}

void RecupereCalibration(void)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    if (b.journal.actif()) b.journal.ecrire(ligne_journal("RecupereCalibration"));
}

}  // extern "C"
