// The fault's configuration, the call counters and the fault's effects that do
// not depend on the entry point (the witness line, the call that never
// returns). Each fault library links its own copy, so each counts its own
// calls from its own load.
#include "panne.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace pannes {

namespace {

// The order must follow the `point` enumeration: lire() stores the index found here as the point,
// and appel() compares it with its argument.
constexpr const char* noms[nb_points] = {"Present",
                                         "Reset",
                                         "LireRegistre",
                                         "EcrireRegistre",
                                         "TailleTransfertFifo",
                                         "ViderFifo",
                                         "LireFifo",
                                         "EcrireFifo",
                                         "RecupereCalibration",
                                         "SystemePresent",
                                         "RenvoyerSysteme",
                                         "EcrireCalibreEA",
                                         "ProgrammerEtatSysteme",
                                         "ProgrammerDeclenchement",
                                         "PreparerAcquisition",
                                         "AcquerirTable",
                                         "PreparerEmission",
                                         "EmettreSorties",
                                         "EcrireSA_Entier",
                                         "LireEA_Entier",
                                         "ProgrammerAccesRapide"};

// Same rule as above: lire() casts the index to `mode`, and temoigner() casts it back to find the
// name.
constexpr const char* noms_modes[] = {"echec", "rien", "dechets", "bloque"};

// What PANNES asked for. Calls are numbered from 1, so `appel` at 0 means that none was given.
struct configuration {
  int point = -1;  // none: every call goes through
  long long appel = 0;
  mode m = mode::echec;
  std::optional<int64_t> valeur;
  bool suite = false;
  std::string temoin;
  std::string comptes;
};

// The views aren't NUL-terminated, so each is printed with an explicit length.
void signaler(std::string_view cle, std::string_view valeur) {
  std::fprintf(stderr, "PANNES : valeur incorrecte pour la cle '%.*s' : '%.*s' (aucune panne)\n",
               static_cast<int>(cle.size()), cle.data(), static_cast<int>(valeur.size()),
               valeur.data());
}

// The whole text must be a decimal number in range: "12" gives 12, while "12x", an empty text or
// an overflow gives nothing. The copy provides the terminating NUL that strtoll needs.
std::optional<long long> entier(std::string_view texte) {
  std::string s(texte);
  if (s.empty()) return std::nullopt;
  char* fin = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &fin, 10);
  if (errno != 0 || *fin != '\0') return std::nullopt;
  return v;
}

std::string_view sans_blancs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A configuration that cannot be read plays no fault at all, rather than a
// fault nobody asked for.
configuration lire() {
  configuration c;
  const char* texte = std::getenv("PANNES");
  if (texte == nullptr) return c;
  std::string_view reste(texte);
  bool correcte = true;
  while (!reste.empty()) {
    // Without a further ';', `p` is npos: substr then takes all that is left and `reste` becomes
    // empty, which ends the loop.
    size_t p = reste.find(';');
    std::string_view item = sans_blancs(reste.substr(0, p));
    reste = p == std::string_view::npos ? std::string_view{} : reste.substr(p + 1);
    if (item.empty()) continue;
    // An item without '=' is taken whole as the key, with an empty value, and no key accepts that.
    size_t egal = item.find('=');
    std::string_view cle = sans_blancs(item.substr(0, egal));
    std::string_view val =
        egal == std::string_view::npos ? std::string_view{} : sans_blancs(item.substr(egal + 1));
    // Stays false for an unknown key as well as for a bad value, so a misspelt key cancels the
    // fault too.
    bool lu = false;
    if (cle == "point") {
      for (int i = 0; i < nb_points; ++i)
        if (val == noms[i]) c.point = i, lu = true;
    } else if (cle == "appel") {
      auto v = entier(val);
      if (v && *v >= 1) c.appel = *v, lu = true;
    } else if (cle == "mode") {
      for (int i = 0; i < 4; ++i)
        if (val == noms_modes[i]) c.m = static_cast<mode>(i), lu = true;
    } else if (cle == "valeur") {
      auto v = entier(val);
      if (v) c.valeur = *v, lu = true;
    } else if (cle == "suite") {
      if (val == "0" || val == "1") c.suite = val == "1", lu = true;
    } else if (cle == "temoin") {
      if (!val.empty()) c.temoin = std::string(val), lu = true;
    } else if (cle == "comptes") {
      if (!val.empty()) c.comptes = std::string(val), lu = true;
    }
    // Reading goes on after an error, so one run reports every bad item.
    if (!lu) {
      signaler(cle, val);
      correcte = false;
    }
  }
  // A point without its call number is incomplete: "point=Present" alone is refused.
  if (correcte && c.point >= 0 && c.appel == 0) {
    signaler("appel", "");
    correcte = false;
  }
  if (!correcte) return {};
  return c;
}

