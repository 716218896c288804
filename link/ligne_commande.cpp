// The command line POSIX main() hands to WinMain, so that both systems go
// through the same splitting of the link arguments.
#include <cstring>

#include "lien.h"

std::string composer_ligne_commande(int argc, const char* const* argv) {
  std::string ligne;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i] ? argv[i] : "";
    if (i > 0) ligne += ' ';
    bool grouper = argument[0] == '\0' || std::strpbrk(argument, " \t\r\n") != nullptr;
    if (grouper) ligne += '"';
    ligne += argument;
    if (grouper) ligne += '"';
  }
  return ligne;
}
