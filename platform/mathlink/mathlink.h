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
  MLTKFUNC = 'F',  // 70
  MLTKSTR = '"',   // 34
  MLTKSYM = '#',   // 35
  MLTKINT = '+',   // 43
  MLTKREAL = '*',  // 42
  // Packed lists and arrays travel in one piece; the host reads them with
  // MLGetIntegerList / MLGetRealArray. MLGetNext reports them with these.
  MLTKPACKEDINT = 'i',
  MLTKPACKEDREAL = 'r',
};

// Error codes, as MLError and the error argument of MLOpenArgcArgv give them.
enum {
  MLEOK = 0,
  MLEDEAD = 1,     // the link died: peer closed, socket error
  MLEGBAD = 2,     // garbled or hostile stream
  MLEGSEQ = 3,     // a get out of sequence (wrong kind of token)
  MLEPBTK = 4,     // a put out of sequence
  MLEABORT = 5,    // the yield function asked to give up
  MLEMEM = 6,      // out of memory
  MLEARGV = 7,     // malformed link arguments
  MLECONNECT = 8,  // cannot connect / listen / accept
  MLEINIT = 9,     // environment missing
  MLEUNKNOWN = 10,
  MLETOOBIG = 11,  // an expression beyond the bounds below
};

// Bounds of the wire (README.md). A count read beyond them, or beyond what is
// left of its frame, is a garbled stream (MLEGBAD); writing beyond them fails
// with MLETOOBIG.
enum : unsigned long {
  MLK_TRAME_MAX = 256ul << 20,    // bytes of one frame's payload
  MLK_CHAINE_MAX = 64ul << 20,    // bytes of one string
  MLK_SYMBOLE_MAX = 4096,         // bytes of one symbol or head name
  MLK_ARGUMENTS_MAX = 1ul << 24,  // arguments of one function
  MLK_PROFONDEUR_MAX = 64,        // dimensions of one packed array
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
// Shows a text to the user: one line on standard error, and on Windows a
// message box titled with the program's name (it waits for the user's OK).
int MLAlert(MLENV, const char* message);
const char* MLName(MLINK);
int MLSetYieldFunction(MLINK, MLYieldFunctionObject);
int MLSetMessageHandler(MLINK, MLMessageHandlerObject);
int MLError(MLINK);  // 0 when the link is sound, else an MLE code
// 1 when the link is usable again: after a get or put out of sequence, an
// abort or a memory shortage (a string left unfinished is dropped). A dead
// link or a garbled stream stays in error.
int MLClearError(MLINK);
int MLConnect(MLINK);
int MLFlush(MLINK);  // sends what was written, ended or not
int MLReady(MLINK);  // non-zero when something can be read at once
// This library's own: non-zero when the peer has closed the connection or
// broken it. Reads nothing and never waits, so another thread may ask while
// the link's own thread uses the link, as long as the link is neither being
// opened, connected nor closed meanwhile.
int MLPeerClosed(MLINK);
// This library's own too: the system's descriptor of the link's connection
// (a socket) for a wait that wants to wake when something arrives on it:
// bytes, a message, the peer's end. -1 when no arrival can change anything
// the next read would take: no connection yet, a link broken or closed by
// its peer (the end already seen), or a queue of unread input full, which no
// read takes from before the program reads it. Asked from the link's own
// thread; reads nothing and never waits. After the descriptor becomes
// readable, MLError (or any read) takes what came, so that it stops being
// readable.
std::intptr_t MLWaitDescriptor(MLINK);
// MLError, MLReady, MLNextPacket and every blocking wait also read
// what has arrived, so an out-of-band message reaches the handler promptly.
// The handler and the yield function must not call the link themselves.

// Splits a command line into argv. On entry *argv_fin points just past the
// last usable entry of argv and [*tampon, tampon_fin) is the character
// buffer. Blanks separate; double quotes group. On return *argv_fin points
// just past the last entry filled, *ligne past what was consumed and
// *tampon past the characters used. Never writes past either bound: an
// argument that does not fit whole in the buffer is left unread. When an
// entry is left after the last one filled, it is set to null. Returns argv.
char** MLScanString(char** argv, char*** argv_fin, char** ligne, char** tampon, char* tampon_fin);

// ---- packets ----
// Type of the next incoming packet, 0 on error. First skips what is left of
// the current packet. A packet whose first expression is CallPacket[...],
// EvaluatePacket[...], ResumePacket[...], SuspendPacket[...] or
// ReturnPacket[...] gives that type and leaves the link just after the head;
// any other packet (a bare reply) gives RETURNPKT and leaves its expression
// to be read whole. Empty packets are skipped.
int MLNextPacket(MLINK);
// Discards the rest of the current incoming packet; 1 at once when the
// packet was already read to its end.
int MLNewPacket(MLINK);
// Ends the packet being written and sends it; fails (MLEPBTK) while an
// expression is incomplete.
int MLEndPacket(MLINK);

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
int MLPutRealArray(MLINK, const double* donnees, const long* dimensions, const char** tetes,
                   long profondeur);
// Out of band: sent at once; the peer's handler gets (message, 0).
int MLPutMessage(MLINK, int message);
// Copies the next incoming expression of `source` into the packet being
// written on `destination`; the two may be the same link.
int MLTransferExpression(MLINK destination, MLINK source);

// ---- reading ----
// Type of the next token (MLTK...), MLTKERROR on error. A function is
// MLTKFUNC, then MLGetArgCount gives its count and its head comes next as a
// symbol (MLGetSymbol), then its arguments. A getter after MLGetNext reads the
// token MLGetNext stood on; a second MLGetNext moves past it.
int MLGetNext(MLINK);
int MLGetType(MLINK);               // the same, without moving past the current token
int MLGetArgCount(MLINK, long* n);  // after MLGetNext returned MLTKFUNC
// A getter that meets another kind of token fails with MLEGSEQ and leaves
// the token in place; the link then fails every call until MLClearError.
int MLGetInteger(MLINK, int*);  // an integer within 32 bits only, never a real
int MLGetInteger64(MLINK, int64_t*);
int MLGetReal(MLINK, double*);  // accepts an integer token too
// A string only. A NUL it holds comes as the four characters \000, so that
// the C string is the whole text (and a name holding one matches no name
// without a backslash).
int MLGetString(MLINK, const char**);
// The same string with its length: every byte, an embedded NUL included,
// and a NUL after the last. Released with MLReleaseByteString. `spec` (the
// code for characters beyond a byte) is accepted and unused: our strings
// are bytes.
int MLGetByteString(MLINK, const unsigned char** s, int* n, long spec);
void MLReleaseByteString(MLINK, const unsigned char* s, int n);
int MLGetSymbol(MLINK, const char**);
int MLGetFunction(MLINK, const char** tete, long* n);
// Lists: a packed list, or a List[...] of plain tokens of the right kind.
int MLGetIntegerList(MLINK, int** liste, long* n);
int MLGetRealList(MLINK, double** liste, long* n);  // integers accepted
// A packed real array (or packed integer list, or List of numbers) in one
// piece; tetes[k] is the head of level k ("List" unless sent otherwise).
int MLGetRealArray(MLINK, double** donnees, long** dimensions, char*** tetes, long* profondeur);
void MLDisownString(MLINK, const char*);
void MLDisownSymbol(MLINK, const char*);
void MLDisownIntegerList(MLINK, int*, long);
void MLDisownRealList(MLINK, double*, long);
void MLDisownRealArray(MLINK, double*, long*, char**, long);
// Reads the head of a function with that head name; n gets its arg count.
int MLCheckFunction(MLINK, const char* tete, long* n);

}  // extern "C"

#endif
