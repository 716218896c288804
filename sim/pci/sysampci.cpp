// SYSAMPCI.dll: each entry point takes the card's lock, does its work and
// writes its journal line before it returns.
#include "sysampci.h"

#include <mutex>

#include "annonce.h"
#include "carte.h"

namespace {

struct bibliotheque {
    // The configuration is read once, when the library is loaded.
    bibliotheque() : carte(simulation::configuration_environnement("SYSAMPCI_SIMULATION"))
    {
        simulation::annoncer_simulation("SYSAMPCI.dll", "carte", "SYSAMPCI_SIMULATION");
    }
    std::mutex verrou;
    simulation_pci::carte carte;
};

bibliotheque& bib()
{
    static bibliotheque b;
    return b;
}

// Built at load time, not at the first call, so that the configuration read
// is the one in force when the library was loaded.
[[maybe_unused]] bibliotheque& chargee = bib();

// Runs one call of the card under its lock.
template <class Appel>
auto sous_verrou(Appel appel)
{
    auto& b = bib();
    std::lock_guard<std::mutex> garde(b.verrou);
    return appel(b.carte);
}

}  // namespace

extern "C" {

int SystemePresent(void)
{
    return sous_verrou([](auto& c) { return c.SystemePresent(); });
}

void RenvoyerSysteme(void)
{
    sous_verrou([](auto& c) { c.RenvoyerSysteme(); });
}

void EcrireCalibreEA(int voie, int calibre)
{
    sous_verrou([&](auto& c) { c.EcrireCalibreEA(voie, calibre); });
}

void ProgrammerEtatSysteme(int etat, int differentiel)
{
    sous_verrou([&](auto& c) { c.ProgrammerEtatSysteme(etat, differentiel); });
}

void ProgrammerDeclenchement(int source, double seuil, int front)
{
    sous_verrou([&](auto& c) { c.ProgrammerDeclenchement(source, seuil, front); });
}

void PreparerAcquisition(int nb_trames, int mode, double periode_us, const unsigned char* liste, int option)
{
    sous_verrou([&](auto& c) { c.PreparerAcquisition(nb_trames, mode, periode_us, liste, option); });
}

void AcquerirTable(short* table, int* nb_trames)
{
    sous_verrou([&](auto& c) { c.AcquerirTable(table, nb_trames); });
}

void PreparerEmission(int nb_points, int repetition, double periode_us, const unsigned char* liste, int option)
{
    sous_verrou([&](auto& c) { c.PreparerEmission(nb_points, repetition, periode_us, liste, option); });
}

void EmettreSorties(short* table)
{
    sous_verrou([&](auto& c) { c.EmettreSorties(table); });
}

void EcrireSA_Entier(int sortie, int code)
{
    sous_verrou([&](auto& c) { c.EcrireSA_Entier(sortie, code); });
}

int LireEA_Entier(unsigned char voie, int mode)
{
    return sous_verrou([&](auto& c) { return c.LireEA_Entier(voie, mode); });
}

void ProgrammerAccesRapide(int actif, int voie, int mode)
{
    sous_verrou([&](auto& c) { c.ProgrammerAccesRapide(actif, voie, mode); });
}

}  // extern "C"
