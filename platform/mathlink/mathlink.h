// The link library: the calls the driver makes on its side of the link, and
// the few more that the host side (the console, the tests) needs. Written for
// this project; the wire format is described in README.md beside this file.
#ifndef PLATFORM_MATHLINK_MATHLINK_H
#define PLATFORM_MATHLINK_MATHLINK_H

#include <cstdint>

extern "C" {

typedef struct ml_environnement* MLENV;
typedef struct ml_lien* MLINK;

// Yield function: called at least every 50 ms while a call blocks on the
// link; a non-zero result makes the blocked call give up (and fail).
typedef struct ml_parametres_attente* MLYieldParameters;
typedef int (*MLYieldFunctionObject)(MLINK, MLYieldParameters);
// Message handler: out-of-band messages (terminate, interrupt, abort).
typedef void (*MLMessageHandlerObject)(MLINK, int message, int argument);

// Packet types.
enum {
  ILLEGALPKT = 0,
  RETURNPKT = 3,
  EVALUATEPKT = 13,
  CALLPKT = 7,
  SUSPENDPKT = 17,
  RESUMEPKT = 18,
};

// Out-of-band message codes.
enum {
  MLTerminateMessage = 1,
  MLInterruptMessage = 2,
  MLAbortMessage = 3,
};

// Token types, as MLGetNext reports them and MLPutNext takes them.
enum {
  MLTKERROR = 0,
  MLTKFUNC = 'F',   // 70
  MLTKSTR = '"',    // 34
  MLTKSYM = '#',    // 35
  MLTKINT = '+',    // 43
  MLTKREAL = '*',   // 42
  // Packed lists and arrays travel in one piece; the host reads them with
  // MLGetIntegerList / MLGetRealArray. MLGetNext reports them with these.
  MLTKPACKEDINT = 'i',
  MLTKPACKEDREAL = 'r',
};

// Error codes, as MLError and the error argument of MLOpenArgcArgv give them.
enum {
  MLEOK = 0,
  MLEDEAD = 1,       // the link died: peer closed, socket error
  MLEGBAD = 2,       // garbled or hostile stream
  MLEGSEQ = 3,       // a get out of sequence (wrong kind of token)
  MLEPBTK = 4,       // a put out of sequence
  MLEABORT = 5,      // the yield function asked to give up
  MLEMEM = 6,        // out of memory
  MLEARGV = 7,       // malformed link arguments
  MLECONNECT = 8,    // cannot connect / listen / accept
  MLEINIT = 9,       // environment missing
  MLEUNKNOWN = 10,
};

// ---- environment and link ----
MLENV MLInitialize(void* parametres);  // null: defaults
void MLDeinitialize(MLENV);
// Reads -linkmode connect|listen, -linkname NAME, -linkprotocol TCPIP.
// connect: NAME is PORT@HOST (HOST a loopback address) or PORT.
// listen: NAME is PORT (0 asks for a free port; MLName then gives the real
// one); the link accepts one peer, on loopback only, at MLConnect (or at the
// first read or write).
MLINK MLOpenArgcArgv(MLENV, int argc, char** argv, int* erreur);
void MLClose(MLINK);
const char* MLErrorString(MLENV, long erreur);
// Shows a text to the user; here: one line on standard error.
int MLAlert(MLENV, const char* message);
const char* MLName(MLINK);
int MLSetYieldFunction(MLINK, MLYieldFunctionObject);
int MLSetMessageHandler(MLINK, MLMessageHandlerObject);
int MLError(MLINK);       // 0 when the link is sound, else an MLE code
int MLClearError(MLINK);  // 1 when the link is usable again
int MLConnect(MLINK);
int MLFlush(MLINK);
int MLReady(MLINK);       // non-zero when something can be read at once

// Splits a command line into argv. On entry *argv_fin points just past the
// last usable entry of argv and [*tampon, tampon_fin) is the character
// buffer. Blanks separate; double quotes group. On return *argv_fin points
// just past the last entry filled, *ligne past what was consumed and
// *tampon past the characters used. Never writes past either bound.
char** MLScanString(char** argv, char*** argv_fin, char** ligne, char** tampon,
                    char* tampon_fin);

// ---- packets ----
int MLNextPacket(MLINK);  // packet type, 0 on error
int MLNewPacket(MLINK);   // discards the rest of the current packet
int MLEndPacket(MLINK);   // ends the packet being written and sends it

// ---- writing ----
int MLPutFunction(MLINK, const char* tete, int nb_arguments);
int MLPutString(MLINK, const char*);
int MLPutSymbol(MLINK, const char*);
int MLPutInteger(MLINK, int);
int MLPutInteger64(MLINK, int64_t);
int MLPutReal(MLINK, double);
int MLPutNext(MLINK, int type);  // MLTKSTR: a string follows in pieces
// One piece of a string started with MLPutNext(MLTKSTR); `restants` is the
// number of characters that remain after this piece (0 for the last).
int MLPut8BitCharacters(MLINK, long restants, const unsigned char* s, long n);
int MLPutIntegerList(MLINK, const int* liste, long n);
int MLPutRealList(MLINK, const double* liste, long n);
// A packed real array of `profondeur` dimensions; `tetes` null means List.
int MLPutRealArray(MLINK, const double* donnees, const long* dimensions,
                   const char** tetes, long profondeur);
int MLPutMessage(MLINK, int message);  // out of band
// Copies the next incoming expression of `source` into the packet being
// written on `destination`; the two may be the same link.
int MLTransferExpression(MLINK destination, MLINK source);

// ---- reading ----
int MLGetNext(MLINK);  // type of the next token (MLTK...), MLTKERROR on error
int MLGetType(MLINK);  // the same, without consuming the token's head
int MLGetArgCount(MLINK, long* n);  // after MLGetNext returned MLTKFUNC
int MLGetInteger(MLINK, int*);
int MLGetInteger64(MLINK, int64_t*);
int MLGetReal(MLINK, double*);  // accepts an integer token too
int MLGetString(MLINK, const char**);
int MLGetSymbol(MLINK, const char**);
int MLGetFunction(MLINK, const char** tete, long* n);
// Lists: a packed list, or a List[...] of plain tokens of the right kind.
int MLGetIntegerList(MLINK, int** liste, long* n);
int MLGetRealList(MLINK, double** liste, long* n);  // integers accepted
int MLGetRealArray(MLINK, double** donnees, long** dimensions, char*** tetes,
                   long* profondeur);
void MLDisownString(MLINK, const char*);
void MLDisownSymbol(MLINK, const char*);
void MLDisownIntegerList(MLINK, int*, long);
void MLDisownRealList(MLINK, double*, long);
void MLDisownRealArray(MLINK, double*, long*, char**, long);
// Reads the head of a function with that head name; n gets its arg count.
int MLCheckFunction(MLINK, const char* tete, long* n);

}  // extern "C"

#endif
