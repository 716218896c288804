// Lines typed at the console, timed from outside as a script sees them (a
// line written to its standard input, its reply read back), each against an
// anchor measured in the same run:
//   - values: a Table of 10^5 reals, 2. w + 1. and w w on it, a Range of
//     10^5 reals, against a plain loop computing the same doubles into a
//     vector; their peak memory against the values' own bytes;
//   - Exporter of a full SP5 memory (1 x 262100) and of 8 x 32760, against a
//     std::to_chars writer of the same bytes into one buffer, one write and
//     an fsync;
//   - Tracer's SVG of the same, against a writer that keeps the lowest and
//     highest point of each pixel column, written and synced alike; the
//     file's size;
//   - the cost of a short line (x = 1 + 1, Foo[]), lines sent a thousand at
//     a time, against the cost measured before values were held as values
//     (the reference below).
// Each figure is printed with its goal and MET or MISSED. The console runs
// the real driver on the simulated SP5 (rythme=immediat). Both sides use
// the same malloc settings (every block of 64 KiB or more mapped and given
// back), so that the console's resident peak follows what it holds and the
// anchors pay for fresh pages as the console does.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

using horloge = std::chrono::steady_clock;
constexpr size_t n_valeurs = 100000;
constexpr int tours = 7;
constexpr long seuil_malloc = 65536;

// A short line's cost measured on main before values were held as values
// (README.md gives the run).
constexpr double reference_affectation_us = 1.50, reference_inconnue_us = 4.38;

volatile double puits;

double secondes(horloge::time_point a, horloge::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

const char* verdict(bool tenu) { return tenu ? "MET" : "MISSED"; }

// The console with its driver, and where it stands in /proc.
class console_mesuree {
 public:
  // `memoire`: malloc set so that the resident peak follows what is held.
  explicit console_mesuree(bool memoire) {
    const std::string marque = "BENCH_CONSOLE_LIGNES=" + std::to_string(getpid());
    session_console::options o;
    o.environnement = {"SP5_SIMULATION=rythme=immediat", marque};
    if (memoire) {
      o.environnement.push_back("MALLOC_MMAP_THRESHOLD_=" + std::to_string(seuil_malloc));
      o.environnement.push_back("MALLOC_TRIM_THRESHOLD_=" + std::to_string(seuil_malloc));
    }
    o.delai_s = 1200;
    s_.emplace(o);
    if (s_->demarree() && s_->demander("1") == "1") {
      auto p = session_console::processus_marques(marque, "/console");
      if (p.size() == 1) pid_ = p[0];
    }
  }
  bool prete() const { return pid_ > 0; }
  // Seconds from the line written to its reply read; the reply in *lu.
  double ligne(const std::string& l, std::string* lu = nullptr) {
    const auto a = horloge::now();
    auto r = s_->demander(l, 300);
    const auto b = horloge::now();
    if (lu) *lu = r.value_or("(none)");
    return secondes(a, b);
  }
  // Seconds per line of `n` copies of `l` written at once, their replies
  // read as they come: the console's own cost of a line, without the
  // wake-ups of a line-by-line dialogue.
  double rafale(const std::string& l, int n) {
    const auto a = horloge::now();
    for (int i = 0; i < n; ++i) s_->envoyer(l);
    for (int i = 0; i < n; ++i) s_->lire_ligne(60);
    return secondes(a, horloge::now()) / n;
  }
  // Resets the resident peak to the present size; the present size.
  long remettre_pic() {
    std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
    return octets("VmRSS:");
  }
  long pic() { return octets("VmHWM:"); }

 private:
  long octets(const char* champ) {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string l; std::getline(f, l);)
      if (l.rfind(champ, 0) == 0) return std::atol(l.c_str() + std::strlen(champ)) * 1024;
    return -1;
  }
  std::optional<session_console::session> s_;
  pid_t pid_ = -1;
};

struct valeur {
  const char* nom;
  std::string ligne;
  std::function<std::vector<double>(const std::vector<double>&)> ancre;
};