void ajouter(const std::string& fichier, const char* texte, size_t longueur) {
  // O_APPEND puts each write at the end of the file, so lines already there are kept. If the file
  // can't be opened the line is dropped silently and the call under test goes on.
  int fd = ::open(fichier.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ecrit = ::write(fd, texte, longueur);
  (void)ecrit;
  ::close(fd);
}

// Read once, when the library is loaded; later changes to PANNES have no effect. It must stay
// defined before `bilan_`: objects of one file are destroyed in reverse order, and the destructor
// of `bilan_` still reads it.
const configuration config = lire();
std::atomic<long long> compteurs[nb_points];
std::atomic<bool> temoin_ecrit{false};

void temoigner(point p, long long n) {
  // exchange lets a single caller through even when threads strike together, so with suite=1 only
  // the first strike is recorded.
  if (config.temoin.empty() || temoin_ecrit.exchange(true)) return;
  // The buffer must hold the longest line, because snprintf returns the untruncated length and
  // that length is what gets written. The longest name has 23 characters, the longest mode 7 and
  // the number at most 19, well under 128.
  char ligne[128];
  int l = std::snprintf(ligne, sizeof ligne, "%s %lld %s\n", noms[p], n,
                        noms_modes[static_cast<int>(config.m)]);
  ajouter(config.temoin, ligne, static_cast<size_t>(l));
}

// The calls of each entry point, written when the library is unloaded (the
// unit's close), so that a session without a fault tells how far N goes.
struct bilan {
  // Entry points that were never called are left out, and the text goes out in one write.
  ~bilan() {
    if (config.comptes.empty()) return;
    std::string texte;
    for (int i = 0; i < nb_points; ++i) {
      long long n = compteurs[i].load();
      if (n > 0) texte += std::string(noms[i]) + " " + std::to_string(n) + "\n";
    }
    ajouter(config.comptes, texte.data(), texte.size());
  }
} bilan_;

}  // namespace

// Counts the call and tells whether the fault strikes it; no value means the call goes through.
// With appel=3, calls 1 and 2 go through, 3 is struck and 4 goes through again, unless suite=1,
// which strikes every call from 3 on.
std::optional<mode> appel(point p) {
  // Counted before the point is compared, so the totals in `comptes` cover all entry points.
  // fetch_add returns the old value, hence the + 1, and gives each thread its own number.
  const long long n = compteurs[p].fetch_add(1, std::memory_order_relaxed) + 1;
  if (p != config.point) return std::nullopt;
  if (n != config.appel && !(config.suite && n > config.appel)) return std::nullopt;
  // Must come before the endless wait below, or a blocked call would leave no witness.
  temoigner(p, n);
  if (config.m == mode::bloque)
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  return config.m;
}

std::optional<int64_t> valeur() { return config.valeur; }

// RTLD_NOW makes a missing dependency fail here rather than at some later call, and RTLD_LOCAL
// keeps the library's symbols out of the lookups of libraries loaded afterwards. The path is kept
// for the message in chercher(), so the caller's string must outlive this object.
reelle::reelle(const char* chemin) : dl_(dlopen(chemin, RTLD_NOW | RTLD_LOCAL)), chemin_(chemin) {
  if (dl_ == nullptr) {
    std::fprintf(stderr, "PANNES : %s ne se charge pas : %s\n", chemin, dlerror());
    std::abort();
  }
}

// Function pointers obtained from chercher() must not be used after this, as the library may be
// unloaded.
reelle::~reelle() { dlclose(dl_); }

// Never returns null: a missing symbol ends the process with a message, so callers needn't test
// the result.
void* reelle::chercher(const char* nom) {
  void* f = dlsym(dl_, nom);
  if (f == nullptr) {
    std::fprintf(stderr, "PANNES : %s n'a pas %s\n", chemin_, nom);
    std::abort();
  }
  return f;
}

}  // namespace pannes
