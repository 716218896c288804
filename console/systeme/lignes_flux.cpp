/*
 * Reads a stream line by line and gives each line as UTF-8, whether the stream holds UTF-8 or
 * UTF-16 announced by a byte order mark. The first call to ligne settles the encoding; bytes then
 * come through octet, or code points through point_utf16 and ajouter_utf8. Bytes read ahead and a
 * UTF-16 unit held over stay in the object between calls, so one object must do all the reading of
 * its stream.
 */
#include "lignes_flux.h"

namespace console::systeme {

namespace {

void ajouter_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then two groups of 6.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t remplacement = 0xFFFD;

}  // namespace

int lignes_flux::octet() {
  if (rendu_ < nb_rendus_) return rendus_[rendu_++];
  return std::getc(flux_);
}

// Only the first bytes tell: a mark is read off, anything else is given
// back to the line.
void lignes_flux::reconnaitre() {
  // Set before any read, so every early return, an empty stream's included, leaves the encoding
  // settled and this runs once.
  codage_ = codage::utf8;
  int c = std::getc(flux_);
  if (c == EOF) return;
  rendus_[nb_rendus_++] = static_cast<unsigned char>(c);
  if (c != 0xEF && c != 0xFF && c != 0xFE) return;
  int d = std::getc(flux_);
  if (d == EOF) return;
  rendus_[nb_rendus_++] = static_cast<unsigned char>(d);
  if (c == 0xFF && d == 0xFE) {
    codage_ = codage::utf16le;
    nb_rendus_ = 0;
    return;
  }
  if (c == 0xFE && d == 0xFF) {
    codage_ = codage::utf16be;
    nb_rendus_ = 0;
    return;
  }
  // EF BB 41 is no mark: all three bytes stay in rendus_ and octet serves them before the stream.
  if (c != 0xEF || d != 0xBB) return;
  int e = std::getc(flux_);
  if (e == EOF) return;
  rendus_[nb_rendus_++] = static_cast<unsigned char>(e);
  if (e == 0xBF) nb_rendus_ = 0;
}

std::optional<char32_t> lignes_flux::point_utf16() {
  auto unite = [&]() -> std::optional<char32_t> {
    if (en_attente_) {
      const char32_t u = *en_attente_;
      en_attente_.reset();
      return u;
    }
    const int a = std::getc(flux_);
    if (a == EOF) return std::nullopt;
    const int b = std::getc(flux_);
    // An odd last byte: a unit cut short.
    if (b == EOF) return remplacement;
    return codage_ == codage::utf16le ? static_cast<char32_t>(a | (b << 8))
                                      : static_cast<char32_t>((a << 8) | b);
  };
  auto u = unite();
  if (!u) return std::nullopt;
  if (*u >= 0xDC00 && *u <= 0xDFFF) return remplacement;
  if (*u < 0xD800 || *u > 0xDBFF) return *u;
  // A high surrogate wants a low one next; another unit starts the next
  // point (a line end after a lone surrogate stays a line end).
  auto v = unite();
  if (!v) return remplacement;
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (*v >= 0xDC00 && *v <= 0xDFFF) return 0x10000 + ((*u - 0xD800) << 10) + (*v - 0xDC00);
  en_attente_ = *v;
  return remplacement;
}

std::optional<std::string> lignes_flux::ligne(bool* trop_longue) {
  if (codage_ == codage::inconnu) reconnaitre();
  std::string l;
  *trop_longue = false;
  bool lu = false;
  if (codage_ == codage::utf8) {
    int c;
    while ((c = octet()) != EOF) {
      lu = true;
      if (c == '\n') break;
      // Past the limit the rest is read and dropped, so the next call starts on the next line.
      if (l.size() < longueur_max_)
        l += static_cast<char>(c);
      else
        *trop_longue = true;
    }
  } else {
    while (auto c = point_utf16()) {
      lu = true;
      if (*c == '\n') break;
      // The limit counts UTF-8 bytes and is tested before a whole point is added, so a line may
      // exceed it by up to 3 bytes but never ends in a cut sequence.
      if (l.size() < longueur_max_)
        ajouter_utf8(l, *c);
      else
        *trop_longue = true;
    }
  }
  // `lu` tells an empty line, returned as "", from the end of the stream; a last line without a
  // line end is still returned.
  if (!lu) return std::nullopt;
  if (!l.empty() && l.back() == '\r') l.pop_back();
  return l;
}

}  // namespace console::systeme
