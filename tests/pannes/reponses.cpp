/*
 * Parses one printed reply by recursive descent into a tree of valeur, then sorts that tree into
 * the kinds a test accepts. lire_reponse runs a lecteur over the whole line; une reads one value
 * and calls suite for the contents of braces or brackets, which calls une again for each element.
 * A failure at any depth comes back as nullopt and discards the whole reply. The predicates and
 * converters below work on the finished tree alone.
 */
#include "reponses.h"

#include <cctype>
#include <cstdlib>

namespace pannes_essai {

namespace {

class lecteur {
 public:
  explicit lecteur(const std::string& s) : s_(s) {}

  std::optional<valeur> tout() {
    auto v = une();
    blancs();
    // Text left after the first value refuses the reply: "1 2" gives nothing, not 1.
    if (!v || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void blancs() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  bool prendre(char c) {
    blancs();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  // Elements up to `fin`, separated by commas.
  bool suite(char fin, std::vector<valeur>& elements) {
    // Handles the empty list; a trailing comma as in "{1,}" still fails, because une finds no
    // value at the brace.
    if (prendre(fin)) return true;
    do {
      auto e = une();
      if (!e) return false;
      elements.push_back(std::move(*e));
    } while (prendre(','));
    return prendre(fin);
  }

  std::optional<valeur> une() {
    blancs();
    if (i_ >= s_.size()) return std::nullopt;
    valeur v;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.g = valeur::liste;
      if (!suite('}', v.elements)) return std::nullopt;
      return v;
    }
    if (c == '"') {
      ++i_;
      v.g = valeur::texte;
      while (i_ < s_.size() && s_[i_] != '"') {
        if (s_[i_] == '\\') {
          if (++i_ >= s_.size()) return std::nullopt;
          // A control character (\n, \.xx) is no part of a clear text: kept
          // as the escape itself so that the text shows it.
          if (s_[i_] != '"' && s_[i_] != '\\') v.chaine += '\\';
        }
        v.chaine += s_[i_++];
      }
      if (!prendre('"')) return std::nullopt;
      return v;
    }
    if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
      size_t debut = i_;
      if (c == '-') ++i_;
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
        ++i_;
      std::string nombre = s_.substr(debut, i_ - debut);
      // Decided before the exponent is read, so "2*^3" is an entier worth 2000 and "1." a reel.
      bool reel = nombre.find('.') != std::string::npos;
      if (s_.compare(i_, 2, "*^") == 0) {
        i_ += 2;
        size_t e = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        // strtod knows e, not *^: "1.5*^-3" becomes "1.5e-3".
        nombre += "e" + s_.substr(e, i_ - e);
      }
      char* fin = nullptr;
      v.nombre = std::strtod(nombre.c_str(), &fin);
      // Refuses whatever strtod does not consume entirely, such as "-", "1.2.3" or an exponent
      // without digits.
      if (fin == nombre.c_str() || *fin != '\0') return std::nullopt;
      v.g = reel ? valeur::reel : valeur::entier;
      return v;
    }
    if (c == '$' || std::isalpha(static_cast<unsigned char>(c))) {
      size_t debut = i_;
      while (i_ < s_.size() && (s_[i_] == '$' || std::isalnum(static_cast<unsigned char>(s_[i_]))))
        ++i_;
      v.chaine = s_.substr(debut, i_ - debut);
      v.g = valeur::symbole;
      // The bracket must touch the name; after a blank it stays unread and tout refuses the reply.
      if (i_ < s_.size() && s_[i_] == '[') {
        ++i_;
        v.g = valeur::appel;
        if (!suite(']', v.elements)) return std::nullopt;
      }
      return v;
    }
    return std::nullopt;
  }

  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<valeur> lire_reponse(const std::string& ligne) { return lecteur(ligne).tout(); }

bool est_nombre(const valeur& v) { return v.g == valeur::entier || v.g == valeur::reel; }

bool est_texte_clair(const valeur& v) {
  if (v.g != valeur::texte || v.chaine.rfind("Erreur", 0) != 0) return false;
  // Unsigned, so that bytes above 0x7f compare as large values, not negative ones.
  for (unsigned char c : v.chaine)
    if (c < 0x20 || c > 0x7e || c == '\\') return false;
  return true;
}

bool est_echec(const valeur& v) { return v.g == valeur::symbole && v.chaine == "$Failed"; }

std::optional<std::vector<double>> en_liste(const valeur& v) {
  if (v.g != valeur::liste) return std::nullopt;
  std::vector<double> l;
  for (const auto& e : v.elements) {
    if (!est_nombre(e)) return std::nullopt;
    l.push_back(e.nombre);
  }
  return l;
}

std::optional<matrice> en_matrice(const valeur& v) {
  if (v.g != valeur::liste) return std::nullopt;
  matrice m;
  for (const auto& e : v.elements) {
    auto ligne = en_liste(e);
    // Rows are compared with the first one. "{}" gives a matrix without rows, so callers must
    // check for that before using front().
    if (!ligne || (!m.empty() && ligne->size() != m.front().size())) return std::nullopt;
    m.push_back(std::move(*ligne));
  }
  return m;
}

}  // namespace pannes_essai
