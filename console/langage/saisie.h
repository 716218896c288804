// The two line forms the console reads before the InputForm reader: `?name`
// (help) and `name = expression` (a reply kept under a plain name).
#ifndef CONSOLE_SAISIE_H
#define CONSOLE_SAISIE_H

#include <optional>
#include <string>
#include <string_view>

namespace console {

struct saisie {
  enum genre { aide, affectation } quoi = aide;
  std::string nom;  // aide: the name asked about (empty for `?` alone); affectation: the name kept
  std::string reste;  // affectation: the text after '='
};

// None when the line is neither form (the reader then takes it whole).
std::optional<saisie> lire_saisie(std::string_view ligne);

}  // namespace console

#endif
