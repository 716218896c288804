// The journal of a simulated unit: one line per entry-point call, in call
// order, appended and flushed before the call returns.
//
//   if (j.actif()) j.ecrire(ligne_journal("LireRegistre").entier(36).resultat(1));
//   -> "LireRegistre 36 -> 1"
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace simulation {

// Shortest decimal form that reads back to the same double, as std::to_chars
// writes it: 0.5, 10, 7.5, -1.2, 1e-06.
std::string format_reel(double v);

// One line, fields separated by one blank.
class ligne_journal {
 public:
  explicit ligne_journal(std::string_view entree);

  ligne_journal& entier(long long v);
  ligne_journal& reel(double v);
  // A byte list (a channel list): bytes joined by commas, "0,1,255"; an empty list is "".
  ligne_journal& octets(const unsigned char* p, std::size_t n);
  // Each value as its own field ("0 2047 4095"); for word and table contents.
  ligne_journal& mots(const unsigned short* p, std::size_t n);
  ligne_journal& entiers(const short* p, std::size_t n);
  // The result: " -> v". Last field of the line.
  ligne_journal& resultat(long long v);

  const std::string& texte() const { return texte_; }

 private:
  std::string texte_;
};

class journal {
 public:
  journal() = default;
  // Opens `chemin` for appending (empty: no journal). A file that cannot be
  // opened writes one line on `erreurs` and leaves the journal off.
  explicit journal(const std::string& chemin, std::FILE* erreurs = stderr);
  ~journal();
  journal(const journal&) = delete;
  journal& operator=(const journal&) = delete;

  bool actif() const { return fichier_ != nullptr; }
  // Appends the line and a newline, then flushes. Safe from several threads.
  void ecrire(const ligne_journal& ligne);
  void ecrire(std::string_view ligne);

 private:
  std::mutex verrou_;
  std::FILE* fichier_ = nullptr;
};

}  // namespace simulation
