// The host's side of the link beyond the calls both sides share: starting
// the driver program and following it. Used by the console and the tests.
#ifndef PLATFORM_MATHLINK_HOTE_H
#define PLATFORM_MATHLINK_HOTE_H

#include <functional>
#include <string>
#include <vector>

#include "mathlink.h"

namespace hote {

// A listening link on 127.0.0.1 with a free port (accepts one peer at
// MLConnect, which waits calling the yield function: a host that starts a
// program should install one that gives up when the program has ended).
// Null with *erreur set when it cannot listen.
MLINK ecouter(MLENV env, int* erreur);
// The port a listening link was given.
int port(MLINK lien);

// The connected socket of a link whose both directions hold no byte in the
// library (nothing received and not yet read, nothing waiting to be sent),
// for a benchmark that goes on with raw bytes on the same stream after the
// installation; -1 otherwise.
long prise_brute(MLINK lien);

// Reads the installation stream a program sends once connected: expressions
// (not packets) up to the symbol End, each read and released. False when the
// stream is not made of such expressions.
bool passer_installation(MLINK lien);

// Sends CallPacket[numero, ...], `arguments` writing the call's List.
bool appeler(MLINK lien, int numero, const std::function<bool(MLINK)>& arguments);
// Reads the next packet and lets it go: true when it was the reply 1.
bool repond_un(MLINK lien);

// Starts `commande` (program path first, looked up in PATH when it holds no
// slash) with the console's environment and the link arguments "-linkmode
// connect -linkname PORT@127.0.0.1 -linkprotocol TCPIP" appended. Its
// standard input is /dev/null (NUL), its output and error the host's.
// Returns a process id, or -1. Strings are UTF-8 on every OS.
// `groupe_a_part`: the program gets a process group of its own, so that
// Ctrl-C at an interactive host's terminal (console) does not reach it;
// otherwise it stays in the host's group and goes with it. On Windows it
// is also put in a job that the system ends with the host, however the
// host ends.
long lancer(const std::vector<std::string>& commande, int port, bool groupe_a_part = false);
// Windows: the error of the first program that could not be put in that
// job (a host that already runs in a job that forbids nesting: Windows 7,
// some launchers), 0 while every one went in. Such a program is ended when
// the host ends by itself (its exit), but not when the host is killed.
// Always 0 on POSIX.
unsigned long tache_refusee();
// Waits at most `delai_s` seconds (a negative value: without limit) for the
// process to end; its exit status, or 128 + signal when a signal ended it, or
// -1 when it is still running. Once it has ended, every later call gives the
// same status at once.
int attendre(long processus, double delai_s);
// Asks the program to close its window (SIGTERM on POSIX, WM_CLOSE posted
// to its windows on Windows).
void fermer_fenetre(long processus);
// Ends it for good (SIGKILL on POSIX; TerminateProcess on Windows, with the
// status 137 a POSIX host reports for SIGKILL).
void tuer(long processus);

#ifdef _WIN32
// UTF-8 <-> UTF-16 for the wide-character calls (paths outside ASCII).
std::wstring en_large(const std::string& utf8);
std::string en_utf8(const std::wstring& large);
// The command line CreateProcessW is given for these arguments (UTF-8),
// each quoted so that the program's C runtime (CommandLineToArgvW) reads
// it back as it stands.
std::wstring ligne_de_commande(const std::vector<std::string>& arguments);
#endif

}  // namespace hote

#endif
