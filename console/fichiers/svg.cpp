/*
 * Builds a whole SVG picture as one string. texte_svg first settles the domain, the curves and the
 * legend's places, because the header already states the final height. The helpers then append to
 * the same string in document order: entete opens the svg element and defines the clip zone that
 * donnees uses, and legende closes the element. SVG paints in that order, so the grid lies under
 * the curves and the trigger's marks over them. One repere places axes, curves and marks, and a
 * curve's index in the list gives its colour both in donnees and in legende.
 */
#include "svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "csv.h"
#include "trace.h"

namespace console {
namespace {

constexpr double largeur = 1200, hauteur = 600;
// The frame runs from 90 to 1050 across and from 70 to 480 down, so 960 by 410 pixels. SVG's y
// grows downwards, which is why bas is the larger number.
constexpr double gauche = 90, droite = largeur - 150, haut = 70, bas = hauteur - 120;

std::string n(double v) { return reel_csv(v); }

// A text in XML: markup characters escaped, control bytes and bytes that
// are not UTF-8 replaced, so that the file stays well-formed whatever the
// unit's name.
std::string texte_xml(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '<':
          r += "&lt;";
          break;
        case '>':
          r += "&gt;";
          break;
        case '&':
          r += "&amp;";
          break;
        case '"':
          r += "&quot;";
          break;
        case '\'':
          r += "&apos;";
          break;
        default:
          r += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence (no overlong forms, no surrogates), or '?'.
    size_t l = c >= 0xc2 && c <= 0xdf   ? 2
               : c >= 0xe0 && c <= 0xef ? 3
               : c >= 0xf0 && c <= 0xf4 ? 4
                                        : 0;
    bool bon = l > 0 && i + l <= s.size();
    for (size_t j = 1; bon && j < l; ++j)
      bon = (static_cast<unsigned char>(s[i + j]) & 0xc0) == 0x80;
    // Two-byte forms need no second look, since leads 0xc0 and 0xc1 are already refused. For
    // longer ones the second byte shows overlong forms, surrogates and values past U+10FFFF.
    if (bon && l >= 3) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0) || (c == 0xf0 && d < 0x90) ||
          (c == 0xf4 && d >= 0x90))
        bon = false;
    }
    r += bon ? s.substr(i, l) : std::string("?");
    // A bad sequence costs one byte only, so what follows is still read: 0xc3 followed by '<'
    // gives "?&lt;", with the '<' escaped.
    i += bon ? l : 1;
  }
  return r;
}

// The frame's pixels for seconds and volts.
struct repere {
  domaine d;
  double sx, sy;
  // The divisions need spans that are not zero; domaine_de sees to it by widening even a single
  // value.
  explicit repere(const domaine& dd)
      : d(dd),
        sx((droite - gauche) / (d.x.max - d.x.min)),
        sy((bas - haut) / (d.y.max - d.y.min)) {}
  double px(double x) const { return gauche + (x - d.x.min) * sx; }
  // Subtracted from bas because the y axis is turned over: d.y.min lands on 480 and d.y.max on 70.
  double py(double y) const { return bas - (y - d.y.min) * sy; }
};

// The legend's places, below the axes, on as many rows as it needs: the
// picture grows downwards for them.
std::vector<std::pair<double, double>> places_legende(const std::vector<courbe>& liste) {
  std::vector<std::pair<double, double>> places;
  double lx = gauche, ly = hauteur - 40;
  for (const courbe& k : liste) {
    // An estimate in bytes, not a measured width, so an accented UTF-8 letter counts for two. A
    // ten-byte name takes 145 pixels: seven fit on a row from 90, and the eighth would pass 1180.
    const double place = 70 + 7.5 * static_cast<double>(k.nom.size());
    // The second test keeps a name too wide for any row from leaving an empty row before it.
    if (lx + place > largeur - 20 && lx > gauche) {
      lx = gauche;
      ly += 20;
    }
    places.emplace_back(lx, ly);
    lx += place;
  }
  return places;
}

