/*
 * Fills the templates in a single pass over the model, so a `{}` inside an inserted value is
 * copied as it is and takes no value itself.
 */
#include "textes_console.h"

namespace console::textes {

mots_systeme mots;

std::string pilote_arrete() { return dire(PILOTE_ARRETE, {mots.fin_de_saisie}); }

std::string dire(std::string_view modele, std::initializer_list<std::string_view> valeurs) {
  std::string texte;
  texte.reserve(modele.size() + 16 * valeurs.size());
  auto valeur = valeurs.begin();
  for (size_t i = 0; i < modele.size(); ++i) {
    if (modele[i] == '{' && i + 1 < modele.size() && modele[i + 1] == '}' &&
        valeur != valeurs.end()) {
      texte += *valeur++;
      ++i;
    } else {
      texte += modele[i];
    }
  }
  // Values beyond the last `{}` are dropped.
  return texte;
}

}  // namespace console::textes
