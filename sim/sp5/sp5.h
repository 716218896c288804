// The nine entry points of SP5.dll, as the unit's vendor library offers them.
#pragma once

#if defined(_WIN32)
#define SP5_EXPORTE __declspec(dllexport)
#else
#define SP5_EXPORTE __attribute__((visibility("default")))
#endif

extern "C" {
SP5_EXPORTE int Present(void);
SP5_EXPORTE void Reset(void);
SP5_EXPORTE unsigned char LireRegistre(unsigned char registre);
SP5_EXPORTE void EcrireRegistre(unsigned char registre, unsigned char valeur);
SP5_EXPORTE void TailleTransfertFifo(int nb_mots);
SP5_EXPORTE void ViderFifo(void);
SP5_EXPORTE int LireFifo(unsigned short* tampon);
SP5_EXPORTE void EcrireFifo(unsigned short* tampon, int nb_mots);
SP5_EXPORTE void RecupereCalibration(void);
}
