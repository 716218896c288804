#include "enregistreur.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "trace.h"

#if defined(_WIN32)
#include "chargement_unite.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace enregistreur {

namespace {

// A run of empty reads is written at least once a second, so that a driver
// polling a unit that fell silent shows in the trace while it waits.
constexpr std::int64_t duree_max_suite_us = 1'000'000;

std::string_view sans_blancs(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

std::FILE* ouvrir_fichier(const std::string& chemin, const char* mode) {
#if defined(_WIN32)
  return _wfopen(unite::en_large(chemin).c_str(), unite::en_large(mode).c_str());
#else
  return std::fopen(chemin.c_str(), mode);
#endif
}

// The variable's value (UTF-8), empty when it is not set.
std::string valeur_variable(const char* nom) {
#if defined(_WIN32)
  const std::wstring n = unite::en_large(nom);
  const DWORD taille = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (taille == 0) return {};
  std::wstring v(taille, L'\0');
  const DWORD lu = GetEnvironmentVariableW(n.c_str(), v.data(), taille);
  if (lu == 0 || lu >= taille) return {};
  v.resize(lu);
  return unite::en_utf8(v);
#else
  const char* v = std::getenv(nom);
  return v ? v : "";
#endif
}

// The trace file named by the variable (key trace=FILE), or empty. Items and
// error lines as the simulated units read theirs.
std::string trace_configuree(const char* variable) {
  const std::string valeur = valeur_variable(variable);
  std::string trace;
  std::string_view texte = valeur;
  while (!texte.empty()) {
    const auto fin = texte.find(';');
    const std::string_view item = sans_blancs(texte.substr(0, fin));
    texte = fin == std::string_view::npos ? std::string_view() : texte.substr(fin + 1);
    if (item.empty()) continue;
    const auto egal = item.find('=');
    if (egal == std::string_view::npos) {
      std::fprintf(stderr, "%s : item sans '=' '%.*s' ignore\n", variable,
                   static_cast<int>(item.size()), item.data());
      continue;
    }
    const std::string_view cle = sans_blancs(item.substr(0, egal));
    const std::string_view v = sans_blancs(item.substr(egal + 1));
    const char* quoi = nullptr;
    if (cle != "trace")
      quoi = "cle inconnue";
    else if (v.empty())
      quoi = "valeur incorrecte pour la cle";
    if (quoi) {
      std::fprintf(stderr, "%s : %s '%.*s' (valeur '%.*s' ignoree, defaut garde)\n", variable, quoi,
                   static_cast<int>(cle.size()), cle.data(), static_cast<int>(v.size()), v.data());
      continue;
    }
    trace = std::string(v);
  }
  return trace;
}

// The folder of the running program, separator included; empty when the
// system cannot tell.
std::string dossier_programme() {
#if defined(_WIN32)
  return unite::en_utf8(unite::dossier_programme());
#else
  char chemin[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof chemin) return {};
  std::string s(chemin, static_cast<std::size_t>(n));
  const auto p = s.find_last_of('/');
  if (p == std::string::npos) return {};
  return s.substr(0, p + 1);
#endif
}

long numero_processus() {
#if defined(_WIN32)
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

}  // namespace

enregistreur::enregistreur(const description& d)
    : d_(d), origine_(std::chrono::steady_clock::now()) {
  const std::string dossier = dossier_programme();
  std::string chemin = trace_configuree(d_.variable);
  if (chemin.empty()) chemin = dossier + d_.trace_defaut;
  ouvrir_trace(chemin);
  if (trace_)
    ecrire_ligne("chargement " + std::string(d_.bibliotheque) + " " +
                 std::to_string(numero_processus()));
  charger(dossier);
}

enregistreur::~enregistreur() {
  std::lock_guard<std::mutex> garde(verrou_);
  vider_suite();
  if (trace_) std::fclose(trace_);
#if defined(_WIN32)
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
#else
  if (module_) dlclose(module_);
#endif
}

void enregistreur::ouvrir_trace(const std::string& chemin) {
  const std::string version = simulation::ligne_version(d_.unite);
  // Appended to, once it is known to be a trace of this unit and version:
  // a reopened unit goes on in the same file, and no other file is spoilt.
  if (std::FILE* existante = ouvrir_fichier(chemin, "rb")) {
    char debut[128] = {};
    const std::size_t n = std::fread(debut, 1, sizeof debut - 1, existante);
    std::fclose(existante);
    const std::string_view lu(debut, n);
    if (n > 0 && lu.substr(0, lu.find('\n')) != version) {
      std::fprintf(stderr, "%s : '%s' n'est pas une trace '%s' : rien n'est enregistre\n",
                   d_.variable, chemin.c_str(), version.c_str());
      return;
    }
  }
  // Binary: on Windows a text stream would end every line with "\r\n".
  trace_ = ouvrir_fichier(chemin, "ab");
  if (!trace_) {
    std::fprintf(stderr, "%s : trace '%s' impossible a ouvrir (%s) : rien n'est enregistre\n",
                 d_.variable, chemin.c_str(), std::strerror(errno));
    return;
  }
  std::fseek(trace_, 0, SEEK_END);
  if (std::ftell(trace_) == 0) ecrire_ligne(version);
}

void enregistreur::charger(const std::string& dossier) {
  if (dossier.empty()) {
    erreur(std::string(d_.bibliotheque) + " introuvable : dossier du programme inconnu");
    return;
  }
  // From the program's folder only, by its whole path, as the driver
  // itself loads a unit's library: no other folder is searched.
  const std::string chemin = dossier + d_.bibliotheque;
#if defined(_WIN32)
  // The library's own dependencies are looked for beside it.
  HMODULE m =
      LoadLibraryExW(unite::en_large(chemin).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m) {
    erreur(std::string(d_.bibliotheque) + " introuvable a cote du programme (erreur " +
           std::to_string(GetLastError()) + ")");
    return;
  }
  module_ = m;
#else
  module_ = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* pourquoi = dlerror();
    erreur(std::string(d_.bibliotheque) + " introuvable a cote du programme (" +
           (pourquoi ? pourquoi : "?") + ")");
    return;
  }
#endif
  for (const std::string_view nom : d_.points) {
    const std::string n(nom);
#if defined(_WIN32)
    void (*p)() =
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(module_), n.c_str()));
#else
    void* adresse = dlsym(module_, n.c_str());
    void (*p)() = nullptr;
    static_assert(sizeof p == sizeof adresse);
    std::memcpy(&p, &adresse, sizeof p);
#endif
    if (!p) {
      erreur(std::string(d_.bibliotheque) + " n'a pas le point d'entree " + n);
#if defined(_WIN32)
      FreeLibrary(static_cast<HMODULE>(module_));
#else
      dlclose(module_);
#endif
      module_ = nullptr;
      points_.clear();
      return;
    }
    points_.push_back(p);
  }
  chargee_ = true;
}

