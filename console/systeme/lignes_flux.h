// The lines of a session file or a pipe, as a text whatever the editor that
// wrote it: UTF-8 with or without a byte order mark (Notepad may write one),
// UTF-16 with its mark (Notepad's "Unicode"), LF or CRLF line ends. Each
// line comes back in UTF-8 without its end.
#ifndef CONSOLE_LIGNES_FLUX_H
#define CONSOLE_LIGNES_FLUX_H

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace console::systeme {

class lignes_flux {
 public:
  // `longueur_max`: the bytes of one line kept; a longer line is read to
  // its end and comes back cut, with *trop_longue set.
  lignes_flux(std::FILE* flux, size_t longueur_max) : flux_(flux), longueur_max_(longueur_max) {}

  // The next line; none at the end of the input.
  std::optional<std::string> ligne(bool* trop_longue);

 private:
  enum class codage { inconnu, utf8, utf16le, utf16be };
  void reconnaitre();
  // The next code point (U+FFFD for a lone surrogate); none at the end.
  std::optional<char32_t> point_utf16();
  int octet();

  std::FILE* flux_;
  size_t longueur_max_;
  codage codage_ = codage::inconnu;
  // Bytes read to recognise the mark and given back first.
  unsigned char rendus_[3] = {};
  int nb_rendus_ = 0, rendu_ = 0;
  // A UTF-16 unit read after a high surrogate that was not its pair.
  std::optional<char32_t> en_attente_;
};

}  // namespace console::systeme

#endif
