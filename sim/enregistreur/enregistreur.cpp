#include "enregistreur.h"

#include <cerrno>
#include <cstdio>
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
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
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

// The last system error, as a text for the lines on standard error.
std::string erreur_systeme() {
#if defined(_WIN32)
  return "erreur " + std::to_string(GetLastError());
#else
  return std::strerror(errno);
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
  if (trace_.ouvert())
    ecrire_ligne("chargement " + std::string(d_.bibliotheque) + " " +
                 std::to_string(numero_processus()));
  charger(dossier);
}

enregistreur::~enregistreur() {
  std::lock_guard<std::mutex> garde(verrou_);
  vider_suite();
#if defined(_WIN32)
  if (trace_.ouvert()) CloseHandle(trace_.poignee);
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
#else
  if (trace_.ouvert()) close(trace_.descripteur);
  if (module_) dlclose(module_);
#endif
}

#if defined(_WIN32)
void enregistreur::ceder(void*& module, void*& trace) {
  module = module_;
  trace = trace_.poignee;
  module_ = nullptr;
  trace_.poignee = nullptr;
}

bool enregistreur::fichier_trace::ouvert() const { return poignee != nullptr; }

bool enregistreur::fichier_trace::ecrire_a(std::uint64_t position, const std::string& octets) {
  OVERLAPPED ou{};
  ou.Offset = static_cast<DWORD>(position);
  ou.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD ecrits = 0;
  return WriteFile(poignee, octets.data(), static_cast<DWORD>(octets.size()), &ecrits, &ou) &&
         ecrits == octets.size();
}
#else
bool enregistreur::fichier_trace::ouvert() const { return descripteur >= 0; }

bool enregistreur::fichier_trace::ecrire_a(std::uint64_t position, const std::string& octets) {
  std::size_t fait = 0;
  while (fait < octets.size()) {
    const ssize_t n = pwrite(descripteur, octets.data() + fait, octets.size() - fait,
                             static_cast<off_t>(position + fait));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    fait += static_cast<std::size_t>(n);
  }
  return true;
}
#endif

void enregistreur::ouvrir_trace(const std::string& chemin) {
  const std::string version = simulation::ligne_version(d_.unite);
  // Read and written at explicit offsets, never through a text stream (on
  // Windows every line would end with "\r\n"). Shared for reading and
  // writing, so that a reopened unit's recorder goes on in the same file
  // while an earlier one still holds it.
#if defined(_WIN32)
  HANDLE h = CreateFileW(unite::en_large(chemin).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool ouvert = h != INVALID_HANDLE_VALUE;
#else
  const int h = open(chemin.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const bool ouvert = h >= 0;
#endif
  if (!ouvert) {
    std::fprintf(stderr, "%s : trace '%s' impossible a ouvrir (%s) : rien n'est enregistre\n",
                 d_.variable, chemin.c_str(), erreur_systeme().c_str());
    return;
  }
  char debut[128] = {};
  std::uint64_t taille = 0;
#if defined(_WIN32)
  LARGE_INTEGER t{};
  GetFileSizeEx(h, &t);
  taille = static_cast<std::uint64_t>(t.QuadPart);
  OVERLAPPED ou{};
  DWORD lus = 0;
  if (taille > 0 && !ReadFile(h, debut, sizeof debut - 1, &lus, &ou)) lus = 0;
  const std::size_t n = lus;
#else
  struct stat etat {};
  if (fstat(h, &etat) == 0) taille = static_cast<std::uint64_t>(etat.st_size);
  const ssize_t l = taille > 0 ? pread(h, debut, sizeof debut - 1, 0) : 0;
  const std::size_t n = l > 0 ? static_cast<std::size_t>(l) : 0;
#endif
  // Appended to, once it is known to be a trace of this unit and version:
  // a reopened unit goes on in the same file, and no other file is spoilt.
  const std::string_view lu(debut, n);
  if (taille > 0 && lu.substr(0, lu.find('\n')) != version) {
    std::fprintf(stderr, "%s : '%s' n'est pas une trace '%s' : rien n'est enregistre\n",
                 d_.variable, chemin.c_str(), version.c_str());
#if defined(_WIN32)
    CloseHandle(h);
#else
    close(h);
#endif
    return;
  }
#if defined(_WIN32)
  trace_.poignee = h;
#else
  trace_.descripteur = h;
#endif
  trace_.fin = taille;
  if (taille == 0) ecrire_ligne(version);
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
  if (trace_.ouvert()) ecrire_ligne("erreur " + texte);
}

std::int64_t enregistreur::maintenant_us() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               origine_)
      .count();
}

// Must run under the lock, since it sets premier_ at the first call. That thread is 'p' from then
// on, even if it was not the one that built the recorder.
char enregistreur::fil() {
  const auto moi = std::this_thread::get_id();
  if (!premier_connu_) {
    premier_connu_ = true;
    premier_ = moi;
  }
  return moi == premier_ ? 'p' : 'a';
}

void enregistreur::ecrire_ligne(const std::string& ligne) {
  if (!trace_.ouvert()) return;
  // Each line reaches the file at once: a session that ends in a crash
  // keeps its trace up to the last call.
  const std::string octets = ligne + "\n";
  if (trace_.ecrire_a(trace_.fin, octets)) trace_.fin += octets.size();
}

std::string enregistreur::ligne_suite() const {
  simulation::ligne_journal l("LireFifo");
  l.resultat(suite_.resultat);
  return simulation::ligne_appel(suite_.debut, suite_.fin - suite_.debut, suite_.fil, l) + " x" +
         std::to_string(suite_.nombre);
}

// The open run, just after the lines kept: its start, count and length only
// grow, so each writing covers the one before.
void enregistreur::ecrire_suite() {
  if (trace_.ouvert()) trace_.ecrire_a(trace_.fin, ligne_suite() + "\n");
}

void enregistreur::vider_suite() {
  if (!suite_.active) return;
  ecrire_ligne(ligne_suite());
  suite_ = {};
}

// Members are initialised in the order of their declaration: the lock is taken first, then the
// clock is read. Time spent waiting for another thread's call is thus not counted in this call's
// duration, and fil() runs protected.
enregistreur::appel::appel(enregistreur& e)
    : e_(e), garde_(e.verrou_), debut_(e.maintenant_us()), fil_(e.fil()) {}

void enregistreur::appel::fin(const simulation::ligne_journal& ligne) {
  // Read before the pending run is flushed, so that the disk's time is not charged to the vendor's
  // call.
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
  e_.ecrire_suite();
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
  // FreeLibrary while the process goes on: the driver's close, no thread
  // left in the library. The loader's lock is held here, under which no
  // library may be freed; the pool's thread calls FreeLibrary and
  // CloseHandle themselves (each takes one argument and returns a BOOL, as
  // a work item does) once the lock is given back. The recorder's memory
  // stays: a few hundred bytes per unload.
  if (raison == DLL_PROCESS_DETACH && reserve == nullptr && e_ != nullptr) {
    void* module = nullptr;
    void* trace = nullptr;
    e_->ceder(module, trace);
    const auto travail = [](auto fonction) {
      return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(fonction));
    };
    if (module) QueueUserWorkItem(travail(&FreeLibrary), module, WT_EXECUTEDEFAULT);
    if (trace) QueueUserWorkItem(travail(&CloseHandle), trace, WT_EXECUTEDEFAULT);
  }
  return TRUE;
}
#endif

}  // namespace enregistreur
