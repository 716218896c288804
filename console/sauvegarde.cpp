/*
 * Turns acquired samples into a table, a CSV file and a gnuplot script. lire_matrice reads a reply
 * into rows of doubles, the two tableau functions make each row a titled column, and ecrire_csv
 * writes the columns side by side. Titles are more than labels: script_gnuplot recognises a time
 * column by the `temps` its title starts with, and it addresses the CSV by column position, so the
 * table it gets must be the one that was written. The script is only returned as text; nothing
 * here runs gnuplot.
 */
#include "sauvegarde.h"

#include "systeme.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace console {
namespace {

// Also true for a matrix without rows, so a caller must test for emptiness before taking row 0.
bool memes_lignes(const matrice& m) {
  for (size_t i = 1; i < m.size(); ++i)
    if (m[i] != m[0]) return false;
  return true;
}

std::string titre_voie(const std::vector<voie_acquise>& voies, size_t i) {
  return i < voies.size() ? voies[i].titre() : "ligne " + std::to_string(i + 1);
}

std::string nom_voie(const std::vector<voie_acquise>& voies, size_t i) {
  return i < voies.size() ? voies[i].nom() : "ligne " + std::to_string(i + 1);
}

// A CSV cell: quoted when it holds a comma or a quote.
std::string cellule(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  // Inside the quotes a quote is doubled: `a"b` becomes `"a""b"`.
  std::string r = "\"";
  for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

// A gnuplot single-quoted string.
std::string chaine_gnuplot(const std::string& s) {
  std::string r = "'";
  // In gnuplot's single quotes a quote is written twice; a line break would cut the command in
  // two, so it becomes a blank.
  for (char c : s) {
    if (c == '\'')
      r += "''";
    else if (c == '\n' || c == '\r')
      r += ' ';
    else
      r += c;
  }
  return r + "'";
}

// Only `s` is folded to lower case, so `fin` must be given in lower case: `VUE.PNG` then ends with
// `.png`.
bool finit_par(const std::string& s, const char* fin) {
  size_t n = std::strlen(fin);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != fin[i]) return false;
  }
  return true;
}

std::string nombre(double x) {
  char t[32];
  std::snprintf(t, sizeof t, "%g", x);
  return t;
}

}  // namespace

std::optional<matrice> lire_matrice(const expression& e, std::string* erreur) {
  auto refus = [&](std::string quoi) -> std::optional<matrice> {
    if (erreur) *erreur = std::move(quoi);
    return std::nullopt;
  };
  auto valeur = [](const expression& x) -> std::optional<double> {
    if (x.type == sorte::reel) return x.reel;
    if (x.type == sorte::entier) {
      // An integer for which valeur_entiere gives nothing is refused like any other non-number.
      if (auto n = x.valeur_entiere()) return static_cast<double>(*n);
    }
    return std::nullopt;
  };
  if (!e.est_appel("List"))
    return refus("pas une liste de nombres ni une matrice : " + ecrire(e).substr(0, 60));
  const auto lignes = e.arguments();
  matrice m;
  // The first element decides the form: {1, 2.5} gives one row, {{1, 2}, {3, 4}} gives two, and a
  // mix is refused at the first element that does not fit. {} passes both loops and gives a matrix
  // without rows.
  if (!lignes.empty() && !lignes[0].est_appel("List")) {
    m.emplace_back();
    for (const expression& x : lignes) {
      auto v = valeur(x);
      if (!v) return refus("element qui n'est pas un nombre : " + ecrire(x).substr(0, 60));
      m[0].push_back(*v);
    }
    return m;
  }
  for (const expression& l : lignes) {
    if (!l.est_appel("List"))
      return refus("ligne qui n'est pas une liste : " + ecrire(l).substr(0, 60));
    m.emplace_back();
    for (const expression& x : l.arguments()) {
      auto v = valeur(x);
      if (!v) return refus("element qui n'est pas un nombre : " + ecrire(x).substr(0, 60));
      m.back().push_back(*v);
    }
    if (m.back().size() != m.front().size()) return refus("lignes de longueurs differentes");
  }
  return m;
}

