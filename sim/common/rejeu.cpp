#include "rejeu.h"

#include <algorithm>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace simulation {

namespace {

using horloge_murale = std::chrono::steady_clock;

// A wait far beyond any session is cut at a day, as the card's own waits are.
constexpr std::int64_t attente_max_us = 86'400'000'000;

std::string citer(std::string_view s) {
  // A long call (a table) is shown by its head: the line must stay readable.
  constexpr std::size_t longueur_max = 200;
  if (s.size() <= longueur_max) return "'" + std::string(s) + "'";
  return "'" + std::string(s.substr(0, longueur_max)) + "...'";
}

}  // namespace

rejeu::rejeu(const std::string& chemin, std::string_view unite,
             const std::vector<std::string_view>& noms, rythme cadence, std::string_view variable,
             journal& j, std::FILE* erreurs)
    : cadence_(cadence), variable_(variable), chemin_(chemin), journal_(j), erreurs_(erreurs) {
  std::string raison;
  bool lue = false;
  try {
    lue = lire_trace(chemin, unite, noms, trace_, raison);
  } catch (const std::bad_alloc&) {
    // A 32-bit process may not hold a trace that its file system does:
    // the unit is loaded while the library loads, and must not fail there.
    raison = "trop grande pour la memoire";
  }
  if (!lue) {
    trace_.appels.clear();
    refusee_ = true;
    muette_ = true;
    const std::string ligne =
        variable_ + " : trace '" + chemin_ + "' refusee : " + raison + " ; l'unite ne repond pas";
    if (erreurs_) std::fprintf(erreurs_, "%s\n", ligne.c_str());
    journal_.ecrire(ligne);
  }
}

std::size_t rejeu::restants() const {
  std::size_t n = 0;
  for (int fil = 0; fil < 2; ++fil)
    for (std::size_t i = prochain(fil, curseur_[fil]); i < trace_.appels.size();
         i = prochain(fil, i + 1))
      ++n;
  return n;
}

std::size_t rejeu::prochain(int fil, std::size_t depuis) const {
  const char f = fil == 0 ? 'p' : 'a';
  while (depuis < trace_.appels.size() && trace_.appels[depuis].fil != f) ++depuis;
  return depuis;
}

int rejeu::fil_appelant() {
  const auto moi = std::this_thread::get_id();
  if (!premier_connu_) {
    premier_connu_ = true;
    premier_ = moi;
  }
  return moi == premier_ ? 0 : 1;
}

bool rejeu::est_suite_vide(std::size_t i) const {
  return i < trace_.appels.size() && trace_.appels[i].repetitions > 0;
}

void rejeu::diverger(std::size_t i, std::string_view appel) {
  muette_ = true;
  std::string ligne = variable_ + " : divergence du rejeu, ";
  if (i < trace_.appels.size()) {
    const auto& a = trace_.appels[i];
    ligne += "ligne " + std::to_string(a.ligne) + " de la trace " + citer(chemin_) + " : trace " +
             citer(a.appel) + ", appel " + citer(appel);
  } else {
    ligne += "apres la fin de la trace " + citer(chemin_) + " : appel " + citer(appel);
  }
  ligne += " ; l'unite ne repond plus";
  if (erreurs_) std::fprintf(erreurs_, "%s\n", ligne.c_str());
  journal_.ecrire(ligne);
}

bool rejeu::entrer(const appel_trace& a) {
  if (section_connue_ && a.section <= section_) return false;
  const bool nouvelle = section_connue_;
  section_connue_ = true;
  section_ = a.section;
  // Times count from each load of the recorder: this call was at temps_us.
  origine_ = horloge_murale::now() - std::chrono::microseconds(a.temps_us);
  return nouvelle;
}

horloge_murale::time_point rejeu::echeance(const appel_trace& a, bool avec_duree) const {
  const std::int64_t t = a.temps_us + (avec_duree ? a.duree_us : 0);
  const auto maintenant = horloge_murale::now();
  const auto voulu = origine_ + std::chrono::microseconds(t);
  const auto borne = maintenant + std::chrono::microseconds(attente_max_us);
  return std::min(voulu, borne);
}

rejeu::reponse rejeu::consommer(std::size_t i, int fil, bool attendre) {
  const appel_trace& a = trace_.appels[i];
  curseur_[fil] = i + 1;
  reponse r;
  r.muette = false;
  r.resultats = &a.resultats;
  r.nouvelle_section = entrer(a);
  // A call of an older load than the current one has no time to keep.
  if (attendre && cadence_ == rythme::reel && a.section == section_)
    std::this_thread::sleep_until(echeance(a, true));
  return r;
}

rejeu::reponse rejeu::repondre(const std::string& appel) {
  const int fil = fil_appelant();
  if (muette_) return {};
  std::size_t i = prochain(fil, curseur_[fil]);
  // Empty reads the trace had before this call: the driver made as many
  // as it needed this time.
  while (est_suite_vide(i)) i = prochain(fil, i + 1);
  if (i >= trace_.appels.size() || trace_.appels[i].appel != appel) {
    diverger(i, appel);
    return {};
  }
  return consommer(i, fil, true);
}

rejeu::reponse rejeu::lire_fifo() {
  const int fil = fil_appelant();
  if (muette_) return {};
  const std::size_t i = prochain(fil, curseur_[fil]);
  reponse vide;
  vide.muette = false;
  vide.lecture_vide = true;
  if (est_suite_vide(i)) vide.vide = trace_.appels[i].resultats[0];
  // A long wait is several runs in a row (the recorder closes one each second).
  std::size_t livraison = i;
  while (est_suite_vide(livraison)) livraison = prochain(fil, livraison + 1);
  const bool livre = livraison < trace_.appels.size() &&
                     trace_.appels[livraison].nom == "LireFifo" && !est_suite_vide(livraison);
  if (!livre) {
    // A run of empty reads followed by another call: the FIFO stays
    // empty until the driver makes that call.
    if (est_suite_vide(i)) return vide;
    diverger(i, "LireFifo");
    return {};
  }
  const appel_trace& a = trace_.appels[livraison];
  if (cadence_ == rythme::reel) {
    entrer(a);
    // Not due yet: the FIFO has nothing at this time.
    if (a.section == section_ && horloge_murale::now() < echeance(a, false)) return vide;
  }
  return consommer(livraison, fil, false);
}

void epingler_bibliotheque(const void* adresse) {
#if defined(_WIN32)
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     static_cast<LPCSTR>(adresse), &module);
#else
  Dl_info info{};
  if (dladdr(adresse, &info) == 0 || info.dli_fname == nullptr) return;
  // One more reference that is never given back, and never unloaded.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace simulation
