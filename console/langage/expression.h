// Expressions as the console holds them, and the InputForm subset it reads
// and prints: integers, reals, strings, symbols, lists and calls.
#ifndef CONSOLE_EXPRESSION_H
#define CONSOLE_EXPRESSION_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class sorte { entier, reel, chaine, symbole, fonction };

// Nesting deeper than this is refused when reading a line or a reply, so that
// the recursive code below never runs out of stack.
inline constexpr int profondeur_max = 256;

struct expression {
  sorte type = sorte::symbole;
  // entier: the decimal digits, with a leading '-' when negative (integers
  // keep every digit, as the host's do); chaine: the characters; symbole:
  // the name.
  std::string texte = "Null";
  double reel = 0.0;
  // fonction: parties[0] is the head, the rest are the arguments.
  std::vector<expression> parties;

  static expression entier(int64_t valeur);
  static expression entier_texte(std::string chiffres);  // already normalised
  static expression nombre_reel(double valeur);
  static expression chaine(std::string texte);
  static expression symbole(std::string nom);
  static expression appel(std::string tete, std::vector<expression> arguments);
  static expression appel(expression tete, std::vector<expression> arguments);
  static expression liste(std::vector<expression> elements);

  bool est_atome() const { return type != sorte::fonction; }
  bool est_symbole(std::string_view nom) const { return type == sorte::symbole && texte == nom; }
  // The name of the head when it is a symbol ("Integer", "Real", "String",
  // "Symbol" for atoms, as the host names them); empty for a compound head.
  std::string nom_tete() const;
  const expression& tete() const { return parties.front(); }
  std::span<const expression> arguments() const;
  bool est_appel(std::string_view tete_voulue) const;
  // The value of an integer that fits 64 bits.
  std::optional<int64_t> valeur_entiere() const;

  friend bool operator==(const expression&, const expression&);
};

// The nesting of an expression (0 for an atom, 1 for f[] or {1, 2}),
// counted no further than `limite` + 1.
int profondeur(const expression& e, int limite = profondeur_max);

// ---- reading ----

// A line is one expression, or several separated by ';' (evaluated in turn,
// the value of the last one printed), and may end with ';' (nothing printed).
struct ligne_lue {
  std::vector<expression> expressions;
  bool point_virgule_final = false;
  std::string erreur;  // empty when the line was read whole
};

ligne_lue lire_ligne(std::string_view ligne);
// Exactly one expression, nothing else; none with `erreur` set otherwise.
std::optional<expression> lire_expression(std::string_view texte, std::string* erreur = nullptr);

// Replaces every comment (* ... *) by one blank, comments nesting as the
// host's do and strings left alone. `profondeur` carries a comment still open
// at the end of a line over to the next one (0 when none is open).
std::string retirer_commentaires(std::string_view ligne, int& profondeur);

// ---- printing ----

// InputForm: integers in decimal; reals with the fewest digits that read
// back to the same double, always with a point, m*^e below 1e-5 and from
// 1e6 on; strings quoted with '"' and '\' escaped; lists in braces; symbols
// bare; everything else Head[a, b].
std::string ecrire(const expression& e);
std::string ecrire_reel(double valeur);
// The same into a buffer of at least TAILLE_REEL_MAX bytes, without
// allocating (a reply may hold millions of reals); returns the end.
inline constexpr std::size_t TAILLE_REEL_MAX = 32;
char* ecrire_reel(char* tampon, double valeur);
void ajouter_reel(std::string& sortie, double valeur);
std::string ecrire_chaine(std::string_view texte);

}  // namespace console

#endif
