// The nine entry points of SP5.dll, as the unit's vendor library offers them.
#pragma once

#if defined(_WIN32)
#define SP5_EXPORTE __declspec(dllexport)
#else
#define SP5_EXPORTE __attribute__((visibility("default")))
#endif

// A vendor may build its library stdcall with plain names (what a .def file
// gives) as well as cdecl: the Windows build makes this one both ways
// (SIMULATION_STDCALL), so that the driver is tried against each.
#if defined(_WIN32) && defined(SIMULATION_STDCALL)
#define SP5_CONVENTION __stdcall
#else
#define SP5_CONVENTION
#endif

extern "C" {
SP5_EXPORTE int SP5_CONVENTION Present(void);
SP5_EXPORTE void SP5_CONVENTION Reset(void);
SP5_EXPORTE unsigned char SP5_CONVENTION LireRegistre(unsigned char registre);
SP5_EXPORTE void SP5_CONVENTION EcrireRegistre(unsigned char registre, unsigned char valeur);
SP5_EXPORTE void SP5_CONVENTION TailleTransfertFifo(int nb_mots);
SP5_EXPORTE void SP5_CONVENTION ViderFifo(void);
SP5_EXPORTE int SP5_CONVENTION LireFifo(unsigned short* tampon);
SP5_EXPORTE void SP5_CONVENTION EcrireFifo(unsigned short* tampon, int nb_mots);
SP5_EXPORTE void SP5_CONVENTION RecupereCalibration(void);
}
