// A long text written to a console window in pieces, each write checked:
// a window takes a limited buffer per call (older Windows refused a long
// line whole, with ERROR_NOT_ENOUGH_MEMORY, and wrote nothing). Apart from
// WriteConsoleW so that its logic is tested without a console.
#ifndef CONSOLE_MORCEAUX_H
#define CONSOLE_MORCEAUX_H

#include <algorithm>
#include <cstddef>

namespace console::systeme {

// Writes `taille` UTF-16 units of `texte` through `ecrire(debut, n,
// &ecrits)`, which answers whether the call succeeded and how many units it
// took. The text goes on from what was taken, however few; a refusal, or a
// success that took nothing, halves the piece, down to 256 units, after
// which the rest is dropped (a console that takes nothing would otherwise
// hold the program). Never cuts between the halves of a surrogate pair.
// Answers the units written.
template <class C, class Ecrire>
std::size_t ecrire_en_morceaux(const C* texte, std::size_t taille, Ecrire&& ecrire) {
  std::size_t morceau = 8192;
  std::size_t fait = 0;
  while (fait < taille) {
    std::size_t n = std::min(morceau, taille - fait);
    if (n < taille - fait && n > 1 && texte[fait + n - 1] >= 0xD800 && texte[fait + n - 1] <= 0xDBFF)
      --n;
    std::size_t ecrits = 0;
    if (!ecrire(texte + fait, n, &ecrits) || ecrits == 0) {
      if (morceau <= 256) break;
      morceau /= 2;
      continue;
    }
    fait += std::min(ecrits, n);
  }
  return fait;
}

}  // namespace console::systeme

#endif