void mesurer_valeurs(console_mesuree& c) {
  const std::vector<valeur> cas = {
      {"w = Table[5. Sin[2. Pi k/1000], {k, 0, 99999}]",
       "w = Table[5. Sin[2. Pi k/1000], {k, 0, 99999}]; 0",
       [](const std::vector<double>&) {
         std::vector<double> v(n_valeurs);
         for (size_t k = 0; k < n_valeurs; ++k)
           v[k] = 5. * std::sin(2. * M_PI * static_cast<double>(k) / 1000);
         return v;
       }},
      {"u = 2. w + 1.", "u = 2. w + 1.; 0",
       [](const std::vector<double>& w) {
         std::vector<double> v(w.size());
         for (size_t k = 0; k < w.size(); ++k) v[k] = 2. * w[k] + 1.;
         return v;
       }},
      {"v = w w", "v = w w; 0",
       [](const std::vector<double>& w) {
         std::vector<double> v(w.size());
         for (size_t k = 0; k < w.size(); ++k) v[k] = w[k] * w[k];
         return v;
       }},
      {"r = Range[1., 100000.]", "r = Range[1., 100000.]; 0",
       [](const std::vector<double>&) {
         std::vector<double> v(n_valeurs);
         for (size_t k = 0; k < n_valeurs; ++k) v[k] = 1. + static_cast<double>(k);
         return v;
       }},
  };
  const std::vector<double> w = cas[0].ancre({});
  const double propres = static_cast<double>(n_valeurs * sizeof(double));
  for (const valeur& v : cas) {
    double console = INFINITY, ancre = INFINITY, memoire = 0;
    std::string lu;
    for (int t = 0; t < tours; ++t) {
      const auto a = horloge::now();
      const auto r = v.ancre(w);
      const auto b = horloge::now();
      puits = r[r.size() / 2];
      ancre = std::min(ancre, secondes(a, b));
      const long avant = c.remettre_pic();
      console = std::min(console, c.ligne(v.ligne, &lu));
      memoire = std::max(memoire, static_cast<double>(c.pic() - avant));
    }
    const double ratio = console / ancre, fois = memoire / propres;
    std::printf(
        "%s: %.2f ms, a plain loop %.3f ms, ratio %.1f (goal <= 4) %s; peak memory %.2f MB, "
        "%.1fx the values' %.1f MB (goal <= 4) %s%s\n",
        v.nom, console * 1e3, ancre * 1e3, ratio, verdict(ratio <= 4), memoire / 1e6, fois,
        propres / 1e6, verdict(fois <= 4), lu == "0" ? "" : ("  [reply: " + lu + "]").c_str());
  }
}

// A CSV of the console read back: its header line and its columns.
struct tableau_lu {
  std::string entete;
  std::vector<std::vector<double>> colonnes;
};

tableau_lu lire_csv(const std::string& nom) {
  tableau_lu t;
  std::ifstream f(nom, std::ios::binary);
  std::getline(f, t.entete);
  for (std::string l; std::getline(f, l);) {
    const char* p = l.data();
    const char* fin = p + l.size();
    for (size_t i = 0; p <= fin; ++i) {
      double x = 0;
      auto r = std::from_chars(p, fin, x);
      if (t.colonnes.size() <= i) t.colonnes.emplace_back();
      t.colonnes[i].push_back(x);
      p = r.ptr + 1;
    }
  }
  return t;
}

