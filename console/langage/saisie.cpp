/*
 * Sorts a typed line into a help request, an assignment or neither from its first characters
 * alone, without parsing the expression.
 */
#include "saisie.h"

namespace console {
namespace {

bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool chiffre(char c) { return c >= '0' && c <= '9'; }
bool blanc(char c) { return c == ' ' || c == '\t'; }

std::string_view sans_blancs(std::string_view s) {
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<saisie> lire_saisie(std::string_view ligne) {
  std::string_view l = sans_blancs(ligne);
  if (!l.empty() && l.front() == '?') {
    saisie s;
    s.nom = std::string(sans_blancs(l.substr(1)));
    return s;
  }
  size_t i = 0;
  if (i == l.size() || !lettre(l[i])) return std::nullopt;
  while (i < l.size() && (lettre(l[i]) || chiffre(l[i]))) ++i;
  // The name's end is noted before blanks are skipped: for `a1 = 2`, fin_nom is 2 and i stops at
  // 3, so nom is `a1` and reste is ` 2`, leading blank included.
  size_t fin_nom = i;
  while (i < l.size() && blanc(l[i])) ++i;
  // `x == y` is a comparison, not a keeping.
  if (i == l.size() || l[i] != '=' || (i + 1 < l.size() && l[i + 1] == '=')) return std::nullopt;
  saisie s;
  s.quoi = saisie::affectation;
  s.nom = std::string(l.substr(0, fin_nom));
  s.reste = std::string(l.substr(i + 1));
  return s;
}

}  // namespace console
