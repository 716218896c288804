/*
 * Turns textual call patterns into definitions and rewrites matching calls as CallPacket
 * expressions. lire_definition unpacks a DefineExternal expression and hands its two strings to
 * lire_motif, which splits the pattern into argument matchers and reads the template. apparier
 * then matches a call's arguments against those matchers by backtracking, collects what each
 * variable stands for, and substitutes it into the template. A pattern or template that can't be
 * read leaves a text in erreur, and apparier passes over such a definition.
 */
#include "motifs.h"

#include <map>

namespace console {
namespace {

bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$'; }
// A backquote is accepted after the first character, so a name such as Global`x passes, while an
// underscore never does.
bool nom_valide(std::string_view s) {
  if (s.empty() || !lettre(s[0])) return false;
  for (char c : s)
    if (!lettre(c) && !(c >= '0' && c <= '9') && c != '`') return false;
  return true;
}

std::string_view sans_blancs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits "a, {b, c}, d" at the commas that are not nested or quoted.
std::optional<std::vector<std::string_view>> couper_arguments(std::string_view s) {
  // The parts are views into s, so the text must outlive them. Blank input gives zero parts rather
  // than one empty part, which is how f[] becomes a pattern without arguments.
  std::vector<std::string_view> parts;
  if (sans_blancs(s).empty()) return parts;
  int profondeur = 0;
  bool chaine = false;
  size_t debut = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (chaine) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        chaine = false;
      continue;
    }
    if (c == '"')
      chaine = true;
    else if (c == '[' || c == '{' || c == '(')
      ++profondeur;
    else if (c == ']' || c == '}' || c == ')') {
      if (--profondeur < 0) return std::nullopt;
    } else if (c == ',' && profondeur == 0) {
      parts.push_back(sans_blancs(s.substr(debut, i - debut)));
      debut = i + 1;
    }
  }
  // An unclosed bracket or string refuses the whole text.
  if (profondeur != 0 || chaine) return std::nullopt;
  parts.push_back(sans_blancs(s.substr(debut)));
  return parts;
}

std::optional<motif_argument> lire_argument(std::string_view s) {
  motif_argument m;
  size_t blanc = s.find('_');
  if (blanc != std::string_view::npos) {
    std::string_view variable = s.substr(0, blanc);
    size_t nb = 0;
    while (blanc + nb < s.size() && s[blanc + nb] == '_') ++nb;
    std::string_view tete = s.substr(blanc + nb);
    // An underscore alone doesn't make a blank: in "a_b" written with its quotes, the part before
    // the underscore starts with a quote and is no name, so the text is read below as a literal.
    // For x__Integer, variable is x, nb is 2 and tete is Integer.
    if (nb <= 3 && (variable.empty() || nom_valide(variable)) &&
        (tete.empty() || nom_valide(tete))) {
      m.quoi = nb == 1   ? motif_argument::un
               : nb == 2 ? motif_argument::sequence
                         : motif_argument::sequence_vide;
      m.variable = std::string(variable);
      m.tete = std::string(tete);
      return m;
    }
  }
  // Anything else must be a plain expression, to be matched as it stands.
  auto e = lire_expression(s);
  if (!e) return std::nullopt;
  m.quoi = motif_argument::litteral;
  m.valeur = std::move(*e);
  return m;
}

struct liaison {
  std::vector<expression> valeurs;
  bool sequence = false;
};
using liaisons = std::map<std::string, liaison>;

// A compound head has an empty nom_tete, so f[1][2] fits only a blank that names no head.
bool tete_convient(const motif_argument& m, const expression& e) {
  return m.tete.empty() || e.nom_tete() == m.tete;
}

bool lier(liaisons& l, const motif_argument& m, std::span<const expression> valeurs) {
  if (m.variable.empty()) return true;
  std::vector<expression> v(valeurs.begin(), valeurs.end());
  // try_emplace leaves an existing binding alone, so the comparison below is with the first
  // values: f[x_, x_] accepts f[1, 1] and refuses f[1, 2].
  auto [it, nouvelle] = l.try_emplace(m.variable, liaison{v, m.quoi != motif_argument::un});
  // A variable named twice must stand for the same thing both times.
  return nouvelle || it->second.valeurs == v;
}

