// Tracer in each format on the two pictures a scale or a line most easily
// breaks: inputs that never change (a constant, zero among them) and an
// acquisition of a single frame. Through the console, in front of the real
// driver and the simulated units. The SVG is read back (svg_lu.h): every
// value where CanTemps and CanEntrees put it, inside an axis span that is
// not empty, and a lone point marked so that it is seen. The PNG's pixels
// are read (libpng): each curve's colour inside the frame, a line across it
// for a constant, a mark for a lone point. The PDF: a PDF of some size.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fichiers_essai.h"
#include "matrice_lue.h"
#include "session_console.h"
#include "svg_lu.h"

namespace {

using matrice_lue::matrice;

// A reply that is no matrix reads as none.
matrice lire_matrice(const std::optional<std::string>& reponse) {
  return matrice_lue::lire_matrice(reponse.value_or("")).value_or(matrice{});
}

// The pixels of a PNG as RGB rows; empty when it cannot be read.
struct pixels {
  int largeur = 0, hauteur = 0;
  std::vector<unsigned char> rgb;  // hauteur rows of largeur * 3
  bool colore(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * largeur + x) * 3];
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
  }
};

pixels lire_png(const std::string& fichier) {
  pixels p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fichier.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> tampon(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, tampon.data(), 0, nullptr)) return p;
  p.largeur = static_cast<int>(image.width);
  p.hauteur = static_cast<int>(image.height);
  p.rgb = std::move(tampon);
  return p;
}

struct cas {
  const char* nom;
  std::string variable;
  std::vector<std::string> configuration;  // after the open, before the acquisition
  const char* unite;
};

TEST(Traces, ConstantesEtPointSeulDansChaqueFormat) {
  const cas table[] = {
      {"constantes, zero compris",
       "SP5_SIMULATION=rythme=immediat;e2=constante(0)",
       {"iCanConfigEntrees[{2, 3, 5}, {10., 10., 10.}, {}]", "iCanConfigEchantillon[100., 100]"},
       "SysamSP5"},
      {"une constante, un calibre etroit",
       "SP5_SIMULATION=rythme=immediat;e4=constante(-0.3)",
       {"iCanConfigEntrees[{4}, {0.5}, {}]", "iCanConfigEchantillon[10., 200]"},
       "SysamSP5"},
      {"un point, deux entrees",
       "SYSAMPCI_SIMULATION=rythme=immediat",
       {"iCanConfigEntrees[{3, 5}, {10., 10.}, {}]", "iCanConfigEchantillon[100., 1]"},
       "SysamPCI"},
      {"un point, une entree a 0 V",
       "SYSAMPCI_SIMULATION=rythme=immediat;e6=constante(0)",
       {"iCanConfigEntrees[{6}, {10.}, {}]", "iCanConfigEchantillon[100., 1]"},
       "SysamPCI"},
  };
  const bool gnuplot = access("/usr/bin/gnuplot", X_OK) == 0;
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    char modele[] = "/tmp/console_tracesXXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    const std::string d = modele;
    session_console::options o;
    o.environnement = {c.variable};
    o.delai_s = 60;
    session_console::session s(o);
    ASSERT_TRUE(s.demarree());
    ASSERT_EQ(s.demander(std::string("iCanOuvrir[\"") + c.unite + "\"]"), "1");
    for (const std::string& l : c.configuration) ASSERT_EQ(s.demander(l), "1") << l;
    ASSERT_EQ(s.demander("iCanAcquerir[]"), "1");
    const matrice temps = lire_matrice(s.demander("CanTemps[]"));
    const matrice tensions = lire_matrice(s.demander("CanEntrees[]"));
    ASSERT_EQ(temps.size(), tensions.size());
    std::vector<std::string> formats = {"svg"};
    if (gnuplot) formats.insert(formats.end(), {"png", "pdf"});
    for (const std::string& f : formats) {
      const std::string image = d + "/trace." + f;
      EXPECT_EQ(s.demander("Tracer[\"" + image + "\"]"), "\"" + image + "\"") << f;
    }
    EXPECT_EQ(s.terminer().statut, 0);
    const size_t voies = tensions.size();
    const size_t trames = voies ? tensions[0].size() : 0;
    ASSERT_GT(trames, 0u);

    // SVG: the values back, inside spans that are not empty, a lone point marked.
    const svg_lu::image i = svg_lu::lire(d + "/trace.svg");
    ASSERT_TRUE(i.bien_formee) << i.erreur;
    ASSERT_EQ(i.courbes.size(), voies);
    EXPECT_LT(i.domaine[0], i.domaine[1]);
    EXPECT_LT(i.domaine[2], i.domaine[3]);
    const double ex = (i.domaine[1] - i.domaine[0]) / (i.cadre[1] - i.cadre[0]) * 1e-3;
    const double ey = (i.domaine[3] - i.domaine[2]) / (i.cadre[2] - i.cadre[3]) * 1e-3;
    std::set<std::string> marquees(i.marques.begin(), i.marques.end());
    for (size_t k = 0; k < voies; ++k) {
      const auto& courbe = i.courbes[k];
      ASSERT_EQ(courbe.temps.size(), trames) << courbe.voie;
      for (size_t r = 0; r < trames; ++r) {
        EXPECT_NEAR(courbe.temps[r], temps[k][r], ex) << courbe.voie;
        EXPECT_NEAR(courbe.tensions[r], tensions[k][r], ey) << courbe.voie;
        // Inside the frame, not on its edge.
        EXPECT_GT(tensions[k][r], i.domaine[2]) << courbe.voie;
        EXPECT_LT(tensions[k][r], i.domaine[3]) << courbe.voie;
        EXPECT_GT(temps[k][r], i.domaine[0]) << courbe.voie;
        EXPECT_LT(temps[k][r], i.domaine[1]) << courbe.voie;
      }
      EXPECT_EQ(marquees.count(courbe.voie), trames == 1 ? 1u : 0u) << courbe.voie;
    }

    if (gnuplot) {
      // PNG: the curves' colours inside the frame (above the legend, which
      // shows each colour too): across it for a constant, a mark for a lone
      // point.
      const pixels p = lire_png(d + "/trace.png");
      ASSERT_GT(p.largeur, 0) << "PNG not read";
      std::set<int> colonnes;
      int colores = 0;
      for (int y = 0; y < p.hauteur * 85 / 100; ++y)
        for (int x = 0; x < p.largeur; ++x)
          if (p.colore(x, y)) {
            ++colores;
            colonnes.insert(x);
          }
      if (trames == 1)
        EXPECT_GT(colores, 0) << "a lone point drawn nowhere";
      else
        EXPECT_GT(colonnes.size(), static_cast<size_t>(p.largeur / 2))
            << "a constant not drawn across";
      const std::string pdf = fichiers_essai::lire_fichier(d + "/trace.pdf");
      EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
      EXPECT_GT(pdf.size(), 1000u);
    }
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
}

}  // namespace
