// The host's link library as the driver may know it: the calls, packet
// types, message codes and token type that the driver's contract names, and
// nothing else. Written from that contract alone (not from our library's
// header), so that the driver built against it (cmake -DLIEN=DIR) fails to
// compile the day it calls anything more. The build puts it in a folder
// beside our own library's archive and builds the driver through LIEN.
//
// The contract names the calls but not every type: the link, the
// environment and the yield parameters are opaque handles here, under the
// names the driver uses; integers are 32 bits, reals 64, counts long, as
// the calls are described.
#ifndef TESTS_LIEN_HOTE_MATHLINK_H
#define TESTS_LIEN_HOTE_MATHLINK_H

extern "C" {

typedef struct ml_environnement* MLENV;
typedef struct ml_lien* MLINK;
typedef struct ml_parametres_attente* MLYieldParameters;

// Packet types.
enum { CALLPKT = 7, SUSPENDPKT = 17, RESUMEPKT = 18 };
// Message codes handed to the message handler.
enum { MLTerminateMessage = 1, MLInterruptMessage = 2, MLAbortMessage = 3 };
// The string token, for MLPutNext.
enum { MLTKSTR = 34 };

// ---- the link's life ----
char** MLScanString(char** argv, char*** argv_fin, char** ligne, char** tampon, char* tampon_fin);
MLENV MLInitialize(void* parametres);
void MLDeinitialize(MLENV);
MLINK MLOpenArgcArgv(MLENV, int argc, char** argv, int* erreur);
const char* MLErrorString(MLENV, long erreur);
int MLAlert(MLENV, const char* texte);
const char* MLName(MLINK);
int MLSetYieldFunction(MLINK, int (*attente)(MLINK, MLYieldParameters));
int MLSetMessageHandler(MLINK, void (*gestionnaire)(MLINK, int message, int argument));
int MLError(MLINK);  // non-zero when the link is in error
int MLClearError(MLINK);
int MLConnect(MLINK);
int MLFlush(MLINK);
void MLClose(MLINK);

// ---- packets ----
int MLNextPacket(MLINK);
int MLNewPacket(MLINK);
int MLEndPacket(MLINK);

// ---- writing ----
int MLPutFunction(MLINK, const char* tete, int nb_arguments);
int MLPutString(MLINK, const char* texte);
int MLPutSymbol(MLINK, const char* symbole);
int MLPutInteger(MLINK, int valeur);
int MLPutNext(MLINK, int type);
int MLPut8BitCharacters(MLINK, long restants, const unsigned char* caracteres, long n);
int MLPutRealArray(MLINK, const double* donnees, const long* dimensions, const char** tetes,
                   long profondeur);
int MLTransferExpression(MLINK destination, MLINK source);

// ---- reading ----
int MLGetInteger(MLINK, int* valeur);
int MLGetReal(MLINK, double* valeur);
int MLGetString(MLINK, const char** texte);
int MLGetIntegerList(MLINK, int** elements, long* nombre);
int MLGetRealList(MLINK, double** elements, long* nombre);
int MLCheckFunction(MLINK, const char* tete, long* nb_arguments);
void MLDisownString(MLINK, const char* texte);
void MLDisownIntegerList(MLINK, int* elements, long nombre);
void MLDisownRealList(MLINK, double* elements, long nombre);

}  // extern "C"

#endif