std::string contenu(const std::string& nom) {
  std::ifstream f(nom, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One buffer, one write, synced: what any writer of these bytes must do.
void ecrire_synchronise(const std::string& nom, const std::string& octets) {
  const int fd = ::open(nom.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, octets.data(), octets.size()) < 0) std::perror(nom.c_str());
  ::fsync(fd);
  ::close(fd);
}

void ecrire_reel(std::string& s, double x, int decimales = -1) {
  char t[32];
  auto r = decimales < 0 ? std::to_chars(t, t + sizeof t, x)
                         : std::to_chars(t, t + sizeof t, x, std::chars_format::fixed, decimales);
  s.append(t, r.ptr);
}

// The anchor of Exporter: the console's header, then the same rows.
std::string csv_ancre(const tableau_lu& t) {
  std::string s;
  s.reserve(t.colonnes.size() * t.colonnes[0].size() * 20);
  s += t.entete;
  s += '\n';
  for (size_t r = 0; r < t.colonnes[0].size(); ++r) {
    for (size_t i = 0; i < t.colonnes.size(); ++i) {
      if (i) s += ',';
      ecrire_reel(s, t.colonnes[i][r]);
    }
    s += '\n';
  }
  return s;
}

// The anchor of Tracer: per curve and per pixel column of an 860-pixel
// frame, the lowest and the highest point, in pixels to three decimals.
std::string svg_ancre(const tableau_lu& t) {
  const auto& ts = t.colonnes[0];
  double y0 = INFINITY, y1 = -INFINITY;
  for (size_t i = 1; i < t.colonnes.size(); ++i)
    for (double v : t.colonnes[i]) y0 = std::min(y0, v), y1 = std::max(y1, v);
  const double x0 = ts.front(), sx = 860 / std::max(ts.back() - x0, 1e-300);
  const double sy = 410 / std::max(y1 - y0, 1e-9);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"600\">\n";
  for (size_t i = 1; i < t.colonnes.size(); ++i) {
    s += "<polyline fill=\"none\" stroke=\"#0060ad\" points=\"";
    const auto& vs = t.colonnes[i];
    for (size_t r = 0; r < vs.size();) {
      const auto colonne = static_cast<long>((ts[r] - x0) * sx);
      size_t bas = r, haut = r, k = r;
      for (; k < vs.size() && static_cast<long>((ts[k] - x0) * sx) == colonne; ++k) {
        if (vs[k] < vs[bas]) bas = k;
        if (vs[k] > vs[haut]) haut = k;
      }
      for (size_t j : {std::min(bas, haut), std::max(bas, haut)}) {
        ecrire_reel(s, 90 + (ts[j] - x0) * sx, 3);
        s += ',';
        ecrire_reel(s, 480 - (vs[j] - y0) * sy, 3);
        s += ' ';
      }
      r = k;
    }
    s += "\"/>\n";
  }
  return s + "</svg>\n";
}

struct forme {
  const char* nom;
  std::vector<std::string> preparation;
};

// Times one console line against its anchor, alternating, best of `tours`.
std::pair<double, double> alterner(console_mesuree& c, const std::string& ligne,
                                   const std::function<void()>& ancre, std::string* lu) {
  double console = INFINITY, meilleure_ancre = INFINITY;
  for (int t = 0; t < tours; ++t) {
    console = std::min(console, c.ligne(ligne, lu));
    const auto a = horloge::now();
    ancre();
    meilleure_ancre = std::min(meilleure_ancre, secondes(a, horloge::now()));
  }
  return {console, meilleure_ancre};
}

void mesurer_fichiers(console_mesuree& c, const std::string& dossier) {
  const std::string dix = "10., 10., 10., 10., 10., 10., 10., 10.";
  const forme formes[] = {
      {"1 x 262100",
       {"iCanConfigEntrees[{0}, {10.}, {}]", "iCanConfigEchantillon[0.1, 262100]",
        "iCanAcquerir[]"}},
      {"8 x 32760",
       {"iCanConfigEntrees[{0, 1, 2, 3, 4, 5, 6, 7}, {" + dix + "}, {}]",
        "iCanConfigEchantillon[10., 32760]", "iCanAcquerir[]"}},
  };
  std::string lu;
  c.ligne("iCanOuvrir[\"SysamSP5\"]", &lu);
  for (const forme& f : formes) {
    for (const std::string& l : f.preparation)
      if (c.ligne(l, &lu); lu != "1") std::printf("  (%s answered %s)\n", l.c_str(), lu.c_str());
    const std::string csv = dossier + "/e.csv", copie = dossier + "/ancre.csv";
    c.ligne("Exporter[\"" + csv + "\"]", &lu);
    const tableau_lu t = lire_csv(csv);
    if (t.colonnes.empty() || lu != "\"" + csv + "\"") {
      std::printf("Exporter %s: not measured, the console answered %s\n", f.nom, lu.c_str());
      continue;
    }
    const bool memes = csv_ancre(t) == contenu(csv);
    auto [console, ancre] = alterner(
        c, "Exporter[\"" + csv + "\"]", [&] { ecrire_synchronise(copie, csv_ancre(t)); }, &lu);
    std::printf(
        "Exporter %s: %.1f ms, a std::to_chars writer of the same bytes (%s) %.1f ms, ratio %.2f "
        "(goal <= 1.5) %s\n",
        f.nom, console * 1e3, memes ? "checked" : "NOT the same bytes", ancre * 1e3,
        console / ancre, verdict(console / ancre <= 1.5));
    const std::string svg = dossier + "/t.svg", autre = dossier + "/ancre.svg";
    auto [trace, ancre_svg] = alterner(
        c, "Tracer[\"" + svg + "\"]", [&] { ecrire_synchronise(autre, svg_ancre(t)); }, &lu);
    struct stat st {};
    ::stat(svg.c_str(), &st);
    const double ko = static_cast<double>(st.st_size) / 1e3;
    std::printf(
        "Tracer SVG %s: %.1f ms, the lowest and highest point per column %.2f ms, ratio %.1f "
        "(goal <= 3) %s; file %.0f KB (goal <= 400) %s\n",
        f.nom, trace * 1e3, ancre_svg * 1e3, trace / ancre_svg, verdict(trace / ancre_svg <= 3), ko,
        verdict(ko <= 400));
  }
}

void mesurer_lignes_courtes(console_mesuree& c) {
  struct cas {
    const char* ligne;
    double reference_us;
  };
  for (const cas& k :
       {cas{"x = 1 + 1", reference_affectation_us}, cas{"Foo[]", reference_inconnue_us}}) {
    std::vector<double> tours_us;
    for (int t = 0; t < 21; ++t) tours_us.push_back(c.rafale(k.ligne, 3000) * 1e6);
    const double us = *std::min_element(tours_us.begin(), tours_us.end());
    // A tenth above the reference is the noise of two runs on a shared machine.
    std::printf(
        "per line, %s: %.2f us (3000 lines sent at once, best of 21); before: %.2f us (goal <= "
        "%.2f us, the reference and a tenth) %s\n",
        k.ligne, us, k.reference_us, k.reference_us * 1.1, verdict(us <= k.reference_us * 1.1));
  }
}

}  // namespace