tableau tableau_acquisition(const matrice& temps, const matrice& tensions,
                            const std::vector<voie_acquise>& voies) {
  tableau t;
  // Identical times, or a single channel, share column 1. Otherwise two channels give time, volts,
  // time, volts, and a channel with no row of times gets its volts column alone.
  const bool commun = memes_lignes(temps) && !temps.empty();
  if (commun) {
    t.titres.push_back("temps (s)");
    t.colonnes.push_back(temps[0]);
  }
  for (size_t i = 0; i < tensions.size(); ++i) {
    if (!commun && i < temps.size()) {
      t.titres.push_back("temps " + nom_voie(voies, i) + " (s)");
      t.colonnes.push_back(temps[i]);
    }
    t.titres.push_back(titre_voie(voies, i) + " (V)");
    t.colonnes.push_back(tensions[i]);
  }
  return t;
}

tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies) {
  tableau t;
  const size_t n = voies.size();
  for (size_t i = 0; i < m.size(); ++i) {
    // With two channels, four rows are named as times of channels 0 and 1, then volts of channels
    // 0 and 1 (i - n); two rows take the channel titles; three rows become "ligne 1" to "ligne 3".
    if (n > 0 && m.size() == 2 * n)
      t.titres.push_back(i < n ? "temps " + nom_voie(voies, i) + " (s)"
                               : titre_voie(voies, i - n) + " (V)");
    else if (n > 0 && m.size() == n)
      t.titres.push_back(titre_voie(voies, i));
    else
      t.titres.push_back("ligne " + std::to_string(i + 1));
    t.colonnes.push_back(m[i]);
  }
  return t;
}

std::string reel_csv(double x) {
  char t[64];
  // to_chars ignores the locale, so the decimal mark stays a point and cannot be confused with the
  // comma between cells.
  auto [fin, err] = std::to_chars(t, t + sizeof t, x);
  if (err != std::errc()) return "nan";
  return std::string(t, fin);
}

