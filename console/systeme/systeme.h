// What the console asks of the OS beyond the link and the files it writes
// (ecriture.h): its own folder, its arguments, terminals, the line typed at
// a console, the session file by a UTF-8 path.
// systeme_posix.cpp and systeme_windows.cpp implement it; the rest of the
// console is the same code on both. Strings are UTF-8 everywhere: on Windows
// the wide-character calls are used, so paths with backslashes and folder
// names outside ASCII work.
#ifndef CONSOLE_SYSTEME_H
#define CONSOLE_SYSTEME_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::systeme {

// The command line in UTF-8 (on Windows from the wide command line, not the
// ANSI code page's argv).
std::vector<std::string> arguments(int argc, char** argv);
// The folder that holds the console's own program file.
std::string dossier_programme(const std::string& argv0);
// The driver's program file beside the console: DOSSIER/acquisition or
// DOSSIER\acquisition.exe.
std::string pilote_a_cote(const std::string& dossier);

// Whether standard input (0), output (1) or error (2) is a terminal (a
// console window on Windows).
bool terminal(int flux);
// Once at the start: on Windows, replies and messages go out as the same
// bytes as on POSIX (UTF-8, "\n" line ends), and a console window shows
// UTF-8; the window's former code page is put back when the console returns
// or exits (remettre_page_de_code, from atexit).
void preparer_flux();
// Puts the console window's code page back as preparer_flux found it; once,
// from whichever end comes first: the program's exit, or the control
// handler, whose ending of the process runs no atexit function. Nothing on
// POSIX.
void remettre_page_de_code();
// Whether standard error, once it is a terminal, reads terminal sequences
// (ESC [ K): always on POSIX; on Windows where the console window reads
// them once its virtual-terminal processing is on (sequences.h).
bool sequences_terminal();
// One line typed at a Windows console, read in wide characters and given
// back in UTF-8, without its end: 1 a line, 0 the end of input (Ctrl-Z),
// -1 when standard input is no console (POSIX: always), the caller then
// reading the stream.
int lire_ligne_console(std::string* ligne);
// From the console's control handler (Windows): whether a line is being
// read at the console, and Ctrl-C there, which drops that line (it comes
// back empty), as readline does at a POSIX prompt. Nothing on POSIX.
bool a_l_invite();
void abandonner_ligne();

// Writes UTF-8 text to standard output or error. At a Windows console
// window it goes in wide characters (WriteConsoleW), since the bytes of a
// letter outside ASCII would depend on the console's code page; anywhere
// else the bytes go as they are.
void ecrire(std::FILE* flux, std::string_view texte);

// fopen with a UTF-8 path.
std::FILE* ouvrir(const std::string& utf8, const char* mode);

// How this OS names what the console's texts name: the key that ends the
// input at a console, where gnuplot comes from. Null where a POSIX
// terminal's words, the texts' own, stand (main hands the others to
// textes/ before the first line).
extern const char* const fin_de_saisie;
extern const char* const origine_gnuplot;

}  // namespace console::systeme

#endif