int pas_de_console(const char* dossier) {
  rmdir(dossier);
  std::printf(
      "bench_console_lignes: the console did not start (console and acquisition in the "
      "same folder?)\n");
  return 1;
}

// Arguments: the parts to run (valeurs, fichiers, lignes); none: all.
int main(int argc, char** argv) {
  auto partie = [&](const char* nom) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], nom) == 0) return true;
    return false;
  };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char modele[] = "/tmp/bench_console_XXXXXX";
  if (!mkdtemp(modele)) return 1;
  const std::string dossier = modele;
  if (partie("valeurs")) {
    // Both sides map every large block and give it back at once.
    mallopt(M_MMAP_THRESHOLD, seuil_malloc);
    mallopt(M_TRIM_THRESHOLD, seuil_malloc);
    console_mesuree c(true);
    if (!c.prete()) return pas_de_console(modele);
    mesurer_valeurs(c);
  }
  // The files and the short lines as a console runs, with malloc's own
  // settings; the anchors keep their buffers' pages from one round to the
  // next as a warm process does.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  if (partie("fichiers") || partie("lignes")) {
    console_mesuree c(false);
    if (!c.prete()) return pas_de_console(modele);
    if (partie("fichiers")) mesurer_fichiers(c, dossier);
    if (partie("lignes")) mesurer_lignes_courtes(c);
  }
  for (const char* f : {"/e.csv", "/ancre.csv", "/t.svg", "/ancre.svg"})
    std::remove((dossier + f).c_str());
  rmdir(modele);
  return 0;
}
