// A long text to a console window, in pieces: whatever the window takes of
// each piece (all of it, part of it, nothing, or a refusal of big pieces),
// what it was given is the text in order, with no piece cut inside a
// surrogate pair, and a window that never takes anything does not hold the
// writer.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "morceaux.h"

namespace {

// A console window: `prend(n)` the units it takes of an n-unit piece.
struct fenetre {
  std::function<std::size_t(std::size_t)> prend;
  bool refuse_zero = false;  // a piece it takes nothing of is a failed call
  std::u16string recu;
  std::size_t appels = 0;
  bool paire_coupee = false;

  bool operator()(const char16_t* debut, std::size_t n, std::size_t* ecrits) {
    ++appels;
    if (debut[n - 1] >= 0xD800 && debut[n - 1] <= 0xDBFF) paire_coupee = true;
    const std::size_t pris = prend(n);
    if (pris == 0 && refuse_zero) return false;
    recu.append(debut, pris);
    *ecrits = pris;
    return true;
  }
};

// 20000 units, a surrogate pair astride every boundary of 256 units.
std::u16string long_texte() {
  std::u16string t;
  while (t.size() < 20000) {
    if (t.size() % 256 == 255) t += u"\U0001F600";
    else t += static_cast<char16_t>(u'a' + t.size() % 26);
  }
  return t;
}

struct cas {
  const char* nom;
  std::function<std::size_t(std::size_t)> prend;
  bool refuse_zero;
  bool tout_ecrit;
};

TEST(Morceaux, CeQueLaFenetrePrendDeChaqueMorceau) {
  const cas table[] = {
      {"tout", [](std::size_t n) { return n; }, false, true},
      {"une partie de chaque morceau", [](std::size_t n) { return n > 100 ? std::size_t{100} : n; },
       false, true},
      {"un seul caractere a la fois", [](std::size_t) { return std::size_t{1}; }, false, true},
      {"refuse les morceaux de plus de 1000",
       [](std::size_t n) { return n > 1000 ? 0 : n; }, true, true},
      {"reussit sans rien prendre des morceaux de plus de 1000", [](std::size_t n) { return n > 1000 ? 0 : n; }, false, true},
      // The last try is a piece of 256 units: a window that takes that much
      // gets everything, one that takes less is given up on.
      {"refuse les morceaux de plus de 256",
       [](std::size_t n) { return n > 256 ? 0 : n; }, true, true},
      {"refuse les morceaux de 256 et plus",
       [](std::size_t n) { return n >= 256 ? 0 : n; }, true, false},
      {"refuse tout", [](std::size_t) { return std::size_t{0}; }, true, false},
      {"reussit sans rien prendre", [](std::size_t) { return std::size_t{0}; }, false, false},
  };
  const std::u16string texte = long_texte();
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    fenetre f;
    f.prend = c.prend;
    f.refuse_zero = c.refuse_zero;
    const std::size_t ecrit = console::systeme::ecrire_en_morceaux(texte.data(), texte.size(), f);
    EXPECT_EQ(ecrit, f.recu.size());
    EXPECT_EQ(f.recu, texte.substr(0, f.recu.size())) << "out of order or lost";
    EXPECT_EQ(f.recu.size() == texte.size(), c.tout_ecrit);
    if (!c.tout_ecrit) {
      EXPECT_LE(f.appels, 8u) << "a window that takes nothing held the writer";
    }
    EXPECT_FALSE(f.paire_coupee);
  }
}

}  // namespace
