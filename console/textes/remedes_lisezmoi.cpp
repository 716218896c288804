// remedes_lisezmoi paquet/LISEZMOI.txt
//
// Writes section 5 of the lab guide (the error texts and what to do) from the
// console's table of remedies, in place of the section the guide holds. The
// test test_console_reference fails while the guide holds anything else.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "remedes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: remedes_lisezmoi paquet/LISEZMOI.txt\n");
    return 2;
  }
  std::ifstream entree(argv[1], std::ios::binary);
  if (!entree) {
    std::fprintf(stderr, "remedes_lisezmoi: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream tout;
  tout << entree.rdbuf();
  std::string texte = tout.str();
  size_t debut = 0, fin = 0;
  if (!console::situer_section_remedes(texte, debut, fin)) {
    std::fprintf(stderr,
                 "remedes_lisezmoi: %s has no section \"5. Les messages d'erreur ...\" "
                 "followed by a section 6\n",
                 argv[1]);
    return 1;
  }
  texte.replace(debut, fin - debut, console::section_remedes());
  std::ofstream sortie(argv[1], std::ios::binary | std::ios::trunc);
  sortie << texte;
  return sortie ? 0 : 1;
}