// The height `h` goes into both the height attribute and the viewBox, so one unit of the drawing
// stays one pixel however many legend rows there are.
void entete(std::string& s, const std::string& h, const configuration& c) {
  const std::string titre = texte_xml(titre_trace(c));
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"" + h +
       "\" viewBox=\"0 0 1200 " + h + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  s += "<title>" + titre + "</title>\n";
  s += "<rect width=\"1200\" height=\"" + h + "\" fill=\"white\"/>\n";
  s += "<defs><clipPath id=\"zone\"><rect x=\"" + n(gauche) + "\" y=\"" + n(haut) + "\" width=\"" +
       n(droite - gauche) + "\" height=\"" + n(bas - haut) + "\"/></clipPath></defs>\n";
  s += "<text class=\"titre\" x=\"600\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" + titre +
       "</text>\n";
}

// Grid, marks and their values, the axes' names and the frame.
void axes(std::string& s, const repere& r) {
  s += "<g class=\"axes\" stroke=\"#d9d9d9\" stroke-width=\"1\">\n";
  const auto gx = graduations(r.d.x, 10), gy = graduations(r.d.y, 8);
  for (double v : gx)
    s += "<line x1=\"" + n(r.px(v)) + "\" y1=\"" + n(haut) + "\" x2=\"" + n(r.px(v)) + "\" y2=\"" +
         n(bas) + "\"/>\n";
  for (double v : gy)
    s += "<line x1=\"" + n(gauche) + "\" y1=\"" + n(r.py(v)) + "\" x2=\"" + n(droite) + "\" y2=\"" +
         n(r.py(v)) + "\"/>\n";
  s += "</g>\n<g class=\"graduations\" fill=\"black\">\n";
  for (double v : gx)
    s += "<text x=\"" + n(r.px(v)) + "\" y=\"" + n(bas + 20) + "\" text-anchor=\"middle\">" +
         nombre(v) + "</text>\n";
  for (double v : gy)
    s += "<text x=\"" + n(gauche - 8) + "\" y=\"" + n(r.py(v) + 4) + "\" text-anchor=\"end\">" +
         nombre(v) + "</text>\n";
  s += "<text x=\"" + n((gauche + droite) / 2) + "\" y=\"" + n(bas + 45) +
       "\" text-anchor=\"middle\">temps (s)</text>\n";
  s += "<text x=\"24\" y=\"" + n((haut + bas) / 2) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 24 " + n((haut + bas) / 2) +
       ")\">tension (V)</text>\n";
  s += "</g>\n<rect class=\"cadre\" x=\"" + n(gauche) + "\" y=\"" + n(haut) + "\" width=\"" +
       n(droite - gauche) + "\" height=\"" + n(bas - haut) +
       "\" fill=\"none\" stroke=\"black\"/>\n";
}

// The buffer is enough because domaine_de covers each finite point of the curves, so the pixels
// lie within the frame. std::to_chars writes a point as decimal sign whatever the locale.
void ajouter_pixel(std::string& s, double v) {
  char t[32];
  auto fin = std::to_chars(t, t + sizeof t, v, std::chars_format::fixed, 3).ptr;
  s.append(t, fin);
}

// The curves, in the picture's pixels to three decimals (any viewer draws
// them alike); the group names the span it maps onto the frame, so that a
// program can read the values back.
void donnees(std::string& s, const vue_tableau& t, const std::vector<courbe>& liste,
             const repere& r) {
  // data-cadre gives the bottom before the top, to match the order of data-domaine: the lowest
  // volts sit at bas, the highest at haut.
  s += "<g clip-path=\"url(#zone)\">\n<g class=\"donnees\" data-domaine=\"" + n(r.d.x.min) + " " +
       n(r.d.x.max) + " " + n(r.d.y.min) + " " + n(r.d.y.max) + "\" data-cadre=\"" + n(gauche) +
       " " + n(droite) + " " + n(bas) + " " + n(haut) +
       "\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n";
  const auto colonnes = static_cast<size_t>(droite - gauche);
  for (size_t k = 0; k < liste.size(); ++k) {
    const courbe& u = liste[k];
    // A table may have more titles than columns. The skipped curve keeps its index, so the colours
    // of the others still agree with the legend.
    if (u.temps >= t.colonnes.size() || u.tension >= t.colonnes.size()) continue;
    const auto ts = t.colonnes[u.temps], vs = t.colonnes[u.tension];
    s += "<polyline class=\"courbe\" data-voie=\"" + texte_xml(u.nom) + "\" stroke=\"" +
         couleur_courbe(k) + "\" points=\"";
    const auto garde = points_gardes(ts, vs, r.d.x.min, r.sx, colonnes);
    for (size_t j = 0; j < garde.size(); ++j) {
      if (j) s += ' ';
      ajouter_pixel(s, r.px(ts[garde[j]]));
      s += ',';
      ajouter_pixel(s, r.py(vs[garde[j]]));
    }
    s += "\"/>\n";
    // With exactly one finite point, points_gardes returns exactly one index, so garde[0] exists.
    if (point_seul(ts, vs)) {
      s += "<circle class=\"point\" data-voie=\"" + texte_xml(u.nom) + "\" cx=\"";
      ajouter_pixel(s, r.px(ts[garde[0]]));
      s += "\" cy=\"";
      ajouter_pixel(s, r.py(vs[garde[0]]));
      s += "\" r=\"3\" fill=\"" + std::string(couleur_courbe(k)) + "\" stroke=\"none\"/>\n";
    }
  }
  s += "</g>\n</g>\n";
}