bool ecrire_csv(const std::string& fichier, const tableau& t, std::string* erreur) {
  // Binary mode keeps each line end a single '\n' on every platform; an existing file is emptied
  // at once, before any row is written.
  std::ofstream f(systeme::chemin(fichier), std::ios::binary | std::ios::trunc);
  if (!f) {
    if (erreur) *erreur = std::strerror(errno);
    return false;
  }
  for (size_t i = 0; i < t.titres.size(); ++i) f << (i ? "," : "") << cellule(t.titres[i]);
  f << '\n';
  size_t lignes = 0;
  // The longest column sets the number of rows. A shorter one leaves its cell empty but keeps its
  // comma, so later columns stay in their place.
  for (const auto& c : t.colonnes) lignes = std::max(lignes, c.size());
  std::string ligne;
  for (size_t r = 0; r < lignes; ++r) {
    ligne.clear();
    for (size_t i = 0; i < t.colonnes.size(); ++i) {
      if (i) ligne += ',';
      if (r < t.colonnes[i].size()) ligne += reel_csv(t.colonnes[i][r]);
    }
    ligne += '\n';
    f << ligne;
  }
  // Rows may still sit in the stream's buffer, so a full disk can show only after this flush; the
  // state is tested afterwards for that reason.
  f.flush();
  if (!f) {
    if (erreur) *erreur = std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<std::string> chercher_programme(const std::string& nom) {
  const char* chemin = std::getenv("PATH");
  std::string reste = chemin && *chemin ? chemin : "/usr/local/bin:/usr/bin:/bin";
  size_t debut = 0;
  // The `<=` lets an empty last entry count: for "/bin:" the second turn starts at 5, the size,
  // and yields "", read as the current directory. After the last entry debut is size + 1 and the
  // loop ends.
  while (debut <= reste.size()) {
    size_t fin = reste.find(':', debut);
    if (fin == std::string::npos) fin = reste.size();
    std::string dossier = reste.substr(debut, fin - debut);
    if (dossier.empty()) dossier = ".";
    std::string candidat = dossier + "/" + nom;
    struct stat s {};
    // Directories can carry the execute permission too, hence the test for a regular file.
    if (stat(candidat.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
        access(candidat.c_str(), X_OK) == 0)
      return candidat;
    debut = fin + 1;
  }
  return std::nullopt;
}

std::string script_gnuplot(const std::string& donnees, const std::string& image, const tableau& t,
                           const configuration& c) {
  std::string terminal;
  if (finit_par(image, ".png"))
    terminal = "pngcairo size 1200,600 noenhanced font 'Sans,11'";
  else if (finit_par(image, ".svg"))
    terminal = "svg size 1200,600 noenhanced font 'Sans,11'";
  else if (finit_par(image, ".pdf"))
    terminal = "pdfcairo size 10in,5in noenhanced font 'Sans,9'";
  else
    return {};

  std::string titre = c.resume();
  // A trigger whose voie is -1 counts as no trigger and adds nothing to the title.
  if (c.trigger && c.trigger->voie != -1) {
    if (c.trigger->externe)
      titre += " ; declenchement externe";
    else
      titre += " ; declenchement sur l'entree " + std::to_string(c.trigger->voie) +
               (c.trigger->montant ? " montante" : " descendante") + " a " +
               nombre(c.trigger->seuil) + " V";
  }
  std::string s;
  s += "set terminal " + terminal + "\n";
  s += "set output " + chaine_gnuplot(image) + "\n";
  s += "set datafile separator ','\n";
  s += "set title " + chaine_gnuplot(titre) + "\n";
  s += "set xlabel 'temps (s)'\nset ylabel 'tension (V)'\nset grid\n";
  s += "set key outside below center horizontal\n";
  // Relies on instant_trigger giving a value only when c.trigger is set, since the block reads
  // c.trigger directly. In the positions, `graph` runs from 0 to 1 across the plot area and
  // `first` uses axis values, so the lines span the plot whatever its scale.
  if (auto instant = c.instant_trigger()) {
    const std::string x = nombre(*instant);
    s += "set arrow from " + x + ", graph 0 to " + x +
         ", graph 1 nohead dashtype 2 linewidth 1.5 linecolor rgb 'red'\n";
    s += "set label " +
         chaine_gnuplot(c.trigger->souple && c.trigger->pretrigger > 0
                            ? "declenchement (au plus tard)"
                            : "declenchement") +
         " at " + x + ", graph 0.96 offset 0.5,0 textcolor rgb 'red'\n";
    if (!c.trigger->externe) {
      const std::string y = nombre(c.trigger->seuil);
      s += "set arrow from graph 0, first " + y + " to graph 1, first " + y +
           " nohead dashtype 3 linecolor rgb 'red'\n";
      s += "set label " + chaine_gnuplot("seuil " + y + " V") + " at graph 0.01, first " + y +
           " offset 0,0.7 textcolor rgb 'red'\n";
    }
  }
  // Each volts column with the time column before it, or the shared first one.
  std::vector<std::string> courbes;
  // gnuplot counts columns from 1. Titles time, A, B give the pairs 1:2 and 1:3; time A, A, time
  // B, B give 1:2 and 3:4. Each time column must therefore come before the volts it belongs to.
  size_t colonne_temps = 1;
  for (size_t i = 0; i < t.titres.size(); ++i) {
    const std::string& nom = t.titres[i];
    if (nom.rfind("temps", 0) == 0) {
      colonne_temps = i + 1;
      continue;
    }
    std::string titre_courbe = nom;
    // The axis label already gives the unit, so the legend drops the four characters of " (V)".
    if (titre_courbe.size() > 4 && titre_courbe.compare(titre_courbe.size() - 4, 4, " (V)") == 0)
      titre_courbe.resize(titre_courbe.size() - 4);
    // `skip 1` passes over the title row that ecrire_csv puts first.
    courbes.push_back(chaine_gnuplot(donnees) + " skip 1 using " + std::to_string(colonne_temps) +
                      ":" + std::to_string(i + 1) + " with lines linewidth 1.5 title " +
                      chaine_gnuplot(titre_courbe));
  }
  s += "plot ";
  for (size_t i = 0; i < courbes.size(); ++i) s += (i ? ", \\\n     " : "") + courbes[i];
  s += "\n";
  return s;
}

}  // namespace console
