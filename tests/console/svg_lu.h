// An SVG picture of Tracer read back with expat: whether it is well-formed,
// its texts, and each curve's points turned back into (seconds, volts) by
// the span its group declares.
#ifndef TESTS_CONSOLE_SVG_LU_H
#define TESTS_CONSOLE_SVG_LU_H

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace svg_lu {

// temps and tensions grow together, so point k is (temps[k], tensions[k]). Both stay empty when
// the polyline has no readable point.
struct courbe {
  std::string voie, couleur;
  std::vector<double> temps, tensions;
};

struct image {
  bool bien_formee = false;
  std::string erreur;               // expat's, when it is not
  std::string racine;               // the root element's name
  std::vector<std::string> textes;  // every <text> and <title>, in order
  std::vector<courbe> courbes;
  double domaine[4] = {};  // xmin xmax ymin ymax
  // The bottom comes before the top and is normally the larger number, because SVG's y grows
  // downwards.
  double cadre[4] = {};    // left right bottom top, in pixels
  int lignes_declenchement = 0;
  std::vector<std::string> marques;  // the data-voie of each <circle class="point">, a lone point's mark
};

namespace detail {

struct etat {
  image* i = nullptr;
  int profondeur = 0;
  bool dans_texte = false;
  bool dans_declenchement = false;
  std::string texte;
  // Entry k belongs to courbes[k]. Converting after the parse means domaine and cadre need not be
  // known when a polyline is met.
  std::vector<std::string> points;  // raw points of each curve, read at the end
};

inline const char* attribut(const char** a, const char* nom) {
  // Expat passes names and values in alternation, ended by a null name, hence the step of two.
  for (; *a; a += 2)
    if (std::strcmp(a[0], nom) == 0) return a[1];
  return nullptr;
}

inline void lire_nombres(const char* s, double* sortie, int n) {
  // A missing attribute reads as empty text and leaves sortie as it was. The numbers must be
  // separated by white space.
  std::istringstream in(s ? s : "");
  for (int k = 0; k < n; ++k) in >> sortie[k];
}

inline void debut(void* donnees, const char* nom, const char** a) {
  auto* e = static_cast<etat*>(donnees);
  // The depth is tested before it is raised, so the root alone sees 0.
  if (e->profondeur++ == 0) e->i->racine = nom;
  const char* classe = attribut(a, "class");
  if (std::strcmp(nom, "text") == 0 || std::strcmp(nom, "title") == 0) {
    e->dans_texte = true;
    e->texte.clear();
  } else if (std::strcmp(nom, "g") == 0 && classe && std::strcmp(classe, "donnees") == 0) {
    lire_nombres(attribut(a, "data-domaine"), e->i->domaine, 4);
    lire_nombres(attribut(a, "data-cadre"), e->i->cadre, 4);
  } else if (std::strcmp(nom, "g") == 0 && classe && std::strcmp(classe, "declenchement") == 0) {
    e->dans_declenchement = true;
  } else if (std::strcmp(nom, "line") == 0 && e->dans_declenchement) {
    ++e->i->lignes_declenchement;
  } else if (std::strcmp(nom, "circle") == 0 && classe && std::strcmp(classe, "point") == 0) {
    const char* v = attribut(a, "data-voie");
    e->i->marques.emplace_back(v ? v : "");
  } else if (std::strcmp(nom, "polyline") == 0) {
    courbe c;
    if (const char* v = attribut(a, "data-voie")) c.voie = v;
    if (const char* s = attribut(a, "stroke")) c.couleur = s;
    e->i->courbes.push_back(c);
    const char* p = attribut(a, "points");
    // An entry is added even without a points attribute, otherwise the later curves would be
    // paired with the wrong points.
    e->points.emplace_back(p ? p : "");
  }
}

inline void fin(void* donnees, const char* nom) {
  auto* e = static_cast<etat*>(donnees);
  --e->profondeur;
  if (std::strcmp(nom, "text") == 0 || std::strcmp(nom, "title") == 0) {
    e->dans_texte = false;
    e->i->textes.push_back(e->texte);
  } else if (std::strcmp(nom, "g") == 0) {
    // Any closing g clears the flag, so a trigger line counts if no inner group has closed before
    // it.
    e->dans_declenchement = false;
  }
}

inline void caracteres(void* donnees, const char* s, int n) {
  auto* e = static_cast<etat*>(donnees);
  // Expat may hand over one text in several calls, and s has no terminating zero: append by
  // length.
  if (e->dans_texte) e->texte.append(s, static_cast<size_t>(n));
}

}  // namespace detail

inline image lire(const std::string& fichier) {
  image i;
  std::ifstream f(fichier, std::ios::binary);
  std::stringstream tout;
  tout << f.rdbuf();
  // A file that cannot be opened gives an empty text, which expat reports as an error.
  const std::string contenu = tout.str();
  detail::etat e;
  e.i = &i;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &e);
  XML_SetElementHandler(p, detail::debut, detail::fin);
  XML_SetCharacterDataHandler(p, detail::caracteres);
  // The final 1 says that no more data follows, so an element left open is an error too.
  i.bien_formee =
      XML_Parse(p, contenu.data(), static_cast<int>(contenu.size()), 1) != XML_STATUS_ERROR;
  if (!i.bien_formee)
    i.erreur = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " ligne " +
               std::to_string(XML_GetCurrentLineNumber(p));
  XML_ParserFree(p);
  // Pixels back to values.
  const double* d = i.domaine;
  const double* c = i.cadre;
  // Curves met before a parse error are converted as well.
  for (size_t k = 0; k < i.courbes.size() && k < e.points.size(); ++k) {
    const char* s = e.points[k].c_str();
    char* fin_nombre = nullptr;
    for (;;) {
      const double x = std::strtod(s, &fin_nombre);
      if (fin_nombre == s || *fin_nombre != ',') break;
      s = fin_nombre + 1;
      const double y = std::strtod(s, &fin_nombre);
      if (fin_nombre == s) break;
      s = fin_nombre;
      // With domaine 0 1 -10 10 and cadre 100 500 400 0, the pixel 300,100 gives 0 + 200 * 1 / 400
      // = 0.5 s and -10 + 300 * 20 / 400 = 5 V.
      i.courbes[k].temps.push_back(d[0] + (x - c[0]) * (d[1] - d[0]) / (c[1] - c[0]));
      i.courbes[k].tensions.push_back(d[2] + (c[2] - y) * (d[3] - d[2]) / (c[2] - c[3]));
    }
  }
  return i;
}

}  // namespace svg_lu

#endif
