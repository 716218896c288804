// The twelve entry points of SYSAMPCI.dll, as the card's library offers them.
#pragma once

#if defined(_WIN32)
#define SYSAMPCI_EXPORTE __declspec(dllexport)
#else
#define SYSAMPCI_EXPORTE __attribute__((visibility("default")))
#endif

// A vendor may build its library stdcall with plain names (what a .def file
// gives) as well as cdecl: the Windows build makes this one both ways
// (SIMULATION_STDCALL), so that the driver is tried against each.
#if defined(_WIN32) && defined(SIMULATION_STDCALL)
#define SYSAMPCI_CONVENTION __stdcall
#else
#define SYSAMPCI_CONVENTION
#endif

extern "C" {
SYSAMPCI_EXPORTE int SYSAMPCI_CONVENTION SystemePresent(void);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION RenvoyerSysteme(void);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION EcrireCalibreEA(int voie, int calibre);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION ProgrammerEtatSysteme(int etat, int differentiel);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION ProgrammerDeclenchement(int source, double seuil,
                                                                  int front);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION PreparerAcquisition(int nb_trames, int mode,
                                                              double periode_us,
                                                              const unsigned char* liste,
                                                              int option);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION AcquerirTable(short* table, int* nb_trames);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION PreparerEmission(int nb_points, int repetition,
                                                           double periode_us,
                                                           const unsigned char* liste, int option);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION EmettreSorties(short* table);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION EcrireSA_Entier(int sortie, int code);
SYSAMPCI_EXPORTE int SYSAMPCI_CONVENTION LireEA_Entier(unsigned char voie, int mode);
SYSAMPCI_EXPORTE void SYSAMPCI_CONVENTION ProgrammerAccesRapide(int actif, int voie, int mode);
}
