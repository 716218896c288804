// The twelve entry points of SYSAMPCI.dll, as the card's library offers them.
#pragma once

#if defined(_WIN32)
#define SYSAMPCI_EXPORTE __declspec(dllexport)
#else
// Keeps the entry points exported even in a build that hides symbols by default.
#define SYSAMPCI_EXPORTE __attribute__((visibility("default")))
#endif

extern "C" {
SYSAMPCI_EXPORTE int SystemePresent(void);
SYSAMPCI_EXPORTE void RenvoyerSysteme(void);
SYSAMPCI_EXPORTE void EcrireCalibreEA(int voie, int calibre);
SYSAMPCI_EXPORTE void ProgrammerEtatSysteme(int etat, int differentiel);
SYSAMPCI_EXPORTE void ProgrammerDeclenchement(int source, double seuil, int front);
SYSAMPCI_EXPORTE void PreparerAcquisition(int nb_trames, int mode, double periode_us,
                                          const unsigned char* liste, int option);
// In replay the samples start at table[1] and table[0] is left as it was; the last
// PreparerAcquisition bounds how many are written, and either pointer may be null.
SYSAMPCI_EXPORTE void AcquerirTable(short* table, int* nb_trames);
SYSAMPCI_EXPORTE void PreparerEmission(int nb_points, int repetition, double periode_us,
                                       const unsigned char* liste, int option);
// The table carries no length: in replay the count read comes from the last PreparerEmission.
SYSAMPCI_EXPORTE void EmettreSorties(short* table);
SYSAMPCI_EXPORTE void EcrireSA_Entier(int sortie, int code);
// In replay a silent card reads as 0, the same as a recorded code 0.
SYSAMPCI_EXPORTE int LireEA_Entier(unsigned char voie, int mode);
SYSAMPCI_EXPORTE void ProgrammerAccesRapide(int actif, int voie, int mode);
}
