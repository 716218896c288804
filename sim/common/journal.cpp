/*
 * Builds text lines field by field and appends them to a file. The field methods put a blank
 * before what they add and return the object, so chained calls give the output order. The finished
 * text goes to the journal, which drops it when no file is open.
 */
#include "journal.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace simulation {

std::string format_reel(double v) {
  char tampon[64];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  // to_chars writes no terminating null, so r.ptr is the only mark of the end.
  return std::string(tampon, r.ptr);
}

ligne_journal::ligne_journal(std::string_view entree) : texte_(entree) {}

ligne_journal& ligne_journal::entier(long long v) {
  char tampon[24];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  texte_ += ' ';
  texte_.append(tampon, r.ptr);
  return *this;
}

ligne_journal& ligne_journal::reel(double v) {
  texte_ += ' ';
  texte_ += format_reel(v);
  return *this;
}

ligne_journal& ligne_journal::octets(const unsigned char* p, std::size_t n) {
  // Added even when n is 0, so an empty list still leaves its separator in the line.
  texte_ += ' ';
  for (std::size_t i = 0; i < n; ++i) {
    if (i) texte_ += ',';
    char tampon[4];
    const auto r = std::to_chars(tampon, tampon + sizeof tampon, static_cast<unsigned>(p[i]));
    texte_.append(tampon, r.ptr);
  }
  return *this;
}

ligne_journal& ligne_journal::mots(const unsigned short* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) entier(p[i]);
  return *this;
}

ligne_journal& ligne_journal::entiers(const short* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) entier(p[i]);
  return *this;
}

ligne_journal& ligne_journal::resultat(long long v) {
  texte_ += " ->";
  return entier(v);
}

journal::journal(const std::string& chemin, std::FILE* erreurs) {
  if (chemin.empty()) return;
  // Binary: on Windows a text stream would end every line with "\r\n".
  fichier_ = std::fopen(chemin.c_str(), "ab");
  if (!fichier_ && erreurs)
    std::fprintf(erreurs, "simulation : journal '%s' impossible a ouvrir (%s), journal coupe\n",
                 chemin.c_str(), std::strerror(errno));
}

journal::~journal() {
  if (fichier_) std::fclose(fichier_);
}

void journal::ecrire(const ligne_journal& ligne) { ecrire(std::string_view(ligne.texte())); }

void journal::ecrire(std::string_view ligne) {
  if (!fichier_) return;
  // The lock covers text, newline and flush together, so lines from two threads cannot mix.
  // fichier_ is set only during construction, so it can be tested before locking.
  std::lock_guard<std::mutex> garde(verrou_);
  std::fwrite(ligne.data(), 1, ligne.size(), fichier_);
  std::fputc('\n', fichier_);
  std::fflush(fichier_);
}

}  // namespace simulation
