// The OS's part of the console's files: the calls behind the write rule
// (fichiers/ecriture.h), running a program on a file, finding one in PATH.
// fichiers_posix.cpp and fichiers_windows.cpp implement it, one per OS;
// fichiers_systeme.cpp holds what both share. Names are UTF-8; on Windows
// paths are wide, converted as every other wide-character call of the
// console converts. Failures are errno-style numbers, which the French
// texts are keyed on.
#ifndef CONSOLE_FICHIERS_SYSTEME_H
#define CONSOLE_FICHIERS_SYSTEME_H

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace console::systeme {

std::filesystem::path chemin(const std::string& nom);
std::string texte_chemin(const std::filesystem::path& p);

// Windows: why a path given to Exporter or Tracer cannot name a file there,
// in French; none when it can. A reserved device name in any of its parts
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with or
// without an extension): "nom reserve par Windows"; a device path
// (\\.\CON, \\?\Volume{...}, \\.\pipe\...); a name of more than 255
// characters, or a whole path longer than Windows takes there (259
// characters unless the path begins with \\?\ or the system has long
// paths enabled, 32767 then). Always none on POSIX.
std::optional<std::string> refus_chemin(const std::string& utf8);
// Windows: a path that begins with \\?\, \??\ or \\.\ followed by a
// drive (or UNC\ after \\?\ and \??\): absolute as typed, written
// there as Windows reads it, and given back as typed. False on POSIX.
bool chemin_prefixe(const std::string& utf8);

// Whether `c` ends a folder's name in a path ('/', and '\' on Windows).
bool separateur_de_dossier(char c);

// Creates `p`, which must not exist, for writing; `mode`: the permissions
// of the file it will replace (POSIX), or -1 for a new file's.
std::FILE* creer_exclusif(const std::filesystem::path& p, int mode, int* numero,
                          const char* ouverture);
// What a flushed stream holds, down to the disk.
bool vers_le_disque(std::FILE* f, int* numero);
// Puts `neuf` in place of `cible` in one step.
bool remplacer(const std::filesystem::path& neuf, const std::filesystem::path& cible, int* numero);
void retirer(const std::filesystem::path& p);
// The permissions of the regular file `p` (-1 where the OS has none to
// keep), and whether this user may write it.
bool inscriptible(const std::filesystem::path& p, int* mode, int* numero);

// Runs `programme` (a full path) with one argument, its standard input
// empty, its standard output on `sortie` and its standard error on
// `erreurs`, and waits for it. Its exit status; none with *numero when it
// could not be started.
std::optional<int> lancer_vers(const std::string& programme, const std::string& argument,
                               std::FILE* sortie, std::FILE* erreurs, int* numero);

// The full path of a program found in PATH; none when it is not there.
std::optional<std::string> chercher_programme(const std::string& nom);

// The OS's halves of chercher_programme: PATH's separator, the suffix of a
// program's file, the folders searched without PATH, whether a file found
// is one that runs.
extern const char separateur_path;
extern const char* const suffixe_programme;
extern const char* const path_par_defaut;
bool executable(const std::string& candidat);

}  // namespace console::systeme

#endif
