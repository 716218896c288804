// Expressions as the console holds them, and the InputForm subset it reads
// and prints: integers, reals, strings, symbols, lists and calls.
#ifndef CONSOLE_EXPRESSION_H
#define CONSOLE_EXPRESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class sorte { entier, reel, chaine, symbole, fonction };

struct tableau_nombres;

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
  // fonction: parties[0] is the head, the rest are the arguments; a packed
  // list holds only its head List here, its numbers in `tableau`.
  std::vector<expression> parties;
  // A list (or matrix, ...) of machine numbers packed in one block, shared
  // between the copies of a value: set for a List whose elements are all
  // reals or 64-bit integers, or all such lists of one shape.
  std::shared_ptr<const tableau_nombres> tableau;

  static expression entier(int64_t valeur);
  static expression entier_texte(std::string chiffres);  // already normalised
  static expression nombre_reel(double valeur);
  static expression chaine(std::string texte);
  static expression symbole(std::string nom);
  static expression appel(std::string tete, std::vector<expression> arguments);
  static expression appel(expression tete, std::vector<expression> arguments);
  // A List, packed when its elements allow it.
  static expression liste(std::vector<expression> elements);
  static expression emballe(std::shared_ptr<const tableau_nombres> t);

  bool est_atome() const { return type != sorte::fonction; }
  bool est_symbole(std::string_view nom) const { return type == sorte::symbole && texte == nom; }
  // The name of the head when it is a symbol ("Integer", "Real", "String",
  // "Symbol" for atoms, as the host names them); empty for a compound head.
  std::string nom_tete() const;
  const expression& tete() const { return parties.front(); }
  // A packed list's elements are made on the first call (and shared by the
  // copies; the console evaluates on one thread): code that walks a large
  // packed value reads `tableau` instead.
  std::span<const expression> arguments() const;
  bool est_tableau() const { return tableau != nullptr; }
  bool est_appel(std::string_view tete_voulue) const;
  // The value of an integer that fits 64 bits.
  std::optional<int64_t> valeur_entiere() const;

  friend bool operator==(const expression&, const expression&);
};

// Machine numbers packed row after row: reels, 64-bit integers, or reals
// among which a few elements are Integers (mixte: `exacts` lists their
// positions, their values held exactly in `reels`, at most 2^53), as 0 2.5
// is the Integer 0 and Table[5. Sin[2. Pi k/1000], ...] starts with one.
struct tableau_nombres {
  enum genre { que_reels, que_entiers, mixte } g = que_reels;
  std::vector<size_t> dimensions;  // at least one, none of them 0
  std::vector<double> reels;       // reels, mixte
  std::vector<int64_t> entiers;    // entiers
  std::vector<size_t> exacts;      // mixte: the positions of the Integers, ascending

  size_t taille() const { return g == que_entiers ? entiers.size() : reels.size(); }
  size_t longueur() const { return dimensions.front(); }
  bool entier_en(size_t i) const;
  double reel_en(size_t i) const {
    return g == que_entiers ? static_cast<double>(entiers[i]) : reels[i];
  }
  // Element k of level 1: a number, or a packed row.
  expression element(size_t k) const;
  std::span<const expression> elements() const;
  size_t octets() const;

 private:
  mutable std::vector<expression> elements_;  // made on the first call of elements()
};

// Whether a mixte array holds the Integer v exactly (|v| at most 2^53).
inline constexpr bool exact_en_reel(int64_t v) {
  constexpr int64_t max = int64_t{1} << 53;
  return v >= -max && v <= max;
}

// A reply or a kept value as rows of reals, row after row in one block;
// `tenue` keeps the block alive (the value's own packed array: no copy).
struct vue_matrice {
  size_t lignes = 0, colonnes = 0;
  std::span<const double> valeurs;  // lignes * colonnes
  std::shared_ptr<const void> tenue;
  std::span<const double> ligne(size_t i) const { return valeurs.subspan(i * colonnes, colonnes); }
  double operator()(size_t i, size_t j) const { return valeurs[i * colonnes + j]; }
};
// A matrix of numbers as rows; a flat list as one row; {} as 0 x 0;
// integers count as reals (copied once into a block of doubles). None, with
// the reason in *erreur, for anything else: not a list, an element that is
// no number, rows of different lengths.
std::optional<vue_matrice> matrice_de(const expression& e, std::string* erreur = nullptr);

// The bytes a value holds (its nodes, texts and packed numbers), counted no
// deeper than profondeur_max.
size_t octets(const expression& e);

// A text quoted in a message, cut to a readable length.
std::string citer(std::string_view texte, size_t longueur = 70);
// The same of an expression in InputForm, printing no more of it than the
// quotation shows (a call may carry a million reals).
std::string citer(const expression& e, size_t longueur = 70);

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
