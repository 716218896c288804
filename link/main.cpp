// POSIX entry: the arguments become the command line Windows would give,
// and WinMain does the rest, with a show command that shows the window; it
// ends the process with the exit status.
#include "lien.h"

int main(int argc, char** argv) {
  std::string ligne = composer_ligne_commande(argc - 1, argv + 1);
  return WinMain(GetModuleHandleA(nullptr), nullptr, ligne.data(), SW_SHOWDEFAULT);
}
