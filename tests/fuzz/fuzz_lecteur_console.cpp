// libFuzzer: the console's reader on any line. Whatever it accepts prints
// as text that reads back to the same expression, and comments are removed
// without reading past the line. Its evaluation ends within its bounds,
// kept names included, and what it gives prints and reads back too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "evaluation.h"
#include "expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
  int profondeur = 0;
  const std::string sans_commentaires = console::retirer_commentaires(texte, profondeur);
  console::ligne_lue ligne = console::lire_ligne(sans_commentaires);
  static_cast<void>(ligne);
  std::string erreur;
  auto e = console::lire_expression(texte, &erreur);
  if (!e) return 0;
  const std::string imprime = console::ecrire(*e);
  auto relu = console::lire_expression(imprime, &erreur);
  // The printer's output is InputForm the reader must take back unchanged.
  if (!relu || !(*relu == *e)) std::abort();
  // Small bounds: the fuzzer looks for crashes, not for long lists.
  console::bornes_calcul bornes;
  bornes.elements_max = 20000;
  bornes.etapes_max = 200000;
  const auto calcul = console::calculer(
      *e,
      [&](const std::string& nom) -> std::optional<console::expression> {
        // Every name kept as the expression itself: a value naming itself.
        if (nom.size() == 1) return *e;
        return std::nullopt;
      },
      bornes);
  if (!console::lire_expression(console::ecrire(calcul.valeur), &erreur)) std::abort();
  return 0;
}
