#include "gnuplot.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "csv.h"
#include "ecriture.h"

namespace console {
namespace {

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

// Title, axes' names and spans, the trigger's marks.
std::string reglages(const std::string& terminal, const domaine& d, const configuration& c) {
  // No `set output`: the picture goes to standard output, the file the
  // console opened.
  std::string s = "set terminal " + terminal + "\n";
  s += "set datafile separator ','\n";
  s += "set title " + chaine_gnuplot(titre_trace(c)) + "\n";
  s += "set xlabel 'temps (s)'\nset ylabel 'tension (V)'\nset grid\n";
  // The legend on a line of its own at the foot of the picture, under the
  // axis's name (gnuplot's "below" put it over that name).
  s += "set bmargin 6\nset key at screen 0.5, screen 0.02 center bottom horizontal\n";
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
  return s;
}

// The data inside the script, numbers only: no file name to read, and no
// text in the block; one data set per curve (two blank lines between).
std::string bloc(const vue_tableau& t, const std::vector<courbe>& liste, const domaine& d,
                 size_t colonnes) {
  std::string s = "$donnees << EOD\n";
  const double echelle = static_cast<double>(colonnes) / (d.x.max - d.x.min);
  for (size_t k = 0; k < liste.size(); ++k) {
    if (k) s += "\n\n";
    const courbe& u = liste[k];
    if (u.temps >= t.colonnes.size() || u.tension >= t.colonnes.size()) continue;
    const auto ts = t.colonnes[u.temps], vs = t.colonnes[u.tension];
    for (size_t i : points_gardes(ts, vs, d.x.min, echelle, colonnes)) {
      ajouter_reel_csv(s, ts[i]);
      s += ',';
      ajouter_reel_csv(s, vs[i]);
      s += '\n';
    }
  }
  return s + "EOD\n";
}

}  // namespace

std::string script_gnuplot(sorte_image sorte, const vue_tableau& t, const configuration& c) {
  std::string terminal;
  size_t colonnes = 0;
  if (sorte == sorte_image::png) {
    terminal = "pngcairo size 1200,600 noenhanced font 'Sans,11'";
    colonnes = 2400;
  } else if (sorte == sorte_image::pdf) {
    terminal = "pdfcairo size 10in,5in noenhanced font 'Sans,9'";
    colonnes = 3000;
  } else {
    return {};
  }
  const domaine d = domaine_de(t, c);
  const auto liste = courbes(t);
  std::string s = reglages(terminal, d, c) + bloc(t, liste, d, colonnes);
  s += "plot ";
  for (size_t k = 0; k < liste.size(); ++k) {
    // A line of a single point draws nothing: that curve is a mark.
    const courbe& u = liste[k];
    const bool seul = u.temps < t.colonnes.size() && u.tension < t.colonnes.size() &&
                      point_seul(t.colonnes[u.temps], t.colonnes[u.tension]);
    s += std::string(k ? ", \\\n     " : "") + "$donnees index " + std::to_string(k) +
         (seul ? " using 1:2 with points pointtype 7 pointsize 1.5"
               : " using 1:2 with lines linewidth 1.5") +
         " linecolor rgb '" + couleur_courbe(k) + "' title " + chaine_gnuplot(u.nom);
  }
  return s + "\n";
}

bool dessiner_gnuplot(const std::string& gnuplot, sorte_image sorte, const vue_tableau& t,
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
  for (size_t l;
       (l = std::fread(tampon, 1, sizeof tampon, messages.flux())) > 0 && lu.size() < (1 << 20);)
    lu.append(tampon, l);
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

}  // namespace console