// Matches motifs from i on against args from j on, and succeeds only when both run out together.
// On success l holds the bindings.
bool correspond(const std::vector<motif_argument>& motifs, size_t i,
                std::span<const expression> args, size_t j, liaisons& l) {
  if (i == motifs.size()) return j == args.size();
  const motif_argument& m = motifs[i];
  size_t reste = args.size() - j;
  if (m.quoi == motif_argument::litteral)
    return reste > 0 && args[j] == m.valeur && correspond(motifs, i + 1, args, j + 1, l);
  if (m.quoi == motif_argument::un) {
    // Bindings are tried on a copy, so a failed attempt leaves the caller's l as it was for the
    // next length.
    liaisons essai = l;
    if (reste == 0 || !tete_convient(m, args[j]) || !lier(essai, m, args.subspan(j, 1)) ||
        !correspond(motifs, i + 1, args, j + 1, essai))
      return false;
    l = std::move(essai);
    return true;
  }
  size_t minimum = m.quoi == motif_argument::sequence ? 1 : 0;
  // Shortest run first: for x__, y_ against 1, 2, 3, k = 1 leaves the 3 over and fails, then k = 2
  // gives x the values 1, 2 and y the value 3.
  for (size_t k = minimum; k <= reste; ++k) {
    // Only the newest element needs the test, the earlier ones having passed at smaller k; once
    // one fails, no longer run can fit.
    if (k > 0 && !tete_convient(m, args[j + k - 1])) break;
    liaisons essai = l;
    if (lier(essai, m, args.subspan(j, k)) && correspond(motifs, i + 1, args, j + k, essai)) {
      l = std::move(essai);
      return true;
    }
  }
  return false;
}

// The template with every variable replaced by what it matched; a sequence
// variable stands for its elements among its neighbours.
void remplacer(const expression& modele, const liaisons& l, std::vector<expression>& dans) {
  if (modele.type == sorte::symbole) {
    auto it = l.find(modele.texte);
    if (it != l.end()) {
      // May append no element at all, when a ___ variable matched nothing.
      dans.insert(dans.end(), it->second.valeurs.begin(), it->second.valeurs.end());
      return;
    }
  }
  if (modele.type != sorte::fonction) {
    dans.push_back(modele);
    return;
  }
  std::vector<expression> tete;
  remplacer(modele.tete(), l, tete);
  std::vector<expression> args;
  for (const expression& a : modele.arguments()) remplacer(a, l, args);
  // A head variable may have matched zero or several values; they are wrapped in Sequence so that
  // the call still has a single head.
  dans.push_back(expression::appel(
      tete.size() == 1 ? std::move(tete[0]) : expression::appel("Sequence", std::move(tete)),
      std::move(args)));
}

}  // namespace

definition lire_motif(const std::string& motif, const std::string& modele) {
  definition d;
  std::string_view s = sans_blancs(motif);
  size_t crochet = s.find('[');
  // The npos test comes first and also covers an empty s, on which back() would be undefined.
  if (crochet == std::string_view::npos || s.back() != ']') {
    d.erreur = "motif non pris en charge : " + motif;
    return d;
  }
  d.nom = std::string(sans_blancs(s.substr(0, crochet)));
  // A final ']' lies after the first '[', so the length can't wrap below zero: f[x_] gives 5 - 1 -
  // 2 = 2 characters.
  auto args = couper_arguments(s.substr(crochet + 1, s.size() - crochet - 2));
  if (!nom_valide(d.nom) || !args) {
    d.erreur = "motif non pris en charge : " + motif;
    return d;
  }
  for (std::string_view a : *args) {
    auto m = lire_argument(a);
    if (!m) {
      d.erreur = "motif non pris en charge : " + motif;
      return d;
    }
    d.motifs.push_back(std::move(*m));
  }
  std::string erreur;
  auto e = lire_expression(modele, &erreur);
  if (!e) {
    d.erreur = "modele d'arguments non pris en charge : " + modele;
    return d;
  }
  d.modele = std::move(*e);
  return d;
}

// None means e is no three-argument DefineExternal; one with bad contents still gives a
// definition, with erreur set and numero filled in.
std::optional<definition> lire_definition(const expression& e) {
  if (!e.est_appel("DefineExternal") || e.arguments().size() != 3) return std::nullopt;
  auto args = e.arguments();
  definition d;
  if (args[0].type != sorte::chaine || args[1].type != sorte::chaine) {
    d.erreur = "DefineExternal attend deux chaines : " + ecrire(e);
  } else {
    d = lire_motif(args[0].texte, args[1].texte);
  }
  d.numero = args[2];
  return d;
}

// With pattern f[x_, y___] and template {x, y}, the call f[1, 2, 3] becomes CallPacket[numero, {1,
// 2, 3}].
std::optional<expression> apparier(const definition& d, const expression& appel) {
  if (!d.erreur.empty() || !appel.est_appel(d.nom)) return std::nullopt;
  liaisons l;
  if (!correspond(d.motifs, 0, appel.arguments(), 0, l)) return std::nullopt;
  std::vector<expression> modele;
  remplacer(d.modele, l, modele);
  expression arguments =
      modele.size() == 1 ? std::move(modele[0]) : expression::appel("Sequence", std::move(modele));
  return expression::appel("CallPacket", {d.numero, std::move(arguments)});
}

std::optional<expression> apparier(const std::vector<definition>& definitions,
                                   const expression& appel) {
  // The first definition that matches wins, so their order matters when patterns overlap.
  for (const definition& d : definitions)
    if (auto paquet = apparier(d, appel)) return paquet;
  return std::nullopt;
}

}  // namespace console
