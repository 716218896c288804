// reference_readme README.md
//
// Puts the function reference made from reference.cpp into README.md, in
// place of what stands between its two markers. The test
// test_console_reference fails while the README holds anything else.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "reference.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference_readme README.md\n");
    return 2;
  }
  std::ifstream entree(argv[1], std::ios::binary);
  if (!entree) {
    std::fprintf(stderr, "reference_readme: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream tout;
  tout << entree.rdbuf();
  std::string texte = tout.str();
  const std::string debut(console::debut_reference_readme), fin(console::fin_reference_readme);
  size_t a = texte.find(debut);
  size_t b = a == std::string::npos ? a : texte.find(fin, a);
  if (b == std::string::npos) {
    std::fprintf(stderr, "reference_readme: %s has not the two markers\n  %s\n  %s\n", argv[1],
                 debut.c_str(), fin.c_str());
    return 1;
  }
  b += fin.size();
  if (b < texte.size() && texte[b] == '\n') ++b;
  texte.replace(a, b - a, console::reference_markdown());
  std::ofstream sortie(argv[1], std::ios::binary | std::ios::trunc);
  sortie << texte;
  return sortie ? 0 : 1;
}
