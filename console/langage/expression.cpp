/*
 * Converts between the text of the console's language and its expression trees, both ways, and
 * supplies what works on the trees: equality, depth, size in bytes, a view as a matrix. Text goes
 * through a recursive descent reader whose operators become calls in full form. Lists pass through
 * one builder that packs machine numbers into a flat shared array and otherwise leaves an ordinary
 * tree. The printer, the comparison and the matrix view therefore handle both shapes. Reader and
 * printer go together: reals keep their point and strings their escapes, so that printed values
 * read back with the same type.
 */
#include "expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace console {

// ---- building ----

expression expression::entier(int64_t valeur) {
  // An integer is kept as decimal text, so one form serves both machine values and those beyond 64
  // bits from entier_texte. valeur_entiere converts back when the value fits.
  expression e;
  e.type = sorte::entier;
  e.texte = std::to_string(valeur);
  return e;
}

// The digits are taken as they come, without a check. Since operator== compares integers by text,
// the caller must hand over one normal form ("7", not "007"), which normaliser_entier gives the
// reader.
expression expression::entier_texte(std::string chiffres) {
  expression e;
  e.type = sorte::entier;
  e.texte = std::move(chiffres);
  return e;
}

expression expression::nombre_reel(double valeur) {
  expression e;
  e.type = sorte::reel;
  e.texte.clear();
  e.reel = valeur;
  return e;
}

expression expression::chaine(std::string texte) {
  expression e;
  e.type = sorte::chaine;
  e.texte = std::move(texte);
  return e;
}

expression expression::symbole(std::string nom) {
  expression e;
  e.type = sorte::symbole;
  e.texte = std::move(nom);
  return e;
}

// The head goes into parties[0] and the arguments after it; arguments() relies on that place when
// it skips one part. A List head given here as an expression is not packed, unlike with the
// overload below.
expression expression::appel(expression tete, std::vector<expression> arguments) {
  expression e;
  e.type = sorte::fonction;
  e.texte.clear();
  e.parties.reserve(arguments.size() + 1);
  e.parties.push_back(std::move(tete));
  for (expression& a : arguments) e.parties.push_back(std::move(a));
  return e;
}

// A List asked for by name goes through liste(), so that it gets packed when it can be. liste()
// falls back on the overload above, not on this one, so the two do not call each other forever.
expression expression::appel(std::string tete, std::vector<expression> arguments) {
  if (tete == "List") return liste(std::move(arguments));
  return appel(symbole(std::move(tete)), std::move(arguments));
}

namespace {

const expression& tete_liste() {
  static const expression l = expression::symbole("List");
  return l;
}

// The elements packed when they are all machine numbers, or all packed
// arrays of one shape; none otherwise.
std::shared_ptr<const tableau_nombres> tasser(const std::vector<expression>& elements) {
  // An empty list is never packed: it has no first element to take a type or a shape from.
  if (elements.empty()) return nullptr;
  auto t = std::make_shared<tableau_nombres>();
  const expression& premier = elements.front();
  // The first element settles the case. Rows already packed are joined into one array with one
  // more dimension: {1, 2} and {3, 4} give dimensions {2, 2} and the flat values 1, 2, 3, 4. A row
  // of another length, or one not packed, leaves the outer list as a tree whose rows may still be
  // packed.
  if (premier.tableau) {
    const tableau_nombres& p = *premier.tableau;
    bool entiers = true, reels = true;
    for (const expression& x : elements) {
      if (!x.tableau || x.tableau->dimensions != p.dimensions) return nullptr;
      entiers = entiers && x.tableau->g == tableau_nombres::que_entiers;
      reels = reels && x.tableau->g == tableau_nombres::que_reels;
    }
    t->dimensions.reserve(p.dimensions.size() + 1);
    t->dimensions.push_back(elements.size());
    t->dimensions.insert(t->dimensions.end(), p.dimensions.begin(), p.dimensions.end());
    const size_t n = p.taille() * elements.size();
    if (entiers) {
      t->g = tableau_nombres::que_entiers;
      t->entiers.reserve(n);
      for (const expression& x : elements)
        t->entiers.insert(t->entiers.end(), x.tableau->entiers.begin(), x.tableau->entiers.end());
      return t;
    }
    // Once a real is present, all values are stored as doubles and exacts lists the flat positions
    // that are integers. {1, 2} with {0.5, 3} gives reels 1, 2, 0.5, 3 and exacts 0, 1, 3.
    t->g = reels ? tableau_nombres::que_reels : tableau_nombres::mixte;
    t->reels.reserve(n);
    for (const expression& x : elements) {
      const tableau_nombres& r = *x.tableau;
      const size_t debut = t->reels.size();
      if (r.g == tableau_nombres::que_entiers) {
        for (size_t i = 0; i < r.taille(); ++i) {
          // element() casts the double back to int64_t, so an integer the double cannot stand for
          // would come back changed. The list then stays a tree.
          if (!exact_en_reel(r.entiers[i])) return nullptr;
          t->exacts.push_back(debut + i);
        }
      }
      // Row positions are shifted by what is already stored. Rows are taken in order, so exacts
      // stays ascending, as the binary searches and the printer's cursor need.
      for (size_t k : r.exacts) t->exacts.push_back(debut + k);
      for (size_t i = 0; i < r.taille(); ++i) t->reels.push_back(r.reel_en(i));
    }
    // An array without integers is marked que_reels, so that mixte means at least one exact
    // position.
    if (t->exacts.empty()) t->g = tableau_nombres::que_reels;
    return t;
  }
  // Plain elements: reals, and integers that fit in 64 bits. A symbol, a string, a call or a
  // longer integer stops the packing.
  size_t nb_reels = 0, nb_entiers = 0;
  for (const expression& x : elements) {
    if (x.type == sorte::reel)
      ++nb_reels;
    else if (x.type == sorte::entier && x.valeur_entiere())
      ++nb_entiers;
    else
      return nullptr;
  }
  t->dimensions.push_back(elements.size());
  if (nb_reels == 0) {
    t->g = tableau_nombres::que_entiers;
    t->entiers.reserve(elements.size());
    for (const expression& x : elements) t->entiers.push_back(*x.valeur_entiere());
    return t;
  }
  t->g = nb_entiers == 0 ? tableau_nombres::que_reels : tableau_nombres::mixte;
  t->reels.reserve(elements.size());
  for (const expression& x : elements) {
    if (x.type == sorte::reel) {
      t->reels.push_back(x.reel);
      continue;
    }
    const int64_t v = *x.valeur_entiere();
    if (!exact_en_reel(v)) return nullptr;
    // The position is noted before the value is added, while the size of reels is still the index
    // this value will get. {1, 2.5} gives exacts 0.
    t->exacts.push_back(t->reels.size());
    t->reels.push_back(static_cast<double>(v));
  }
  return t;
}

}  // namespace

