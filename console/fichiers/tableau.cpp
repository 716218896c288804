/*
 * Turns rows of values into titled columns, either as views that borrow the values or as tables
 * that own them. vue_acquisition and vue_garde do the work on spans; tableau_acquisition and
 * tableau_garde call them and copy the outcome. The titles are more than headings: courbes in
 * trace.cpp tells times from volts by them.
 */
#include "tableau.h"

#include <algorithm>
#include <utility>

namespace console {
namespace {

// True for no row or one row, so the caller must test for emptiness itself. Rows of different
// lengths differ, and so do rows holding a NaN, which never equals itself.
bool memes_lignes(const std::vector<std::span<const double>>& m) {
  for (size_t i = 1; i < m.size(); ++i)
    if (!std::ranges::equal(m[i], m[0])) return false;
  return true;
}

std::string titre_voie(const std::vector<voie_acquise>& voies, size_t i) {
  return i < voies.size() ? voies[i].titre() : "ligne " + std::to_string(i + 1);
}

std::string nom_voie(const std::vector<voie_acquise>& voies, size_t i) {
  return i < voies.size() ? voies[i].nom() : "ligne " + std::to_string(i + 1);
}

// courbes recognises a time column by the leading "temps" and strips a final " (V)" from the
// legend; changing either wording here breaks the pictures.
std::string titre_temps(const std::vector<voie_acquise>& voies, size_t i) {
  return "temps " + nom_voie(voies, i) + " (s)";
}
std::string titre_tension(const std::vector<voie_acquise>& voies, size_t i) {
  return titre_voie(voies, i) + " (V)";
}

// A view's columns copied into a table of its own.
tableau copie(const vue_tableau& v) {
  tableau t;
  t.titres = v.titres;
  for (const auto& c : v.colonnes) t.colonnes.emplace_back(c.begin(), c.end());
  return t;
}

}  // namespace

// The titles are copied but the columns point into `t`, which must outlive the view and keep its
// vectors unchanged.
vue_tableau::vue_tableau(const tableau& t) : titres(t.titres), colonnes(lignes_de(t.colonnes)) {}

size_t vue_tableau::lignes() const {
  size_t n = 0;
  for (const auto& c : colonnes) n = std::max(n, c.size());
  return n;
}

std::vector<std::span<const double>> lignes_de(const matrice& m) { return {m.begin(), m.end()}; }

std::vector<std::span<const double>> lignes_de(const vue_matrice& m) {
  std::vector<std::span<const double>> l;
  for (size_t i = 0; i < m.lignes; ++i) l.push_back(m.ligne(i));
  return l;
}

std::optional<matrice> lire_matrice(const expression& e, std::string* erreur) {
  auto v = matrice_de(e, erreur);
  if (!v) return std::nullopt;
  matrice m;
  for (const auto& l : lignes_de(*v)) m.emplace_back(l.begin(), l.end());
  return m;
}

vue_tableau vue_acquisition(const std::vector<std::span<const double>>& temps,
                            const std::vector<std::span<const double>>& tensions,
                            const std::vector<voie_acquise>& voies) {
  vue_tableau t;
  // Two channels with equal times give three columns, time then both volts; with different times
  // they give four, each time just before its volts, the order courbes relies on to pair them.
  const bool commun = memes_lignes(temps) && !temps.empty();
  if (commun) {
    t.titres.push_back("temps (s)");
    t.colonnes.push_back(temps[0]);
  }
  for (size_t i = 0; i < tensions.size(); ++i) {
    if (!commun && i < temps.size()) {
      t.titres.push_back(titre_temps(voies, i));
      t.colonnes.push_back(temps[i]);
    }
    t.titres.push_back(titre_tension(voies, i));
    t.colonnes.push_back(tensions[i]);
  }
  return t;
}

tableau tableau_acquisition(const matrice& temps, const matrice& tensions,
                            const std::vector<voie_acquise>& voies) {
  return copie(vue_acquisition(lignes_de(temps), lignes_de(tensions), voies));
}

vue_tableau vue_garde(const std::vector<std::span<const double>>& m,
                      const std::vector<voie_acquise>& voies, const std::string& origine,
                      const std::string& nom) {
  vue_tableau t;
  // Tested before the row counts, so a named single row keeps its name even when there is exactly
  // one channel.
  if (origine.empty() && !nom.empty() && m.size() == 1) {
    t.titres.push_back(nom);
    t.colonnes.push_back(m[0]);
    return t;
  }
  const size_t n = voies.size();
  // With two channels and no origin, four rows are times then volts and two rows are volts.
  const bool paquet = origine == "CanPaquet" || (origine.empty() && n > 0 && m.size() == 2 * n);
  const bool temps = origine == "CanTemps";
  const bool tensions = origine == "CanEntrees" || (origine.empty() && n > 0 && m.size() == n);
  const size_t moitie = paquet ? m.size() / 2 : 0;
  for (size_t i = 0; i < m.size(); ++i) {
    // An odd number of rows cannot be halved, so such a "CanPaquet" falls through to "ligne k".
    // With four rows, rows 2 and 3 are the volts of channels 0 and 1.
    if (paquet && m.size() % 2 == 0)
      t.titres.push_back(i < moitie ? titre_temps(voies, i) : titre_tension(voies, i - moitie));
    else if (temps)
      t.titres.push_back(titre_temps(voies, i));
    else if (tensions)
      t.titres.push_back(titre_tension(voies, i));
    else
      t.titres.push_back("ligne " + std::to_string(i + 1));
    t.colonnes.push_back(m[i]);
  }
  return t;
}

tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies,
                      const std::string& origine, const std::string& nom) {
  return copie(vue_garde(lignes_de(m), voies, origine, nom));
}

}  // namespace console