// The trigger: its instant dashed, its threshold dotted, their labels in
// the margins.
void marques_declenchement(std::string& s, const configuration& c, const repere& r) {
  // Below this test c.trigger is read without a check: the code relies on an instant being there
  // only when a trigger is set.
  auto instant = c.instant_trigger();
  if (!instant || !std::isfinite(*instant)) return;
  const double x = r.px(*instant);
  s += "<g class=\"declenchement\" stroke=\"red\" fill=\"red\">\n";
  s += "<line x1=\"" + n(x) + "\" y1=\"" + n(haut) + "\" x2=\"" + n(x) + "\" y2=\"" + n(bas) +
       "\" stroke-width=\"1.5\" stroke-dasharray=\"8 5\"/>\n";
  // The label goes in unescaped because texte_declenchement returns one of two fixed texts without
  // markup. stroke="none" undoes the group's red outline, which would thicken the letters.
  s += "<text x=\"" + n(x) + "\" y=\"" + n(haut - 8) +
       "\" text-anchor=\"middle\" stroke=\"none\">" + texte_declenchement(c) + "</text>\n";
  if (!c.trigger->externe && std::isfinite(c.trigger->seuil)) {
    const double y = r.py(c.trigger->seuil);
    s += "<line x1=\"" + n(gauche) + "\" y1=\"" + n(y) + "\" x2=\"" + n(droite) + "\" y2=\"" +
         n(y) + "\" stroke-width=\"1\" stroke-dasharray=\"2 4\"/>\n";
    s += "<text x=\"" + n(droite + 8) + "\" y=\"" + n(y + 4) + "\" stroke=\"none\">seuil " +
         nombre(c.trigger->seuil) + " V</text>\n";
  }
  s += "</g>\n";
}

// `places` must come from places_legende on the same list, as both are read with one index. This
// must be the last part appended, since it closes the svg element.
void legende(std::string& s, const std::vector<courbe>& liste,
             const std::vector<std::pair<double, double>>& places) {
  s += "<g class=\"legende\">\n";
  for (size_t k = 0; k < liste.size(); ++k) {
    const auto [x, y] = places[k];
    s += "<line x1=\"" + n(x) + "\" y1=\"" + n(y - 4) + "\" x2=\"" + n(x + 30) + "\" y2=\"" +
         n(y - 4) + "\" stroke=\"" + couleur_courbe(k) + "\" stroke-width=\"2\"/>\n";
    s +=
        "<text x=\"" + n(x + 38) + "\" y=\"" + n(y) + "\">" + texte_xml(liste[k].nom) + "</text>\n";
  }
  s += "</g>\n</svg>\n";
}

}  // namespace

std::string texte_svg(const vue_tableau& t, const configuration& c) {
  const repere r(domaine_de(t, c));
  const auto liste = courbes(t);
  const auto places = places_legende(liste);
  // The last place is on the lowest row. One row at 560 or two ending at 580 fit in the 600
  // pixels; a third at 600 makes the picture 620 high.
  const double bas_legende = places.empty() ? hauteur - 40 : places.back().second;
  std::string s;
  entete(s, n(std::max(hauteur, bas_legende + 20)), c);
  axes(s, r);
  donnees(s, t, liste, r);
  marques_declenchement(s, c, r);
  legende(s, liste, places);
  return s;
}

}  // namespace console
