/*
 * Plays the host for a program that runs in another thread of the same process. A test calls
 * demarrer, then lire_installation to drain the definitions that precede the first reply, then
 * pairs envoyer or appeler with reponse, and ends with statut. Each step that uses the link first
 * sets the shared deadline, which the link's yield function checks during waits.
 */
#include "programme_essai.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "hote.h"
#include "lien.h"

namespace essai {
namespace {

using horloge = std::chrono::steady_clock;
std::atomic<horloge::rep> echeance{0};

// Replaces the previous deadline and covers all that follows until the next call:
// lire_installation has ten seconds in total, not ten for each expression.
void armer(double delai_s) {
  auto fin = horloge::now() +
             std::chrono::duration_cast<horloge::duration>(std::chrono::duration<double>(delai_s));
  echeance = fin.time_since_epoch().count();
}

// The host gives up any wait past its deadline.
int attente_hote(MLINK, MLYieldParameters) {
  return horloge::now().time_since_epoch().count() > echeance.load() ? 1 : 0;
}

// Quotes and backslashes are escaped, so a"b is written "a\"b".
std::string chaine(const char* s) {
  std::string r = "\"";
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\') r += '\\';
    r += *s;
  }
  return r + '"';
}

// A failure at any depth drops the whole text, so a caller never sees half an expression.
std::optional<std::string> lire(MLINK lien, int profondeur) {
  if (profondeur > 64) return std::nullopt;
  switch (MLGetNext(lien)) {
    case MLTKINT: {
      int64_t n;
      if (!MLGetInteger64(lien, &n)) return std::nullopt;
      return std::to_string(n);
    }
    case MLTKREAL: {
      double x;
      if (!MLGetReal(lien, &x)) return std::nullopt;
      char t[40];
      // Seventeen digits tell any two doubles apart. A whole real has no decimal point: 1.0 is
      // written 1, like the integer.
      std::snprintf(t, sizeof t, "%.17g", x);
      return std::string(t);
    }
    case MLTKSTR: {
      const char* s;
      if (!MLGetString(lien, &s)) return std::nullopt;
      std::string r = chaine(s);
      MLDisownString(lien, s);
      return r;
    }
    case MLTKSYM: {
      const char* s;
      if (!MLGetSymbol(lien, &s)) return std::nullopt;
      std::string r = s;
      MLDisownSymbol(lien, s);
      return r;
    }
    case MLTKFUNC: {
      long n;
      const char* tete;
      // The head has to be a symbol; an expression whose head is itself a function is not read.
      if (!MLGetArgCount(lien, &n) || !MLGetSymbol(lien, &tete)) return std::nullopt;
      std::string r = std::string(tete) + "[";
      MLDisownSymbol(lien, tete);
      for (long i = 0; i < n; ++i) {
        auto a = lire(lien, profondeur + 1);
        if (!a) return std::nullopt;
        r += (i ? ", " : "") + *a;
      }
      return r + "]";
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> lire_expression(MLINK lien) { return lire(lien, 0); }

programme::programme() {
  env_ = MLInitialize(nullptr);
  int erreur = 0;
  hote_ = hote::ecouter(env_, &erreur);
  // A failure to listen is not reported here: hote_ stays null and demarrer returns false.
  if (hote_) MLSetYieldFunction(hote_, attente_hote);
}

programme::~programme() {
  if (fil_.joinable()) {
    if (resultat_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // The flag and the closed link come before the join, which would otherwise wait for a
      // program still waiting on its host.
      fin_demandee = 1;  // the program's waits give up
      if (hote_) MLClose(hote_);
      hote_ = nullptr;
    }
    fil_.join();
  }
  if (hote_) MLClose(hote_);
  MLDeinitialize(env_);
  if (IsWindow(fenetre_icone)) DestroyWindow(fenetre_icone);
  fenetre_icone = nullptr;
}

void programme::fermer() {
  if (hote_) MLClose(hote_);
  hote_ = nullptr;
}

bool programme::demarrer() {
  if (hote_ == nullptr) return false;
  std::string ligne = "-linkmode connect -linkname " + std::to_string(hote::port(hote_)) +
                      "@127.0.0.1 -linkprotocol TCPIP";
  // The task owns its copy of the line, and mutable makes that copy writable, so the buffer handed
  // to the program lasts as long as its run.
  std::packaged_task<int()> tache([ligne]() mutable {
    return executer_programme(GetModuleHandleA(nullptr), ligne.data(), SW_SHOWDEFAULT);
  });
  resultat_ = tache.get_future();
  fil_ = std::thread(std::move(tache));
  armer(10);
  return MLConnect(hote_) != 0;
}

std::vector<std::string> programme::lire_installation() {
  std::vector<std::string> lues;
  armer(10);
  while (lues.size() < 100) {
    auto e = lire_expression(hote_);
    // A failed read returns what came so far, so the caller must check that the last entry is End.
    if (!e) break;
    lues.push_back(*e);
    if (*e == "End") break;
  }
  return lues;
}

bool programme::envoyer(const std::function<bool(MLINK)>& ecrire) {
  armer(10);
  return ecrire(hote_) && MLEndPacket(hote_) && MLFlush(hote_);
}

bool programme::appeler(int n, int nb_arguments, const std::function<bool(MLINK)>& arguments) {
  return envoyer([&](MLINK l) {
    return MLPutFunction(l, "CallPacket", 2) && MLPutInteger(l, n) &&
           MLPutFunction(l, "List", nb_arguments) && (!arguments || arguments(l));
  });
}

std::pair<int, std::string> programme::reponse() {
  armer(10);
  int type = MLNextPacket(hote_);
  if (type == 0) return {0, ""};
  auto e = lire_expression(hote_);
  // Drops whatever is left of the packet, so the next call starts on a new one even after an
  // unreadable expression.
  MLNewPacket(hote_);
  return {type, e.value_or("<illisible>")};
}

// After a timeout the thread is still running and statut may be called again. Once joined, the
// value is kept in statut_, since a future gives its result only once.
int programme::statut(double delai_s) {
  if (!fil_.joinable()) return statut_;
  if (resultat_.wait_for(std::chrono::duration<double>(delai_s)) != std::future_status::ready)
    return -1;
  fil_.join();
  statut_ = resultat_.get();
  return statut_;
}

}  // namespace essai
