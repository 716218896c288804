// The link's life: opened from the command line, installed, answered until
// it ends or the program is told to stop, then closed.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "can_etat.h"
#include "couture.h"
#include "fin_processus.h"
#include "lien.h"
#if !defined(_WIN32)
#include "minuterie.h"
#include "signaux_win32.h"  // the stand-in's termination signals, which Windows has not
#endif

std::atomic<int32_t> fin_demandee{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

MLENV environnement_ml = nullptr;

namespace {

using horloge = std::chrono::steady_clock;

int statut_sortie() { return fin_demandee.load() ? 0 : 1; }

unsigned signaux_termination() {
#if defined(_WIN32)
  return 0;
#else
  return win32_signaux::signaux_recus();
#endif
}

// ---- Who touches the link ----

// The link library is not made for two threads at once, and the link's
// thread is not the only one that must read the link: an operation stuck
// inside a unit's library would otherwise leave a terminate message unread
// for good. So whoever touches the link holds `verrou_lien`. The link's
// thread holds it from the link's opening to its closing (`tenue_lien`),
// except while a command runs its unit's operation (debut_operation and
// fin_operation, lecteurs.h): the drivers never see the link, and the
// watchdog may then take the lock to read what has arrived. A driver's wait
// that asks resultat_lisible on the link's thread takes it back for its look.
std::mutex verrou_lien;
std::unique_lock<std::mutex> tenue_lien{verrou_lien, std::defer_lock};  // link's thread only
// The link's thread is inside an operation (written by that thread only, and
// set to false only once it holds the lock again).
std::atomic<bool> dans_operation{false};
// Operations begun (from 1; a wrap past 0 costs one look at most): the
// watchdog tells an operation that lasts from a new one.
std::atomic<std::uint32_t> operations_commencees{0};

// The link being answered, looked at only from the thread that answers it.
MLINK lien_surveille = nullptr;
std::atomic<std::thread::id> fil_du_lien{};
std::atomic<bool> hote_parti{false};

bool sur_le_fil_du_lien() { return std::this_thread::get_id() == fil_du_lien.load(); }

void commencer_operation() {
  if (!sur_le_fil_du_lien() || !tenue_lien.owns_lock()) return;
  operations_commencees.fetch_add(1);
  dans_operation.store(true);
  tenue_lien.unlock();
}

void finir_operation() {
  if (!sur_le_fil_du_lien() || !dans_operation.load()) return;
  tenue_lien.lock();
  dans_operation.store(false);
}

// A look at the link from its own thread: inside an operation the lock is
// not that thread's (the watchdog may be reading), so the look takes it.
std::unique_lock<std::mutex> regard_lien() {
  std::unique_lock<std::mutex> verrou(verrou_lien, std::defer_lock);
  if (dans_operation.load()) verrou.lock();
  return verrou;
}

// ---- Whether a wait's result can still reach the host ----

// The drivers' question (see resultat_attendu): asked from a command's wait
// on the link's own thread, it also does what that thread would do between
// calls: the window's messages flow (a closed window, and on POSIX a
// termination signal, set fin_demandee) and what has arrived on the link is
// read, so that a terminate message reaches the handler and a peer that has
// gone leaves the link dead. Any other thread only reads the two flags. The
// drivers ask a few times a second at most, so this costs no system call
// where speed matters.
bool resultat_lisible() {
  if (fin_demandee.load() || hote_parti.load()) return false;
  if (sur_le_fil_du_lien() && lien_surveille != nullptr) {
    const auto verrou = regard_lien();
    MSG message;
    for (int i = 0; i < 16 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (couture::hote_parti_selon(MLError(lien_surveille))) hote_parti.store(true);
  }
  return !fin_demandee.load() && !hote_parti.load();
}

// The sleep that goes with the question (see attendre_jusqua): on the
// link's thread, until the deadline or until the link's socket or the
// signals' pipe is readable, whichever first: a terminate message, a host
// gone (the end of the stream) and a termination signal each wake it, so a
// long wait needs no look every so often. The pipe is emptied here; the
// signal itself waits in its flag for the question's PeekMessageA. Windows
// keeps its bounded sleeps (no descriptor to watch there).
reveil attente_lisible(horloge::time_point echeance) {
#if defined(_WIN32)
  static_cast<void>(echeance);
  return reveil::indisponible;
#else
  if (!sur_le_fil_du_lien() || lien_surveille == nullptr) return reveil::indisponible;
  const std::intptr_t prise = [] {
    const auto verrou = regard_lien();
    return couture::descripteur_attente(lien_surveille);
  }();
  const int tube = win32_signaux::descripteur_reveil();
  if (prise < 0 || tube < 0) return reveil::indisponible;
  if (fin_demandee.load() || hote_parti.load()) return reveil::evenement;
  const int descripteurs[2] = {static_cast<int>(prise), tube};
  if (!minuterie::veiller_jusqua(echeance, descripteurs, 2)) return reveil::echeance;
  win32_signaux::vider_reveil();
  return reveil::evenement;
#endif
}

// ---- The watchdog ----

// Ends the process when the end has been asked for (terminate message,
// closed window, termination signal: status 0) or the host is gone (its side
// of the link closed: status 1) and the answer loop has not ended DELAI_GARDE
// later: a command stuck inside a unit's library would otherwise keep the
// program alive for good, and with nobody reading the link a host gone is
// seen by nobody else. Stopped when executer_lien returns.
constexpr std::chrono::milliseconds DELAI_GARDE{2000};
constexpr std::chrono::milliseconds REGARD_GARDE{250};

class garde_fin {
 public:
  garde_fin() : signaux_depart_(signaux_termination()), fil_([this] { veiller(); }) {}
  ~garde_fin() {
    {
      std::lock_guard<std::mutex> verrou(verrou_);
      arret_ = true;
    }
    reveil_.notify_all();
    fil_.join();
  }
  garde_fin(const garde_fin&) = delete;
  garde_fin& operator=(const garde_fin&) = delete;

  // The link's side is looked at only between these two, while the link is
  // connected and not being closed: the look then touches nothing the
  // answering thread changes.
  void surveiller(MLINK lien) {
    std::lock_guard<std::mutex> verrou(verrou_);
    lien_ = lien;
  }
  void oublier() {
    std::lock_guard<std::mutex> verrou(verrou_);
    lien_ = nullptr;
  }

 private:
  bool fin_voulue() const {
    return fin_demandee.load() || signaux_termination() != signaux_depart_;
  }

  // An operation that was already running at the previous look (so for at
  // least REGARD_GARDE) leaves nobody to read the link: the watchdog reads
  // what has arrived, as the link's thread would between calls (MLError: a
  // terminate message reaches the handler, a peer gone leaves the link dead;
  // the bytes of a next call stay queued in their order). Only with the
  // link's lock, taken without waiting: the link's thread holds it whenever
  // it is not inside an operation, and may be reading on its own then.
  void lire_pendant_operation(std::uint32_t& vue) {
    if (!couture::GARDE_LIT_LE_LIEN || lien_ == nullptr || !dans_operation.load()) {
      vue = 0;
      return;
    }
    const std::uint32_t numero = operations_commencees.load();
    if (vue != numero) {
      vue = numero;
      return;
    }
    std::unique_lock<std::mutex> lien_tenu(verrou_lien, std::try_to_lock);
    if (!lien_tenu.owns_lock() || !dans_operation.load()) return;
    if (couture::hote_parti_selon(MLError(lien_))) hote_parti.store(true);
  }

  bool hote_perdu() const {
    return hote_parti.load() || (lien_ != nullptr && couture::pair_parti(lien_));
  }

  void veiller() {
    std::optional<horloge::time_point> depuis;
    std::uint32_t operation_vue = 0;  // the operation running at the last look; 0: none
    std::unique_lock<std::mutex> verrou(verrou_);
    // Each wake-up costs the process some 50 us of CPU on a loaded Linux
    // machine: looking every 250 ms rather than every 50 ms is 4 of them a
    // second instead of 20 for the whole life of the program. The end is
    // then seen up to one look late, which the deadline counts in, so the
    // process still ends at most DELAI_GARDE after the end was asked for.
    // The look at the link is one poll, which reads nothing: the loop, when
    // it is not stuck, sees a host gone first and ends within the grace.
    while (!reveil_.wait_for(verrou, REGARD_GARDE, [this] { return arret_; })) {
      if (!depuis) lire_pendant_operation(operation_vue);
      if (!depuis && !fin_voulue() && !hote_perdu()) continue;
      if (!depuis) depuis = horloge::now();
      if (horloge::now() - *depuis >= DELAI_GARDE - REGARD_GARDE) {
        terminer_processus(fin_voulue() ? 0 : 1);
      }
    }
  }

  std::mutex verrou_;
  std::condition_variable reveil_;
  bool arret_ = false;
  MLINK lien_ = nullptr;
  const unsigned signaux_depart_;
  std::thread fil_;
};

void liberer_environnement() {
  MLDeinitialize(environnement_ml);
  environnement_ml = nullptr;
}

}  // namespace

// Runs inside every blocking call of the link: the window's messages keep
// flowing, and an end asked for meanwhile stops the wait.
int fonction_attente(MLINK, MLYieldParameters) {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return fin_demandee.load();
}

// Interrupt and abort never cut a command short: only terminate counts.
// The watchdog may be the one reading it, while the link's thread sleeps in
// a driver's wait: the wait is then woken as by a termination signal.
void gestionnaire_messages(MLINK, int message, int) {
  if (message != MLTerminateMessage) return;
  fin_demandee.store(1);
#if !defined(_WIN32)
  if (!sur_le_fil_du_lien()) win32_signaux::reveiller();
#endif
}

int executer_lien(int argc, char** argv) {
  if (environnement_ml == nullptr) {
    environnement_ml = MLInitialize(nullptr);
    if (environnement_ml == nullptr) return statut_sortie();
  }

  int erreur = 0;
  MLINK lien = MLOpenArgcArgv(environnement_ml, argc, argv, &erreur);
  if (lien == nullptr) {
    const char* texte = MLErrorString(environnement_ml, erreur);
    MLAlert(environnement_ml, texte ? texte : "Erreur : lien impossible a ouvrir");
    liberer_environnement();
    return statut_sortie();
  }

  retitrer_fenetre(fenetre_icone, MLName(lien));
  MLSetYieldFunction(lien, fonction_attente);
  MLSetMessageHandler(lien, gestionnaire_messages);

  hote_parti.store(false);
  tenue_lien.lock();
  lien_surveille = lien;
  fil_du_lien.store(std::this_thread::get_id());
  debut_operation = commencer_operation;
  fin_operation = finir_operation;
  installer_resultat_attendu(resultat_lisible);
  installer_attente(attente_lisible);
  {
    garde_fin garde;
    if (installer_definitions(lien)) {
      garde.surveiller(lien);
      int type = repondre_appels(lien);
      while (type == RESUMEPKT && refuser_frontal(lien)) type = repondre_appels(lien);
    }
    garde.oublier();
    lien_surveille = nullptr;
    MLClose(lien);
  }
  tenue_lien.unlock();
  liberer_environnement();
  return statut_sortie();
}

int repondre_appels(MLINK lien) {
  int type = 0;
  if (fin_demandee.load()) return type;
  // The error check reads the socket: after a call answered in full it would
  // cost a system call per call for nothing, since the next MLNextPacket
  // reports whatever happened since (a peer gone makes it return 0 at once).
  bool verifier = true;
  for (;;) {
    if (verifier && MLError(lien) != 0) return type;
    type = MLNextPacket(lien);
    if (type != CALLPKT) return type;
    verifier = !traiter_appel(lien);
    if (verifier) type = 0;
    if (fin_demandee.load()) return type;
  }
}

namespace {

// Module[{me = $ParentLink}, $ParentLink = <the resume packet's link>;
//   Message[$ParentLink::notfe, me]; me], for the kernel to evaluate.
bool envoyer_refus(MLINK lien) {
  return MLPutFunction(lien, "EvaluatePacket", 1) && MLPutFunction(lien, "Module", 2) &&
         MLPutFunction(lien, "List", 1) && MLPutFunction(lien, "Set", 2) &&
         MLPutSymbol(lien, "me") && MLPutSymbol(lien, "$ParentLink") &&
         MLPutFunction(lien, "CompoundExpression", 3) && MLPutFunction(lien, "Set", 2) &&
         MLPutSymbol(lien, "$ParentLink") && MLTransferExpression(lien, lien) &&
         MLPutFunction(lien, "Message", 2) && MLPutFunction(lien, "MessageName", 2) &&
         MLPutSymbol(lien, "$ParentLink") && MLPutString(lien, "notfe") &&
         MLPutSymbol(lien, "me") && MLPutSymbol(lien, "me") && MLEndPacket(lien);
}

}  // namespace

// A resume packet offers us the front end's part; we hand $ParentLink to the
// link it names and say so with the message "notfe".
int refuser_frontal(MLINK lien) {
  // A failed write leaves the link in error: the reading below then ends at
  // once and the result says so.
  static_cast<void>(envoyer_refus(lien));
  int type;
  while ((type = MLNextPacket(lien)) != 0 && type != SUSPENDPKT) MLNewPacket(lien);
  MLNewPacket(lien);
  return MLError(lien) == 0 ? 1 : 0;
}
