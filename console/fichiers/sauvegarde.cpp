#include "sauvegarde.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ecriture.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace console {
namespace {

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

std::string titre_temps(const std::vector<voie_acquise>& voies, size_t i) {
  return "temps " + nom_voie(voies, i) + " (s)";
}
std::string titre_tension(const std::vector<voie_acquise>& voies, size_t i) {
  return titre_voie(voies, i) + " (V)";
}

// A CSV cell: quoted when it holds the separator, a quote or a line end.
std::string cellule(const std::string& s, char separateur) {
  if (s.find_first_of(std::string("\"\r\n") + separateur) == std::string::npos) return s;
  std::string r = "\"";
  for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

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
  std::snprintf(t, sizeof t, "%.10g", x);
  return t;
}

// A text gnuplot reads as a string and nothing else: single quotes (which
// gnuplot expands in no way) around letters, digits and plain punctuation.
// A single quote is joined in from "'" (single-quoted strings have no
// escape); double quotes, backquotes, '@', '$', '\', '|', '!', braces and control or
// non-ASCII bytes, which gnuplot or its text modes could read as something
// else, become '?'.
std::string chaine_gnuplot(const std::string& s) {
  std::string r = "'";
  for (unsigned char c : s) {
    const bool sur = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr(" .,:;-_+()/%=<>[]#*", c) != nullptr;
    if (c == '\'')
      r += "'.\"'\".'";  // a single quote joined in from a string that holds only it
    else
      r += sur ? static_cast<char>(c) : '?';
  }
  return r + "'";
}

// A curve of the table: the column of its times, that of its volts, its
// name in the legend.
struct courbe {
  size_t temps, tension;
  std::string nom;
};

std::vector<courbe> courbes(const tableau& t) {
  std::vector<courbe> v;
  size_t colonne_temps = 0;
  for (size_t i = 0; i < t.titres.size(); ++i) {
    const std::string& nom = t.titres[i];
    if (nom.rfind("temps", 0) == 0) {
      colonne_temps = i;
      continue;
    }
    std::string legende = nom;
    if (finit_par(legende, " (v)")) legende.resize(legende.size() - 4);
    v.push_back({colonne_temps, i, legende});
  }
  return v;
}

// The span an axis shows: the data, the marks, and a margin on each side,
// so that a curve never lies on the frame and a trigger at t = 0 is seen.
struct etendue {
  double min = 0, max = 1;
};

etendue etendre(double a, double b, double marge, double defaut) {
  if (!(a <= b)) return {-defaut, defaut};
  double s = b - a;
  if (s <= 0) s = std::max(std::fabs(a) * 0.2, defaut);
  return {a - s * marge, b + s * marge};
}

struct domaine {
  etendue x, y;
};

domaine domaine_de(const tableau& t, const configuration& c) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const courbe& k : courbes(t)) {
    if (k.temps >= t.colonnes.size() || k.tension >= t.colonnes.size()) continue;
    const auto& ts = t.colonnes[k.temps];
    const auto& vs = t.colonnes[k.tension];
    for (size_t i = 0; i < std::min(ts.size(), vs.size()); ++i) {
      if (!std::isfinite(ts[i]) || !std::isfinite(vs[i])) continue;
      x0 = std::min(x0, ts[i]);
      x1 = std::max(x1, ts[i]);
      y0 = std::min(y0, vs[i]);
      y1 = std::max(y1, vs[i]);
    }
  }
  if (auto instant = c.instant_trigger(); instant && std::isfinite(*instant)) {
    x0 = std::min(x0, *instant);
    x1 = std::max(x1, *instant);
    if (!c.trigger->externe && std::isfinite(c.trigger->seuil)) {
      y0 = std::min(y0, c.trigger->seuil);
      y1 = std::max(y1, c.trigger->seuil);
    }
  }
  return {etendre(x0, x1, 0.02, 1e-3), etendre(y0, y1, 0.08, 0.5)};
}