void enregistreur::erreur(const std::string& texte) {
  std::fprintf(stderr, "%s : %s ; %s.dll se comporte comme une bibliotheque absente\n", d_.variable,
               texte.c_str(), d_.unite);
  if (trace_) ecrire_ligne("erreur " + texte);
}

std::int64_t enregistreur::maintenant_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               origine_)
      .count();
}

char enregistreur::fil() {
  const auto moi = std::this_thread::get_id();
  if (!premier_connu_) {
    premier_connu_ = true;
    premier_ = moi;
  }
  return moi == premier_ ? 'p' : 'a';
}

void enregistreur::ecrire_ligne(const std::string& ligne) {
  if (!trace_) return;
  std::fwrite(ligne.data(), 1, ligne.size(), trace_);
  std::fputc('\n', trace_);
  // Each line reaches the file at once: a session that ends in a crash
  // keeps its trace up to the last call.
  std::fflush(trace_);
}

void enregistreur::vider_suite() {
  if (!suite_.active) return;
  simulation::ligne_journal l("LireFifo");
  l.resultat(suite_.resultat);
  ecrire_ligne(simulation::ligne_appel(suite_.debut, suite_.fin - suite_.debut, suite_.fil, l) +
               " x" + std::to_string(suite_.nombre));
  suite_ = {};
}

enregistreur::appel::appel(enregistreur& e)
    : e_(e), garde_(e.verrou_), debut_(e.maintenant_us()), fil_(e.fil()) {}

void enregistreur::appel::fin(const simulation::ligne_journal& ligne) {
  const std::int64_t t = e_.maintenant_us();
  e_.vider_suite();
  e_.ecrire_ligne(simulation::ligne_appel(debut_, t - debut_, fil_, ligne));
}

void enregistreur::appel::fin_vide(int resultat) {
  const std::int64_t t = e_.maintenant_us();
  auto& s = e_.suite_;
  if (s.active && (s.fil != fil_ || s.resultat != resultat || t - s.debut > duree_max_suite_us))
    e_.vider_suite();
  if (!s.active) {
    s.active = true;
    s.fil = fil_;
    s.resultat = resultat;
    s.debut = debut_;
  }
  ++s.nombre;
  s.fin = t;
}

// ---- instance ----

enregistreur& instance::operator()() {
  std::call_once(fait_, [this] { e_ = new enregistreur(d_()); });
  return *e_;
}

void instance::liberer() {
  delete e_;
  e_ = nullptr;
}

instance::~instance() {
#if !defined(_WIN32)
  // dlclose, or the end of a process that returned from main: on POSIX the
  // driver ends with _Exit, which runs no destructor.
  liberer();
#endif
}

#if defined(_WIN32)
int instance::dll_main(unsigned long raison, void* reserve) {
  if (raison == DLL_PROCESS_DETACH && reserve == nullptr) liberer();
  return TRUE;
}
#endif

}  // namespace enregistreur
