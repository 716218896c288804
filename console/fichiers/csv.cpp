/*
 * Builds the whole table as one string in memory, then hands it to fichier_neuf, which puts it in
 * place of the target only once it is completely written. Titles pass through the quoting of
 * cellule; numbers are written bare, so a decimal comma needs a separator other than ','.
 */
#include "csv.h"

#include <algorithm>
#include <charconv>

#include "ecriture.h"

namespace console {
namespace {

// A CSV cell: quoted when it holds the separator, a quote or a line end.
std::string cellule(const std::string& s, char separateur) {
  if (s.find_first_of(std::string("\"\r\n") + separateur) == std::string::npos) return s;
  std::string r = "\"";
  for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

}  // namespace

void ajouter_reel_csv(std::string& s, double x) {
  char t[64];
  auto [fin, err] = std::to_chars(t, t + sizeof t, x);
  if (err != std::errc())
    s += "nan";
  else
    s.append(t, fin);
}

std::string reel_csv(double x) {
  std::string s;
  ajouter_reel_csv(s, x);
  return s;
}

std::string texte_csv(const vue_tableau& t, const format_csv& format) {
  std::string s;
  const size_t lignes = t.lignes();
  // Most values of an acquisition print in at most 24 characters.
  s.reserve(64 * t.titres.size() + lignes * (t.colonnes.size() * 24 + 1));
  for (size_t i = 0; i < t.titres.size(); ++i) {
    if (i) s += format.separateur;
    s += cellule(t.titres[i], format.separateur);
  }
  s += '\n';
  for (size_t r = 0; r < lignes; ++r) {
    for (size_t i = 0; i < t.colonnes.size(); ++i) {
      if (i) s += format.separateur;
      // A column that ends before row r leaves its cell empty but keeps its separator, so the
      // columns after it stay aligned.
      if (r >= t.colonnes[i].size()) continue;
      const size_t debut = s.size();
      ajouter_reel_csv(s, t.colonnes[i][r]);
      // Starts at debut so that only the number just added changes: with csv_francais 2.5 becomes
      // 2,5.
      if (format.virgule_decimale) std::replace(s.begin() + debut, s.end(), '.', ',');
    }
    s += '\n';
  }
  return s;
}

bool ecrire_csv(const std::string& fichier, const vue_tableau& t, std::string* erreur,
                const format_csv& format) {
  fichier_neuf f;
  if (!f.ouvrir(fichier, erreur)) return false;
  // The result of the write is not tested here because placer fails with its reason.
  f.ecrire(texte_csv(t, format));
  return f.placer(erreur);
}

}  // namespace console