// Marks of an axis at 1, 2 or 5 times a power of ten, about `voulu` of them.
std::vector<double> graduations(etendue e, int voulu) {
  std::vector<double> g;
  const double brut = (e.max - e.min) / voulu;
  if (!(brut > 0) || !std::isfinite(brut)) return g;
  const double p = std::pow(10.0, std::floor(std::log10(brut)));
  const double m = brut / p;
  const double pas = (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10) * p;
  for (double k = std::ceil(e.min / pas); k * pas <= e.max + pas * 1e-9 && g.size() < 50; ++k)
    g.push_back(std::fabs(k) < 0.5 ? 0.0 : k * pas);
  return g;
}

// A text in XML: markup characters escaped, control bytes and bytes that
// are not UTF-8 replaced, so that the file stays well-formed whatever the
// unit's name.
std::string texte_xml(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '<')
        r += "&lt;";
      else if (c == '>')
        r += "&gt;";
      else if (c == '&')
        r += "&amp;";
      else if (c == '"')
        r += "&quot;";
      else if (c == '\'')
        r += "&apos;";
      else if (c < 0x20 || c == 0x7f)
        r += '?';
      else
        r += static_cast<char>(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence (no overlong forms, no surrogates), or '?'.
    size_t n = c >= 0xc2 && c <= 0xdf   ? 2
               : c >= 0xe0 && c <= 0xef ? 3
               : c >= 0xf0 && c <= 0xf4 ? 4
                                        : 0;
    bool bon = n > 0 && i + n <= s.size();
    for (size_t j = 1; bon && j < n; ++j)
      bon = (static_cast<unsigned char>(s[i + j]) & 0xc0) == 0x80;
    if (bon && n >= 3) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0) || (c == 0xf0 && d < 0x90) ||
          (c == 0xf4 && d >= 0x90))
        bon = false;
    }
    if (bon) {
      r.append(s, i, n);
      i += n;
    } else {
      r += '?';
      ++i;
    }
  }
  return r;
}

std::string texte_declenchement(const configuration& c) {
  return c.trigger->souple && c.trigger->pretrigger > 0 ? "declenchement (au plus tard)"
                                                        : "declenchement";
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
      if (auto n = x.valeur_entiere()) return static_cast<double>(*n);
    }
    return std::nullopt;
  };
  if (!e.est_appel("List"))
    return refus("pas une liste de nombres ni une matrice : " + ecrire(e).substr(0, 60));
  const auto lignes = e.arguments();
  matrice m;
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

tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies,
                      const std::string& origine) {
  tableau t;
  const size_t n = voies.size();
  const bool paquet = origine == "CanPaquet" || (origine.empty() && n > 0 && m.size() == 2 * n);
  const bool temps = origine == "CanTemps";
  const bool tensions = origine == "CanEntrees" || (origine.empty() && n > 0 && m.size() == n);
  const size_t moitie = paquet ? m.size() / 2 : 0;
  for (size_t i = 0; i < m.size(); ++i) {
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

std::string reel_csv(double x) {
  char t[64];
  auto [fin, err] = std::to_chars(t, t + sizeof t, x);
  if (err != std::errc()) return "nan";
  return std::string(t, fin);
}

void ecrire_csv(std::FILE* f, const tableau& t, const format_csv& format) {
  std::string ligne;
  for (size_t i = 0; i < t.titres.size(); ++i) {
    if (i) ligne += format.separateur;
    ligne += cellule(t.titres[i], format.separateur);
  }
  ligne += '\n';
  std::fputs(ligne.c_str(), f);
  size_t lignes = 0;
  for (const auto& c : t.colonnes) lignes = std::max(lignes, c.size());
  for (size_t r = 0; r < lignes; ++r) {
    ligne.clear();
    for (size_t i = 0; i < t.colonnes.size(); ++i) {
      if (i) ligne += format.separateur;
      if (r >= t.colonnes[i].size()) continue;
      const size_t debut = ligne.size();
      ligne += reel_csv(t.colonnes[i][r]);
      if (format.virgule_decimale) std::replace(ligne.begin() + debut, ligne.end(), '.', ',');
    }
    ligne += '\n';
    std::fwrite(ligne.data(), 1, ligne.size(), f);
  }
}

bool ecrire_csv(const std::string& fichier, const tableau& t, std::string* erreur,
                const format_csv& format) {
  fichier_neuf f;
  if (!f.ouvrir(fichier, erreur)) return false;
  ecrire_csv(f.flux(), t, format);
  return f.placer(erreur);
}

std::optional<std::string> chercher_programme(const std::string& nom) {
  const char* chemin = std::getenv("PATH");
#if defined(_WIN32)
  const char separateur = ';';
  const std::string suffixe = ".exe";
  std::string reste = chemin ? chemin : "";
#else
  const char separateur = ':';
  const std::string suffixe;
  std::string reste = chemin && *chemin ? chemin : "/usr/local/bin:/usr/bin:/bin";
#endif
  size_t debut = 0;
  while (debut <= reste.size()) {
    size_t fin = reste.find(separateur, debut);
    if (fin == std::string::npos) fin = reste.size();
    std::string dossier = reste.substr(debut, fin - debut);
    if (dossier.empty()) dossier = ".";
    std::string candidat = dossier + "/" + nom + suffixe;
#if defined(_WIN32)
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidat, ec)) return candidat;
#else
    struct stat s {};
    if (stat(candidat.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
        access(candidat.c_str(), X_OK) == 0)
      return candidat;
#endif
    debut = fin + 1;
  }
  return std::nullopt;
}

sorte_image sorte_de_l_image(const std::string& nom) {
  if (finit_par(nom, ".svg")) return sorte_image::svg;
  if (finit_par(nom, ".png")) return sorte_image::png;
  if (finit_par(nom, ".pdf")) return sorte_image::pdf;
  return sorte_image::aucune;
}

std::string titre_trace(const configuration& c) {
  std::string titre = c.resume();
  if (c.trigger && c.trigger->voie != -1) {
    if (c.trigger->externe)
      titre += " ; declenchement externe";
    else
      titre += " ; declenchement sur l'entree " + std::to_string(c.trigger->voie) +
               (c.trigger->montant ? " montante" : " descendante") + " a " +
               nombre(c.trigger->seuil) + " V";
  }
  return titre;
}

std::string script_gnuplot(sorte_image sorte, const tableau& t, const configuration& c) {
  std::string terminal;
  if (sorte == sorte_image::png)
    terminal = "pngcairo size 1200,600 noenhanced font 'Sans,11'";
  else if (sorte == sorte_image::pdf)
    terminal = "pdfcairo size 10in,5in noenhanced font 'Sans,9'";
  else
    return {};
  const domaine d = domaine_de(t, c);
  std::string s;
  // No `set output`: the picture goes to standard output, the file the
  // console opened.
  s += "set terminal " + terminal + "\n";
  s += "set datafile separator ','\n";
  s += "set title " + chaine_gnuplot(titre_trace(c)) + "\n";
  s += "set xlabel 'temps (s)'\nset ylabel 'tension (V)'\nset grid\n";
  s += "set key outside below center horizontal\n";
  s += "set xrange [" + nombre(d.x.min) + ":" + nombre(d.x.max) + "]\n";
  s += "set yrange [" + nombre(d.y.min) + ":" + nombre(d.y.max) + "]\n";
  // The marks' labels stand outside the frame, clear of the curves.
  s += "set tmargin 4\nset rmargin 14\n";
  if (auto instant = c.instant_trigger(); instant && std::isfinite(*instant)) {
    const std::string x = nombre(*instant);
    s += "set arrow from " + x + ", graph 0 to " + x +
         ", graph 1 nohead front dashtype 2 linewidth 1.5 linecolor rgb 'red'\n";
    s += "set label " + chaine_gnuplot(texte_declenchement(c)) + " at " + x +
         ", graph 1 offset 0,0.7 center textcolor rgb 'red'\n";
    if (!c.trigger->externe && std::isfinite(c.trigger->seuil)) {
      const std::string y = nombre(c.trigger->seuil);
      s += "set arrow from graph 0, first " + y + " to graph 1, first " + y +
           " nohead front dashtype 3 linecolor rgb 'red'\n";
      s += "set label " + chaine_gnuplot("seuil " + y + " V") + " at graph 1, first " + y +
           " offset 1,0 left textcolor rgb 'red'\n";
    }
  }
  // The data inside the script, numbers only: no file name to read, and
  // no text in the block.
  s += "$donnees << EOD\n";
  size_t lignes = 0;
  for (const auto& colonne : t.colonnes) lignes = std::max(lignes, colonne.size());
  for (size_t r = 0; r < lignes; ++r) {
    for (size_t i = 0; i < t.colonnes.size(); ++i) {
      if (i) s += ',';
      if (r < t.colonnes[i].size() && std::isfinite(t.colonnes[i][r]))
        s += reel_csv(t.colonnes[i][r]);
    }
    s += '\n';
  }
  s += "EOD\n";
  std::vector<std::string> traits;
  for (const courbe& k : courbes(t))
    traits.push_back("$donnees using " + std::to_string(k.temps + 1) + ":" +
                     std::to_string(k.tension + 1) + " with lines linewidth 1.5 title " +
                     chaine_gnuplot(k.nom));
  s += "plot ";
  for (size_t i = 0; i < traits.size(); ++i) s += (i ? ", \\\n     " : "") + traits[i];
  s += "\n";
  return s;
}

bool dessiner_gnuplot(const std::string& gnuplot, sorte_image sorte, const tableau& t,
                      const configuration& c, std::FILE* sortie, std::string* erreur) {
  auto refus = [&](const std::string& pourquoi) {
    if (erreur) *erreur = pourquoi;
    return false;
  };
  // The script (which holds the data) and gnuplot's messages in temporaries
  // of the console's own naming: the script's is the only name gnuplot is
  // given, as its argument.
  fichier_temporaire script, messages;
  std::string pourquoi;
  if (!script.creer(&pourquoi) || !messages.creer(&pourquoi)) return refus(pourquoi);
  const std::string programme = script_gnuplot(sorte, t, c);
  if (programme.empty()) return refus("image que gnuplot n'ecrit pas");
  if (std::fwrite(programme.data(), 1, programme.size(), script.flux()) != programme.size() ||
      std::fflush(script.flux()) != 0)
    return refus("fichier temporaire impossible : " + texte_erreur_systeme(errno));
  const auto statut = executer_vers(gnuplot, script.nom(), sortie, messages.flux(), &pourquoi);
  if (!statut) return refus("gnuplot ne demarre pas : " + pourquoi);
  // gnuplot's last words, without its caret lines.
  std::string message, lu;
  std::rewind(messages.flux());
  char tampon[4096];
  for (size_t n;
       (n = std::fread(tampon, 1, sizeof tampon, messages.flux())) > 0 && lu.size() < (1 << 20);)
    lu.append(tampon, n);
  for (size_t debut = 0; debut < lu.size();) {
    size_t fin = lu.find('\n', debut);
    if (fin == std::string::npos) fin = lu.size();
    std::string ligne = lu.substr(debut, fin - debut);
    if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    if (!ligne.empty() && ligne.find_first_not_of(" ^") != std::string::npos) message = ligne;
    debut = fin + 1;
  }
  if (*statut != 0 || std::ftell(sortie) <= 0)
    return refus(message.empty() ? std::string("gnuplot a echoue") : message);
  return true;
}

void ecrire_svg(std::FILE* f, const tableau& t, const configuration& c) {
  constexpr double largeur = 1200, hauteur = 600;
  constexpr double gauche = 90, droite = largeur - 150, haut = 70, bas = hauteur - 120;
  static const char* const couleurs[] = {"#0060ad", "#009e73", "#e69f00", "#9400d3",
                                         "#56b4e9", "#8c564b", "#cc79a7", "#4d4d4d"};
  const domaine d = domaine_de(t, c);
  const double sx = (droite - gauche) / (d.x.max - d.x.min);
  const double sy = (bas - haut) / (d.y.max - d.y.min);
  auto px = [&](double x) { return gauche + (x - d.x.min) * sx; };
  auto py = [&](double y) { return bas - (y - d.y.min) * sy; };
  auto n = [](double v) { return reel_csv(v); };
  auto ecrire = [&](const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); };

  // The legend's places, below the axes, on as many rows as it needs: the
  // picture grows downwards for them.
  const auto liste = courbes(t);
  std::vector<std::pair<double, double>> places;
  double lx = gauche, ly = hauteur - 40;
  for (const courbe& k : liste) {
    const double place = 70 + 7.5 * static_cast<double>(k.nom.size());
    if (lx + place > largeur - 20 && lx > gauche) {
      lx = gauche;
      ly += 20;
    }
    places.emplace_back(lx, ly);
    lx += place;
  }
  const std::string h = n(std::max(hauteur, ly + 20));

  const std::string titre = texte_xml(titre_trace(c));
  ecrire("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  ecrire("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"" + h +
         "\" viewBox=\"0 0 1200 " + h + "\" font-family=\"sans-serif\" font-size=\"13\">\n");
  ecrire("<title>" + titre + "</title>\n");
  ecrire("<rect width=\"1200\" height=\"" + h + "\" fill=\"white\"/>\n");
  ecrire("<defs><clipPath id=\"zone\"><rect x=\"" + n(gauche) + "\" y=\"" + n(haut) +
         "\" width=\"" + n(droite - gauche) + "\" height=\"" + n(bas - haut) +
         "\"/></clipPath></defs>\n");
  ecrire("<text class=\"titre\" x=\"600\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
         titre + "</text>\n");

  // Grid, marks and their values.
  ecrire("<g class=\"axes\" stroke=\"#d9d9d9\" stroke-width=\"1\">\n");
  const auto gx = graduations(d.x, 10), gy = graduations(d.y, 8);
  for (double v : gx)
    ecrire("<line x1=\"" + n(px(v)) + "\" y1=\"" + n(haut) + "\" x2=\"" + n(px(v)) + "\" y2=\"" +
           n(bas) + "\"/>\n");
  for (double v : gy)
    ecrire("<line x1=\"" + n(gauche) + "\" y1=\"" + n(py(v)) + "\" x2=\"" + n(droite) + "\" y2=\"" +
           n(py(v)) + "\"/>\n");
  ecrire("</g>\n<g class=\"graduations\" fill=\"black\">\n");
  for (double v : gx)
    ecrire("<text x=\"" + n(px(v)) + "\" y=\"" + n(bas + 20) + "\" text-anchor=\"middle\">" +
           nombre(v) + "</text>\n");
  for (double v : gy)
    ecrire("<text x=\"" + n(gauche - 8) + "\" y=\"" + n(py(v) + 4) + "\" text-anchor=\"end\">" +
           nombre(v) + "</text>\n");
  ecrire("<text x=\"" + n((gauche + droite) / 2) + "\" y=\"" + n(bas + 45) +
         "\" text-anchor=\"middle\">temps (s)</text>\n");
  ecrire("<text x=\"24\" y=\"" + n((haut + bas) / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 24 " + n((haut + bas) / 2) +
         ")\">tension (V)</text>\n");
  ecrire("</g>\n<rect class=\"cadre\" x=\"" + n(gauche) + "\" y=\"" + n(haut) + "\" width=\"" +
         n(droite - gauche) + "\" height=\"" + n(bas - haut) +
         "\" fill=\"none\" stroke=\"black\"/>\n");

  // The curves, in the picture's pixels to three decimals (any viewer draws
  // them alike); the group names the span it maps onto the frame, so that a
  // program can read the values back.
  ecrire("<g clip-path=\"url(#zone)\">\n<g class=\"donnees\" data-domaine=\"" + n(d.x.min) + " " +
         n(d.x.max) + " " + n(d.y.min) + " " + n(d.y.max) + "\" data-cadre=\"" + n(gauche) + " " +
         n(droite) + " " + n(bas) + " " + n(haut) +
         "\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n");
  std::string points;
  for (size_t k = 0; k < liste.size(); ++k) {
    const courbe& u = liste[k];
    if (u.temps >= t.colonnes.size() || u.tension >= t.colonnes.size()) continue;
    const auto& ts = t.colonnes[u.temps];
    const auto& vs = t.colonnes[u.tension];
    ecrire("<polyline class=\"courbe\" data-voie=\"" + texte_xml(u.nom) + "\" stroke=\"" +
           couleurs[k % 8] + "\" points=\"");
    points.clear();
    const char* avant = "";
    for (size_t i = 0; i < std::min(ts.size(), vs.size()); ++i) {
      if (!std::isfinite(ts[i]) || !std::isfinite(vs[i])) continue;
      char p[64];
      std::snprintf(p, sizeof p, "%s%.3f,%.3f", avant, px(ts[i]), py(vs[i]));
      avant = " ";
      points += p;
      if (points.size() > 1 << 16) {
        ecrire(points);
        points.clear();
      }
    }
    ecrire(points + "\"/>\n");
  }
  ecrire("</g>\n</g>\n");

  // The trigger: its instant dashed, its threshold dotted, their labels in
  // the margins.
  if (auto instant = c.instant_trigger(); instant && std::isfinite(*instant)) {
    const double x = px(*instant);
    ecrire("<g class=\"declenchement\" stroke=\"red\" fill=\"red\">\n");
    ecrire("<line x1=\"" + n(x) + "\" y1=\"" + n(haut) + "\" x2=\"" + n(x) + "\" y2=\"" + n(bas) +
           "\" stroke-width=\"1.5\" stroke-dasharray=\"8 5\"/>\n");
    ecrire("<text x=\"" + n(x) + "\" y=\"" + n(haut - 8) +
           "\" text-anchor=\"middle\" stroke=\"none\">" + texte_declenchement(c) + "</text>\n");
    if (!c.trigger->externe && std::isfinite(c.trigger->seuil)) {
      const double y = py(c.trigger->seuil);
      ecrire("<line x1=\"" + n(gauche) + "\" y1=\"" + n(y) + "\" x2=\"" + n(droite) + "\" y2=\"" +
             n(y) + "\" stroke-width=\"1\" stroke-dasharray=\"2 4\"/>\n");
      ecrire("<text x=\"" + n(droite + 8) + "\" y=\"" + n(y + 4) + "\" stroke=\"none\">seuil " +
             nombre(c.trigger->seuil) + " V</text>\n");
    }
    ecrire("</g>\n");
  }

  ecrire("<g class=\"legende\">\n");
  for (size_t k = 0; k < liste.size(); ++k) {
    const auto [x, y] = places[k];
    ecrire("<line x1=\"" + n(x) + "\" y1=\"" + n(y - 4) + "\" x2=\"" + n(x + 30) + "\" y2=\"" +
           n(y - 4) + "\" stroke=\"" + couleurs[k % 8] + "\" stroke-width=\"2\"/>\n");
    ecrire("<text x=\"" + n(x + 38) + "\" y=\"" + n(y) + "\">" + texte_xml(liste[k].nom) +
           "</text>\n");
  }
  ecrire("</g>\n</svg>\n");
}

}  // namespace console