// tasser only reads the elements, so they are still whole when it declines and the tree takes them
// over.
expression expression::liste(std::vector<expression> elements) {
  if (auto t = tasser(elements)) return emballe(std::move(t));
  return appel(tete_liste(), std::move(elements));
}

// A packed list keeps its head in parties, so tete() and est_appel work as on a tree, but parties
// holds no element. Code that walks the elements must go through arguments() or test tableau
// first.
expression expression::emballe(std::shared_ptr<const tableau_nombres> t) {
  expression e;
  e.type = sorte::fonction;
  e.texte.clear();
  e.parties.push_back(tete_liste());
  e.tableau = std::move(t);
  return e;
}

// Relies on exacts being sorted; a lookup costs a binary search, which is why ecrire_tableau keeps
// a cursor instead.
bool tableau_nombres::entier_en(size_t i) const {
  if (g == que_entiers) return true;
  return g == mixte && std::binary_search(exacts.begin(), exacts.end(), i);
}

// The caller keeps k below dimensions.front(). With one dimension the result is a number, Integer
// or Real as it was typed; with more, it is a new packed array holding a copy of the k-th slice.
expression tableau_nombres::element(size_t k) const {
  if (dimensions.size() == 1) {
    if (g == que_entiers) return expression::entier(this->entiers[k]);
    if (entier_en(k)) return expression::entier(static_cast<int64_t>(reels[k]));
    return expression::nombre_reel(reels[k]);
  }
  auto r = std::make_shared<tableau_nombres>();
  r->g = g;
  r->dimensions.assign(dimensions.begin() + 1, dimensions.end());
  // Size of one slice: dimensions {2, 3} give n = 3, and element(1) copies the flat values 3 to 5.
  const size_t n = taille() / dimensions.front();
  if (g == que_entiers) {
    r->entiers.assign(this->entiers.begin() + static_cast<std::ptrdiff_t>(k * n),
                      this->entiers.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
  } else {
    r->reels.assign(reels.begin() + static_cast<std::ptrdiff_t>(k * n),
                    reels.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
    if (g == mixte) {
      // The exact positions of the slice are found by search and counted from its own start: with
      // n = 3 and k = 1, position 4 becomes 1.
      for (auto p = std::lower_bound(exacts.begin(), exacts.end(), k * n);
           p != exacts.end() && *p < (k + 1) * n; ++p)
        r->exacts.push_back(*p - k * n);
      if (r->exacts.empty()) r->g = que_reels;
    }
  }
  return expression::emballe(std::move(r));
}

// The elements are built on the first request and kept, so later calls cost nothing. The size test
// tells whether that was done. The span points into this array's own store: whoever uses it must
// keep the array alive.
std::span<const expression> tableau_nombres::elements() const {
  if (elements_.size() != dimensions.front()) {
    elements_.clear();
    elements_.reserve(dimensions.front());
    for (size_t k = 0; k < dimensions.front(); ++k) elements_.push_back(element(k));
  }
  return elements_;
}

size_t tableau_nombres::octets() const {
  return sizeof(tableau_nombres) + reels.size() * sizeof(double) +
         this->entiers.size() * sizeof(int64_t) + exacts.size() * sizeof(size_t);
}

// The head of a call may itself be a call, as in f[1][2]. It has no name then and the result is
// empty.
std::string expression::nom_tete() const {
  switch (type) {
    case sorte::entier:
      return "Integer";
    case sorte::reel:
      return "Real";
    case sorte::chaine:
      return "String";
    case sorte::symbole:
      return "Symbol";
    case sorte::fonction:
      return tete().type == sorte::symbole ? tete().texte : std::string();
  }
  return {};
}

// The packed form is tested first, since its parties hold the head alone. The span borrows from
// the expression or its array and does not outlive them. An atom has no arguments.
std::span<const expression> expression::arguments() const {
  if (type != sorte::fonction) return {};
  if (tableau) return tableau->elements();
  return std::span<const expression>(parties).subspan(1);
}

bool expression::est_appel(std::string_view tete_voulue) const {
  return type == sorte::fonction && tete().est_symbole(tete_voulue);
}

// from_chars stops at the first character that is not a digit and reports a value out of range, so
// both are checked: 9223372036854775808, one above the largest int64_t, gives none.
std::optional<int64_t> expression::valeur_entiere() const {
  if (type != sorte::entier) return std::nullopt;
  int64_t v = 0;
  auto [fin, err] = std::from_chars(texte.data(), texte.data() + texte.size(), v);
  if (err != std::errc() || fin != texte.data() + texte.size()) return std::nullopt;
  return v;
}

// Types must agree first, so 1 and 1. are different. Reals follow the rules of double:
// Indeterminate is not equal to itself.
bool operator==(const expression& a, const expression& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case sorte::reel:
      return a.reel == b.reel;
    case sorte::fonction:
      if (a.tableau && b.tableau) {
        const tableau_nombres &x = *a.tableau, &y = *b.tableau;
        if (x.dimensions != y.dimensions) return false;
        for (size_t i = 0; i < x.taille(); ++i) {
          // Integer or Real is part of the value: {1} and {1.} hold the same double and still
          // differ.
          if (x.entier_en(i) != y.entier_en(i)) return false;
          // Two integer arrays are compared as int64_t, because large neighbouring integers can
          // round to the same double.
          if (x.g == tableau_nombres::que_entiers && y.g == tableau_nombres::que_entiers) {
            if (x.entiers[i] != y.entiers[i]) return false;
          } else if (x.reel_en(i) != y.reel_en(i)) {
            return false;
          }
        }
        return true;
      }
      // The same list may exist packed and as a tree: {1, 2} is packed, while List[1, 2] as typed
      // is not. They are compared element by element so that the storage does not show.
      if (a.tableau || b.tableau) {
        if (!(a.tete() == b.tete())) return false;
        const auto x = a.arguments(), y = b.arguments();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
      }
      return a.parties == b.parties;
    default:
      return a.texte == b.texte;
  }
}

// Levels of calls, heads included: 0 for an atom, 1 for f[x], 2 for f[x][y]. A packed array counts
// its dimensions, as the same nested lists would. `limite` bounds the recursion, so a tree deeper
// than that gets a result above the limit rather than its true depth.
int profondeur(const expression& e, int limite) {
  if (e.type != sorte::fonction) return 0;
  if (e.tableau) return static_cast<int>(std::min<size_t>(e.tableau->dimensions.size(), 1u << 20));
  if (limite <= 0) return 1;
  int m = 0;
  for (const expression& x : e.parties) {
    m = std::max(m, profondeur(x, limite - 1));
    if (m >= limite) break;
  }
  return m + 1;
}

// ---- comments ----

std::string retirer_commentaires(std::string_view ligne, int& profondeur) {
  // `profondeur` goes in and out: it carries the number of comments still open from one line to
  // the next, so the caller starts at 0 and passes the same variable for each line. Comments nest,
  // and one open at the start makes the text vanish until its own "*)".
  std::string sortie;
  sortie.reserve(ligne.size());
  bool dans_chaine = false;
  for (size_t i = 0; i < ligne.size(); ++i) {
    char c = ligne[i];
    char suivant = i + 1 < ligne.size() ? ligne[i + 1] : '\0';
    if (profondeur > 0) {
      if (c == '(' && suivant == '*') {
        ++profondeur;
        // Both characters of a mark are consumed together, here and at the opening below.
        // Otherwise the star of "(*)" would serve twice, to open the comment and to close it.
        ++i;
      } else if (c == '*' && suivant == ')') {
        ++i;
        // A blank takes the comment's place, so that a(* x *)b reads as two names and not as ab.
        if (--profondeur == 0) sortie += ' ';
      }
      continue;
    }
    if (dans_chaine) {
      sortie += c;
      // An escaped character is copied along with its backslash, so that \" does not end the
      // string. Comment marks inside a string are plain text.
      if (c == '\\' && i + 1 < ligne.size())
        sortie += ligne[++i];
      else if (c == '"')
        dans_chaine = false;
      continue;
    }
    if (c == '(' && suivant == '*') {
      profondeur = 1;
      ++i;
      continue;
    }
    if (c == '"') dans_chaine = true;
    sortie += c;
  }
  if (profondeur > 0) sortie += ' ';
  return sortie;
}

// ---- reading ----

namespace {

// Plain ASCII tests, independent of the locale. Bytes above 127 are accepted in strings and
// comments but begin no name.
bool debut_symbole(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$'; }
bool suite_symbole(char c) { return debut_symbole(c) || (c >= '0' && c <= '9'); }
bool chiffre(char c) { return c >= '0' && c <= '9'; }

// Digits without leading zeros, '-' in front when negative and not zero.
std::string normaliser_entier(std::string_view chiffres, bool negatif) {
  // The last digit is kept whatever it is: "007" gives "7" and "000" gives "0". Each integer thus
  // has one text, and there is no "-0".
  size_t i = 0;
  while (i + 1 < chiffres.size() && chiffres[i] == '0') ++i;
  std::string s(chiffres.substr(i));
  if (negatif && s != "0") s.insert(s.begin(), '-');
  return s;
}

// One object reads one text, moving pos_ forward. The methods go from the loosest binding to the
// tightest: expr, produit, signe, puissance, appels, atome, which comes back to expr inside
// brackets. A method that fails records the error with echec and returns none, and its callers
// pass that on. The text is viewed, not copied, so it must outlive the object.
class analyseur {
 public:
  explicit analyseur(std::string_view texte) : texte_(texte) {}

  // Reads expressions separated by ';'. A blank line gives neither expression nor error. "a; b;"
  // gives two expressions and point_virgule_final.
  ligne_lue ligne() {
    ligne_lue r;
    blancs();
    if (fini()) return r;
    for (;;) {
      auto e = expr(0);
      // Whichever test failed has recorded its error, so leaving the loop is enough.
      if (!e || !assez_plat(*e)) break;
      r.expressions.push_back(std::move(*e));
      blancs();
      if (fini()) break;
      if (texte_[pos_] != ';') {
        echec(inattendu());
        break;
      }
      ++pos_;
      blancs();
      if (fini()) {
        r.point_virgule_final = true;
        break;
      }
      // Spans belong inside [[ ]], where parties() reads them. At the level of the line, two ';'
      // in a row get a message of their own.
      if (texte_[pos_] == ';') {
        echec("\";;\" n'est pas pris en charge");
        break;
      }
    }
    // A line is read whole or not at all: an error in the third expression drops the first two, so
    // that nothing of a faulty line is handed on.
    if (!erreur_.empty()) {
      r.expressions.clear();
      r.point_virgule_final = false;
      r.erreur = erreur_;
    }
    return r;
  }

  // Exactly one expression, with nothing but blanks around it. `erreur` may be null when the
  // caller needs no message.
  std::optional<expression> seule(std::string* erreur) {
    blancs();
    std::optional<expression> e;
    if (fini())
      echec("expression attendue");
    else
      e = expr(0);
    if (e && assez_plat(*e)) {
      blancs();
      if (!fini()) echec("fin de l'expression attendue");
    }
    if (!erreur_.empty()) {
      if (erreur) *erreur = erreur_;
      return std::nullopt;
    }
    return e;
  }

 private:
  bool fini() const { return pos_ >= texte_.size(); }
  // At the end of the text this is '\0', which matches no operator or digit, so callers can
  // compare without testing fini() first.
  char courant() const { return fini() ? '\0' : texte_[pos_]; }
  void blancs() {
    while (!fini() && (texte_[pos_] == ' ' || texte_[pos_] == '\t' || texte_[pos_] == '\r' ||
                       texte_[pos_] == '\n'))
      ++pos_;
  }
  // Operators add levels the brackets do not show (a - b is Plus[a,
  // Times[-1, b]]): the whole is held to the same nesting as any reply.
  bool assez_plat(const expression& e) {
    // Here profondeur is the function that measures a tree. In expr and the methods below, a
    // parameter of the same name hides it.
    if (profondeur(e) < profondeur_max) return true;
    echec("expression trop imbriquee");
    return false;
  }
  static bool operateur_non_pris(char c) {
    return c == '<' || c == '>' || c == '=' || c == '!' || c == '&' || c == '|' || c == '.' ||
           c == '@' || c == '/' || c == '~';
  }
  std::string inattendu() const {
    if (operateur_non_pris(courant()))
      return std::string("operateur '") + courant() +
             "' non pris en charge (la console calcule + - * / ^)";
    return "operateur ou caractere inattendu";
  }
  void echec(std::string quoi) {
    // The first error wins. The innermost method fails first, nearest the cause, and what its
    // callers add later is ignored. The column is the byte at pos_, counted from 1, so pos_ must
    // stand on the faulty place when this is called.
    if (!erreur_.empty()) return;
    erreur_ = "colonne " + std::to_string(pos_ + 1) + " : " + quoi;
  }

  // The host's operators, by precedence: + and - between terms, then * and
  // / (or a blank: 2 Pi) between factors, then a sign, then ^ (right to
  // left, above a sign: -2^2 is -4), then calls f[...]. They are read into
  // the full forms the host gives them: a - b is Plus[a, Times[-1, b]], a / b
  // is Times[a, Power[b, -1]], and a sign before a number is that number.
  std::optional<expression> expr(int profondeur) {
    // Bounds the recursion through brackets before the stack suffers; assez_plat can measure the
    // tree only once it is built.
    if (profondeur >= profondeur_max) {
      echec("expression trop imbriquee");
      return std::nullopt;
    }
    auto e = produit(profondeur);
    if (!e) return std::nullopt;
    // Terms gather in one flat call: a + b - c is Plus[a, b, Times[-1, c]]. A long sum therefore
    // adds a single level of nesting.
    std::vector<expression> termes;
    for (;;) {
      blancs();
      const char c = courant();
      if (c != '+' && c != '-') break;
      ++pos_;
      auto t = produit(profondeur);
      if (!t) return std::nullopt;
      // The first term joins the list once an operator has been seen; a lone product is returned
      // as it is, without a Plus around it.
      if (termes.empty()) termes.push_back(std::move(*e));
      termes.push_back(c == '-' ? oppose(std::move(*t)) : std::move(*t));
    }
    if (termes.empty()) return e;
    return expression::appel("Plus", std::move(termes));
  }

  // A factor may follow another without an operator: a blank between them
  // multiplies, as in the host (2 Pi, 5. Sign[x]).
  bool debut_facteur() const {
    // '+' and '-' are left out on purpose: a -b must stay a difference and not become a product of
    // a and -b.
    const char c = courant();
    return chiffre(c) || debut_symbole(c) || c == '(' || c == '{' || c == '"' ||
           (c == '.' && pos_ + 1 < texte_.size() && chiffre(texte_[pos_ + 1]));
  }

  std::optional<expression> produit(int profondeur) {
    auto e = signe(profondeur);
    if (!e) return std::nullopt;
    std::vector<expression> facteurs;
    for (;;) {
      blancs();
      const char c = courant();
      bool divise = false;
      if (c == '*' || c == '/') {
        // A '/' inverts just the factor that follows it: 6/2 3 is Times[6, Power[2, -1], 3], hence
        // 9. Factors stay in one flat call, as terms do in expr.
        divise = c == '/';
        ++pos_;
      } else if (!debut_facteur()) {
        break;
      }
      auto f = signe(profondeur);
      if (!f) return std::nullopt;
      if (facteurs.empty()) facteurs.push_back(std::move(*e));
      facteurs.push_back(divise
                             ? expression::appel("Power", {std::move(*f), expression::entier(-1)})
                             : std::move(*f));
    }
    if (facteurs.empty()) return e;
    return expression::appel("Times", std::move(facteurs));
  }

  std::optional<expression> signe(int profondeur) {
    // A run of signs comes back here without passing through expr, so the depth is checked here
    // too.
    if (profondeur >= profondeur_max) {
      echec("expression trop imbriquee");
      return std::nullopt;
    }
    blancs();
    const char c = courant();
    if (c == '-' || c == '+') {
      ++pos_;
      // The sign applies to all that puissance reads: in -2^2 the power is built first, then
      // oppose makes it Times[-1, Power[2, 2]].
      auto e = signe(profondeur + 1);
      if (!e) return std::nullopt;
      return c == '-' ? oppose(std::move(*e)) : std::move(*e);
    }
    return puissance(profondeur);
  }

  std::optional<expression> puissance(int profondeur) {
    auto base = appels(profondeur);
    if (!base) return std::nullopt;
    blancs();
    if (courant() != '^') return base;
    ++pos_;
    // Going back to signe accepts a signed exponent (2^-1) and groups to the right: 2^3^2 is
    // Power[2, Power[3, 2]].
    auto exposant = signe(profondeur + 1);
    if (!exposant) return std::nullopt;
    return expression::appel("Power", {std::move(*base), std::move(*exposant)});
  }

  // -x: a number changes its sign, anything else is Times[-1, x].
  static expression oppose(expression e) {
    // An integer changes sign in its text, whatever its length: "5" becomes "-5" and back. "0" is
    // left alone to keep the single form that operator== needs.
    if (e.type == sorte::reel) {
      e.reel = -e.reel;
      return e;
    }
    if (e.type == sorte::entier) {
      if (e.texte == "0") return e;
      if (e.texte[0] == '-')
        e.texte.erase(0, 1);
      else
        e.texte.insert(e.texte.begin(), '-');
      return e;
    }
    return expression::appel("Times", {expression::entier(-1), std::move(e)});
  }

  // The loop reads calls in a row: f[a][b] has f[a] as the head of the second call.
  std::optional<expression> appels(int profondeur) {
    auto e = atome(profondeur);
    if (!e) return std::nullopt;
    for (;;) {
      blancs();
      if (courant() != '[') return e;
      ++pos_;
      // The second '[' must touch the first: no blank is skipped between them.
      if (courant() == '[') {
        // x[[i, j]]: Part[x, i, j].
        ++pos_;
        auto indices = parties(profondeur + 1);
        if (!indices) return std::nullopt;
        indices->insert(indices->begin(), std::move(*e));
        e = expression::appel("Part", std::move(*indices));
        // Each call wraps the one before without any recursion, so the level is raised by hand to
        // hold a long chain f[1][1]... to the same limit.
        if (++profondeur >= profondeur_max) {
          echec("expression trop imbriquee");
          return std::nullopt;
        }
        continue;
      }
      auto args = suite(']', profondeur + 1);
      if (!args) return std::nullopt;
      e = expression::appel(std::move(*e), std::move(*args));
      if (++profondeur >= profondeur_max) {
        echec("expression trop imbriquee");
        return std::nullopt;
      }
    }
  }

  bool deux_points_virgules() const {
    return courant() == ';' && pos_ + 1 < texte_.size() && texte_[pos_ + 1] == ';';
  }

  // The indices of x[[...]] up to "]]", each an expression or a span
  // i ;; j ;; k (Span[i, j, k]; a missing i is 1, a missing j All).
  std::optional<std::vector<expression>> parties(int profondeur) {
    std::vector<expression> indices;
    for (;;) {
      blancs();
      std::optional<expression> debut;
      // An index that begins with ";;" has no start and takes 1: x[[;;3]] is Part[x, Span[1, 3]].
      if (!deux_points_virgules()) {
        debut = expr(profondeur);
        if (!debut) return std::nullopt;
        blancs();
      }
      if (deux_points_virgules()) {
        pos_ += 2;
        std::vector<expression> bornes;
        bornes.push_back(debut ? std::move(*debut) : expression::entier(1));
        blancs();
        // Nothing stands between ";;" and what follows, so the end is All: x[[2;;]] gives Span[2,
        // All] and x[[;;;;2]] gives Span[1, All, 2].
        if (courant() == ',' || courant() == ']' || deux_points_virgules()) {
          bornes.push_back(expression::symbole("All"));
        } else {
          auto fin = expr(profondeur);
          if (!fin) return std::nullopt;
          bornes.push_back(std::move(*fin));
        }
        blancs();
        if (deux_points_virgules()) {
          pos_ += 2;
          auto pas = expr(profondeur);
          if (!pas) return std::nullopt;
          bornes.push_back(std::move(*pas));
          blancs();
        }
        debut = expression::appel("Span", std::move(bornes));
      }
      indices.push_back(std::move(*debut));
      if (courant() == ',') {
        ++pos_;
        continue;
      }
      // The two brackets must touch. In x[[f[1]]] the call to f has already consumed its own
      // bracket, so the two that remain close the part.
      if (courant() == ']' && pos_ + 1 < texte_.size() && texte_[pos_ + 1] == ']') {
        pos_ += 2;
        return indices;
      }
      echec(fini() ? std::string("\"]]\" attendu") : std::string("',' ou \"]]\" attendu"));
      return std::nullopt;
    }
  }

  // Arguments up to the closing character, which is consumed.
  std::optional<std::vector<expression>> suite(char fermante, int profondeur) {
    std::vector<expression> elements;
    blancs();
    if (fini()) {
      echec(std::string("'") + fermante + "' attendu");
      return std::nullopt;
    }
    // f[] and {} are accepted here. After a comma, though, an expression is required, so {1, } is
    // refused by atome.
    if (courant() == fermante) {
      ++pos_;
      return elements;
    }
    for (;;) {
      auto e = expr(profondeur);
      if (!e) return std::nullopt;
      elements.push_back(std::move(*e));
      blancs();
      if (courant() == ',') {
        ++pos_;
        continue;
      }
      if (courant() == fermante) {
        ++pos_;
        return elements;
      }
      echec(fini()                          ? std::string("'") + fermante + "' attendu"
            : operateur_non_pris(courant()) ? inattendu()
                                            : std::string("',' ou '") + fermante + "' attendu");
      return std::nullopt;
    }
  }

  std::optional<expression> atome(int profondeur) {
    blancs();
    char c = courant();
    // Tested apart from the character, so that the end of the text gets its own message.
    if (fini()) {
      echec("expression attendue");
      return std::nullopt;
    }
    // Each element read costs a node until its list is packed: a line
    // holds no more than the evaluation would take.
    if (++noeuds_ > noeuds_max) {
      echec("expression trop grande (plus de " + std::to_string(noeuds_max) + " elements)");
      return std::nullopt;
    }
    if (c == '"') return chaine();
    if (c == '{') {
      ++pos_;
      auto elements = suite('}', profondeur + 1);
      if (!elements) return std::nullopt;
      // Inner lists are finished, and packed, before the outer one, so {{1, 2}, {3, 4}} ends as a
      // single array of two dimensions.
      return expression::liste(std::move(*elements));
    }
    if (c == '(') {
      ++pos_;
      // Parentheses leave no node of their own, but the group stays whole: (a + b) + c is
      // Plus[Plus[a, b], c].
      auto e = expr(profondeur + 1);
      if (!e) return std::nullopt;
      blancs();
      if (courant() != ')') {
        echec("')' attendu");
        return std::nullopt;
      }
      ++pos_;
      return e;
    }
    if (chiffre(c) || (c == '.' && pos_ + 1 < texte_.size() && chiffre(texte_[pos_ + 1])))
      return nombre(false);
    if (debut_symbole(c)) return symbole();
    echec(std::string("caractere inattendu '") + c + "'");
    return std::nullopt;
  }

  std::optional<expression> symbole() {
    size_t debut = pos_;
    for (;;) {
      while (!fini() && suite_symbole(texte_[pos_])) ++pos_;
      // A context mark joins two names: System`Null.
      if (courant() == '`' && pos_ + 1 < texte_.size() && debut_symbole(texte_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      break;
    }
    // A pattern such as x_ is named in the message instead of being reported as an odd character
    // after x.
    if (courant() == '_') {
      echec("les motifs ne sont pas pris en charge");
      return std::nullopt;
    }
    return expression::symbole(std::string(texte_.substr(debut, pos_ - debut)));
  }

  // Reads digits with an optional point and exponent. The point alone decides the type: 5 is an
  // Integer, 5. and .5 are Reals.
  std::optional<expression> nombre(bool negatif) {
    size_t debut = pos_;
    while (chiffre(courant())) ++pos_;
    std::string_view entiere = texte_.substr(debut, pos_ - debut);
    bool point = false;
    std::string_view fraction;
    if (courant() == '.') {
      point = true;
      size_t d = ++pos_;
      while (chiffre(courant())) ++pos_;
      fraction = texte_.substr(d, pos_ - d);
    }
    // "^^" is caught here because puissance would take its first '^' for a power.
    if (courant() == '`' ||
        (courant() == '^' && pos_ + 1 < texte_.size() && texte_[pos_ + 1] == '^')) {
      echec("precision et bases ne sont pas prises en charge");
      return std::nullopt;
    }
    // Scientific notation: mantissa*^exponent.
    std::string exposant;
    // "*^" must be recognised before produit sees the '*' and takes it for a multiplication.
    if (courant() == '*' && pos_ + 1 < texte_.size() && texte_[pos_ + 1] == '^') {
      pos_ += 2;
      if (courant() == '-' || courant() == '+') exposant += texte_[pos_++];
      size_t d = pos_;
      while (chiffre(courant())) ++pos_;
      if (pos_ == d) {
        echec("exposant attendu apres \"*^\"");
        return std::nullopt;
      }
      exposant.append(texte_.substr(d, pos_ - d));
    }
    // 2Pi multiplies as 2 Pi does, but 1e-6 is no number for the host (it
    // writes 1*^-6): refused rather than read as 1 times a symbol e.
    if ((courant() == 'e' || courant() == 'E') && pos_ + 1 < texte_.size() &&
        (chiffre(texte_[pos_ + 1]) || texte_[pos_ + 1] == '-' || texte_[pos_ + 1] == '+')) {
      echec("nombre mal forme : l'exposant s'ecrit *^ (1.*^-6, pas 1e-6)");
      return std::nullopt;
    }
    // A second point cannot begin another factor: 1.2.3 would otherwise read as 1.2 times .3.
    if (chiffre(courant()) || courant() == '.') {
      echec("nombre mal forme");
      return std::nullopt;
    }
    if (!point) {
      std::string chiffres(entiere);
      if (!exposant.empty()) {
        if (exposant[0] == '-') {
          echec("un entier avec un exposant negatif est un rationnel, non pris en charge");
          return std::nullopt;
        }
        int64_t n = 0;
        auto [fin, err] = std::from_chars(exposant.data() + (exposant[0] == '+' ? 1 : 0),
                                          exposant.data() + exposant.size(), n);
        (void)fin;
        // The exponent of an integer becomes that many zeros in its text, so it is limited. An
        // exponent too long for int64_t fails in from_chars and gets the same message.
        if (err != std::errc() || n > 4096) {
          echec("exposant trop grand");
          return std::nullopt;
        }
        // 12*^3 becomes "12000"; zero takes no zeros after it.
        if (normaliser_entier(chiffres, false) != "0") chiffres.append(static_cast<size_t>(n), '0');
      }
      return expression::entier_texte(normaliser_entier(chiffres, negatif));
    }
    // The number is laid out again as from_chars expects it: .5*^-3 becomes "0.5e-3", and 5.
    // becomes "5".
    std::string t;
    if (negatif) t += '-';
    t.append(entiere.empty() ? std::string_view("0") : entiere);
    if (!fraction.empty()) {
      t += '.';
      t.append(fraction);
    }
    if (!exposant.empty()) {
      t += 'e';
      t += exposant;
    }
    double v = 0.0;
    auto [fin, err] = std::from_chars(t.data(), t.data() + t.size(), v);
    // A value beyond the range of a double, such as 1.*^400, is refused rather than turned into an
    // infinity.
    if (err != std::errc() || fin != t.data() + t.size() || !std::isfinite(v)) {
      echec("nombre reel hors des limites d'un reel machine");
      return std::nullopt;
    }
    return expression::nombre_reel(v);
  }

  std::optional<expression> chaine() {
    // Decodes the escapes that ecrire_chaine writes, and a few more. Other characters, line ends
    // included, are kept as they are.
    ++pos_;  // opening quote
    std::string s;
    for (;;) {
      if (fini()) {
        echec("chaine non terminee");
        return std::nullopt;
      }
      char c = texte_[pos_++];
      if (c == '"') return expression::chaine(std::move(s));
      if (c != '\\') {
        s += c;
        continue;
      }
      if (fini()) {
        echec("chaine non terminee");
        return std::nullopt;
      }
      char e = texte_[pos_++];
      switch (e) {
        case '"':
          s += '"';
          break;
        case '\\':
          s += '\\';
          break;
        case 'n':
          s += '\n';
          break;
        case 't':
          s += '\t';
          break;
        case 'r':
          s += '\r';
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        // \.xx, the form replies print control characters in, and \ooo:
        // one byte each, so that every reply reads back as it was.
        case '.': {
          // "\.1b" gives the byte 27.
          int v = chiffres(16, 2);
          if (v < 0) {
            echec("\\. attend deux chiffres hexadecimaux");
            return std::nullopt;
          }
          s += static_cast<char>(v);
          break;
        }
        case '0':
        case '1':
        case '2':
        case '3': {
          // The digit that led here is part of the number, so it is put back for chiffres to read
          // all three: "\101" is 'A'. Starting with 0 to 3 keeps the value at 255 or less.
          --pos_;
          int v = chiffres(8, 3);
          if (v < 0) {
            echec("\\ooo attend trois chiffres octaux");
            return std::nullopt;
          }
          s += static_cast<char>(v);
          break;
        }
        default:
          // Steps back so that the column in the message is that of the unknown letter.
          --pos_;
          echec(std::string("sequence d'echappement inconnue \"\\") + e + "\"");
          return std::nullopt;
      }
    }
  }

  // n digits in base 8 or 16 at pos_, their value (below 256 here), or -1.
  int chiffres(int base, int n) {
    // On a wrong digit pos_ stays on it, so the caller's message gives its column.
    int v = 0;
    for (int k = 0; k < n; ++k) {
      if (fini()) return -1;
      const char c = texte_[pos_];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return -1;
      if (d >= base) return -1;
      v = v * base + d;
      ++pos_;
    }
    return v;
  }

  static constexpr size_t noeuds_max = 2000000;
  std::string_view texte_;
  size_t pos_ = 0;
  // Atoms begun since the start of the text, lists and parentheses included. It never goes down,
  // so the limit holds for the whole line and not for each list.
  size_t noeuds_ = 0;
  // Empty as long as reading succeeds. ligne() and seule() judge by it, so a method that returns
  // none must have called echec.
  std::string erreur_;
};

}  // namespace

// Each call has its own analyseur, so no position or error passes from one line to the next.
ligne_lue lire_ligne(std::string_view ligne) { return analyseur(ligne).ligne(); }

std::optional<expression> lire_expression(std::string_view texte, std::string* erreur) {
  return analyseur(texte).seule(erreur);
}

// ---- printing ----

char* ecrire_reel(char* p, double valeur) {
  // Writes at p without a final zero and returns the end of the text. The caller provides the
  // room, TAILLE_REEL_MAX in the two overloads below.
  auto copier = [&](std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
  };
  if (std::isnan(valeur)) return copier("Indeterminate");
  if (std::isinf(valeur))
    return copier(valeur > 0 ? "DirectedInfinity[1]" : "DirectedInfinity[-1]");
  // -0. equals 0., so this test must come before the one on the sign.
  if (valeur == 0.0) return copier("0.");  // the host has no negative zero
  if (valeur < 0) {
    *p++ = '-';
    valeur = -valeur;
  }
  // Between 1e-5 and 1e6 the host writes the shortest digits in fixed form:
  // when std::to_chars chose that form too (the usual case for volts and
  // seconds), its text is ours, give or take the point.
  if (valeur >= 1e-5 && valeur < 1e6) {
    char* fin = std::to_chars(p, p + 30, valeur).ptr;
    // to_chars takes the shorter of its two forms: 100000 comes out as "1e+05", which is not the
    // host's form and is laid out again below. 2.5 is ready as it is, and 3 needs its point to
    // stay a Real.
    if (std::memchr(p, 'e', static_cast<size_t>(fin - p)) == nullptr) {
      if (std::memchr(p, '.', static_cast<size_t>(fin - p)) == nullptr) *fin++ = '.';
      return fin;
    }
  }
  // Otherwise the shortest digits as d.ddde±x: the mantissa goes out as it
  // is in the m*^e form, and is laid out digit by digit in the fixed one.
  char sci[32];
  char* fin = std::to_chars(sci, sci + sizeof sci, valeur, std::chars_format::scientific).ptr;
  const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<size_t>(fin - sci)));
  const size_t mantisse = static_cast<size_t>(e - sci);
  int exposant = 0;
  // The sign is at e[1] and the digits follow it: "1.5e-07" gives 7, then -7.
  for (const char* q = e + 2; q < fin; ++q) exposant = exposant * 10 + (*q - '0');
  if (e[1] == '-') exposant = -exposant;
  // Outside the fixed range: 1.5e-7 is written 1.5*^-7.
  if (exposant < -5 || exposant >= 6) {
    std::memcpy(p, sci, mantisse);
    p += mantisse;
    // Without this point 1*^6 would read back as an Integer; 1.*^6 stays a Real.
    if (mantisse == 1) *p++ = '.';
    *p++ = '*';
    *p++ = '^';
    return std::to_chars(p, p + 8, exposant).ptr;
  }
  char chiffres[20];
  int n = 0;
  // The digits without their point. The shortest form of a double has at most 17, which fit.
  for (const char* q = sci; q < e; ++q)
    if (*q != '.') chiffres[n++] = *q;
  if (exposant < 0) {
    *p++ = '0';
    *p++ = '.';
    // An exponent of -5 puts four zeros after the point: 1e-5 is 0.00001.
    for (int k = -exposant - 1; k > 0; --k) *p++ = '0';
    std::memcpy(p, chiffres, static_cast<size_t>(n));
    return p + n;
  }
  // Digits before the point. For 100000 the only digit is "1" and avant is 6, so five zeros fill
  // up before the point: "100000.".
  const int avant = exposant + 1;
  if (n <= avant) {
    std::memcpy(p, chiffres, static_cast<size_t>(n));
    p += n;
    for (int k = avant - n; k > 0; --k) *p++ = '0';
    *p++ = '.';
    return p;
  }
  std::memcpy(p, chiffres, static_cast<size_t>(avant));
  p += avant;
  *p++ = '.';
  std::memcpy(p, chiffres + avant, static_cast<size_t>(n - avant));
  return p + (n - avant);
}

std::string ecrire_reel(double valeur) {
  char tampon[TAILLE_REEL_MAX];
  return std::string(tampon, ecrire_reel(tampon, valeur));
}

void ajouter_reel(std::string& sortie, double valeur) {
  char tampon[TAILLE_REEL_MAX];
  sortie.append(tampon, ecrire_reel(tampon, valeur));
}

std::string ecrire_chaine(std::string_view texte) {
  std::string r = "\"";
  // Read as unsigned, so that UTF-8 bytes above 127 are not negative, do not pass for control
  // characters and go out unchanged.
  for (unsigned char c : texte) {
    switch (c) {
      case '"':
        r += "\\\"";
        break;
      case '\\':
        r += "\\\\";
        break;
      // One reply, one line: control characters never go out raw.
      case '\n':
        r += "\\n";
        break;
      case '\t':
        r += "\\t";
        break;
      case '\r':
        r += "\\r";
        break;
      default:
        // Two hexadecimal digits, high half first: byte 27 gives \.1b, which chaine() turns back
        // into the same byte.
        if (c < 0x20 || c == 0x7f) {
          static const char hex[] = "0123456789abcdef";
          r += "\\.";
          r += hex[c >> 4];
          r += hex[c & 15];
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  r += '"';
  return r;
}

namespace {

void ecrire_entier(int64_t v, std::string& sortie) {
  char t[24];
  sortie.append(t, std::to_chars(t, t + sizeof t, v).ptr);
}

// A packed array level by level, its numbers written as they are read.
// `limite`: the text may stop once it is longer (a quotation's beginning).
void ecrire_tableau(const tableau_nombres& t, size_t niveau, size_t& i, size_t& prochain_exact,
                    std::string& sortie, size_t limite) {
  // `i` is the position in the flat store and `prochain_exact` the next entry of exacts. Both are
  // shared by all levels and only move forward, so integers are told from reals without a search.
  // This holds because exacts is ascending.
  sortie += '{';
  const size_t n = t.dimensions[niveau];
  const bool dernier = niveau + 1 == t.dimensions.size();
  for (size_t k = 0; k < n; ++k) {
    // Stops without closing the brace: the text is already longer than the limit and citer will
    // cut it.
    if (sortie.size() > limite) return;
    if (k > 0) sortie += ", ";
    if (!dernier) {
      ecrire_tableau(t, niveau + 1, i, prochain_exact, sortie, limite);
    } else {
      if (t.g == tableau_nombres::que_entiers) {
        ecrire_entier(t.entiers[i], sortie);
      } else if (prochain_exact < t.exacts.size() && t.exacts[prochain_exact] == i) {
        ecrire_entier(static_cast<int64_t>(t.reels[i]), sortie);
        ++prochain_exact;
      } else {
        ajouter_reel(sortie, t.reels[i]);
      }
      ++i;
    }
  }
  sortie += '}';
}

void ecrire_dans(const expression& e, std::string& sortie, size_t limite) {
  if (e.tableau) {
    size_t i = 0, prochain_exact = 0;
    // Room is reserved for a full printing, but not for a quotation, which may stop after a few
    // numbers.
    if (limite == std::string::npos) sortie.reserve(sortie.size() + e.tableau->taille() * 8);
    ecrire_tableau(*e.tableau, 0, i, prochain_exact, sortie, limite);
    return;
  }
  switch (e.type) {
    case sorte::entier:
    case sorte::symbole:
      // A very long integer or name is cut as well, so that a quotation never copies all of it.
      sortie.append(e.texte, 0, limite);
      return;
    case sorte::reel:
      sortie += ecrire_reel(e.reel);
      return;
    case sorte::chaine:
      sortie += ecrire_chaine(std::string_view(e.texte).substr(0, limite));
      return;
    case sorte::fonction:
      break;
  }
  bool liste = e.est_appel("List");
  if (liste) {
    sortie += '{';
  } else {
    // The head is printed like any expression, so f[1][2] comes out as it was typed.
    ecrire_dans(e.tete(), sortie, limite);
    sortie += '[';
  }
  bool premier = true;
  for (const expression& a : e.arguments()) {
    if (sortie.size() > limite) return;
    if (!premier) sortie += ", ";
    premier = false;
    ecrire_dans(a, sortie, limite);
  }
  sortie += liste ? '}' : ']';
}

}  // namespace

std::string ecrire(const expression& e) {
  std::string s;
  ecrire_dans(e, s, std::string::npos);
  return s;
}

// A list or call stopped early has already gone past `longueur`, so the overload below sees a text
// too long and marks the cut.
std::string citer(const expression& e, size_t longueur) {
  std::string s;
  ecrire_dans(e, s, longueur);
  return citer(s, longueur);
}

std::string citer(std::string_view texte, size_t longueur) {
  if (texte.size() <= longueur) return std::string(texte);
  // Cut on a character's first byte, so that the line stays UTF-8.
  size_t n = longueur > 10 ? longueur - 10 : longueur;
  while (n > 0 && (static_cast<unsigned char>(texte[n]) & 0xC0) == 0x80) --n;
  // Room is left for the mark: with 60, at most 50 bytes of text are kept and four are added.
  return std::string(texte.substr(0, n)) + " ...";
}

namespace {

size_t octets_dans(const expression& e, int reste) {
  // A text of 15 bytes or less is taken to lie inside the string object, which sizeof already
  // counts.
  size_t n = sizeof(expression) + (e.texte.size() > 15 ? e.texte.size() : 0);
  if (e.tableau) return n + e.tableau->octets();
  // Below the allowed depth the parts are no longer counted, which bounds the recursion.
  if (reste <= 0) return n;
  for (const expression& x : e.parties) n += octets_dans(x, reste - 1);
  return n;
}

}  // namespace

size_t octets(const expression& e) { return octets_dans(e, profondeur_max); }

// Gives doubles by rows from a list or a matrix, packed or not; {1, 2, 3} is one row of three
// columns. `erreur` may be null, and it is written only on refusal.
std::optional<vue_matrice> matrice_de(const expression& e, std::string* erreur) {
  auto refus = [&](std::string quoi) -> std::optional<vue_matrice> {
    if (erreur) *erreur = std::move(quoi);
    return std::nullopt;
  };
  auto vue_de = [](std::shared_ptr<const tableau_nombres> t) {
    vue_matrice v;
    v.lignes = t->dimensions.size() == 1 ? 1 : t->dimensions[0];
    v.colonnes = t->dimensions.back();
    // Taken before t is moved into tenue, which leaves t empty. tenue keeps the array alive as
    // long as the view.
    v.valeurs = t->reels;
    v.tenue = std::move(t);
    return v;
  };
  if (e.tableau && e.tableau->dimensions.size() <= 2) {
    // An array that already holds doubles is viewed without copying its values first. One of
    // integers has nothing in reels and is converted, large values being rounded to the nearest
    // double.
    if (e.tableau->g != tableau_nombres::que_entiers) return vue_de(e.tableau);
    auto t = std::make_shared<tableau_nombres>();
    t->dimensions = e.tableau->dimensions;
    t->reels.assign(e.tableau->entiers.begin(), e.tableau->entiers.end());
    return vue_de(std::move(t));
  }
  if (!e.est_appel("List"))
    return refus("pas une liste de nombres ni une matrice : " + citer(e, 60));
  const auto lignes = e.arguments();
  // {} is not an error: it gives an empty view.
  if (lignes.empty()) return vue_matrice{};
  // Only reals and integers of 64 bits count as numbers. An exact value such as Pi is refused, and
  // so is a list, which stops arrays of three levels or more.
  auto nombre = [](const expression& x) -> std::optional<double> {
    if (x.type == sorte::reel) return x.reel;
    if (auto n = x.valeur_entiere()) return static_cast<double>(*n);
    return std::nullopt;
  };
  auto t = std::make_shared<tableau_nombres>();
  // The first element decides between a plain list and a matrix, and the others must follow: {1,
  // {2}} and {{1}, 2} are both refused.
  if (!lignes[0].est_appel("List")) {
    for (const expression& x : lignes) {
      auto v = nombre(x);
      if (!v) return refus("element qui n'est pas un nombre : " + citer(x, 60));
      t->reels.push_back(*v);
    }
    t->dimensions = {lignes.size()};
    return vue_de(std::move(t));
  }
  size_t colonnes = 0;
  for (const expression& l : lignes) {
    if (!l.est_appel("List"))
      return refus("ligne qui n'est pas une liste : " + citer(l, 60));
    // A packed row is read straight from its store, which spares building an expression for each
    // number.
    if (l.tableau && l.tableau->dimensions.size() == 1) {
      for (size_t i = 0; i < l.tableau->taille(); ++i) t->reels.push_back(l.tableau->reel_en(i));
    } else {
      for (const expression& x : l.arguments()) {
        auto v = nombre(x);
        if (!v) return refus("element qui n'est pas un nombre : " + citer(x, 60));
        t->reels.push_back(*v);
      }
    }
    const size_t n = l.tableau ? l.tableau->longueur() : l.arguments().size();
    // The first row is recognised by its address and sets the width; the following rows are held
    // to it.
    if (&l != &lignes[0] && n != colonnes) return refus("lignes de longueurs differentes");
    colonnes = n;
  }
  t->dimensions = {lignes.size(), colonnes};
  // {{}, {}} has two rows and no column: the number of rows is kept, with no values behind it.
  if (colonnes == 0) {
    vue_matrice v;
    v.lignes = lignes.size();
    return v;
  }
  return vue_de(std::move(t));
}

}  // namespace console
