/*
 * Runs the driver as a child process and talks to it over a link. demarrer opens the link,
 * launches the driver and stores what it installs; evaluer then handles each expression as a
 * console command, a call sent to the driver, or text given back unchanged. Two members steer the
 * rest: lien_ is null once the link is closed, which makes later calls fail early, and
 * statut_pilote_, once set, means the driver has ended and need not be waited for or killed.
 * terminer ends the driver in an orderly way, while the destructor kills one that is still
 * running.
 */
#include "session.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "hote.h"
#include "lien_expressions.h"

namespace console {
namespace {

using horloge = std::chrono::steady_clock;

// What the yield function watches while the console waits for the driver to
// connect and install itself: a deadline, and the driver still being there.
// One session at a time uses it, from the main thread.
struct veille {
  bool active = false;
  horloge::time_point limite;
  long pilote = -1;
  std::optional<int> statut;  // the driver's exit status once it is gone
  bool delai_depasse = false;
};
// Global because the link library calls the yield function with its own parameters only, with no
// place for a session pointer.
veille veille_installation;

// Called by the link library while it waits; a non-zero result makes it give up the blocked call.
// The zero delay only polls the driver, and -1 means it is still running. The status is kept
// because an ended process can be collected only once.
int attente_installation(MLINK, MLYieldParameters) {
  veille& v = veille_installation;
  if (!v.active) return 0;
  if (horloge::now() >= v.limite) {
    v.delai_depasse = true;
    return 1;
  }
  if (!v.statut) {
    int s = hote::attendre(v.pilote, 0);
    if (s != -1) v.statut = s;
  }
  return v.statut ? 1 : 0;
}

constexpr size_t installation_max = 10000;  // expressions a driver may install

std::string secondes(double s) {
  char t[32];
  std::snprintf(t, sizeof t, "%g", s);
  return t;
}

std::string texte_statut(int statut) {
  // Statuses above 128 follow the shell's convention: 139 is shown as "139 (signal 11)".
  if (statut > 128) return std::to_string(statut) + " (signal " + std::to_string(statut - 128) + ")";
  return std::to_string(statut);
}

void avertir(const std::string& message) {
  std::fprintf(stderr, "console: %s\n", message.c_str());
  std::fflush(stderr);
}

// The driver, for the signal handler below.
std::atomic<long> pilote_a_tuer{-1};

// A console ended by a signal takes its driver with it: a driver blocked in
// a call that waits without bound (an acquisition whose trigger never comes)
// would otherwise outlive its host for good. Only async-signal-safe calls.
void fin_par_signal(int signal_recu) {
  const long pid = pilote_a_tuer.load();
  // The initial -1 must not reach kill, for which it means every process the user may signal.
  if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
  // With the default action restored, raising the signal again ends the console by that signal, so
  // its parent sees the true cause.
  std::signal(signal_recu, SIG_DFL);
  std::raise(signal_recu);
}

}  // namespace

// The link goes before the environment it was opened in. After terminer has collected the driver's
// status, only the environment is left to release.
session::~session() {
  fermer_lien();
  if (pilote_ > 0 && !statut_pilote_) {
    hote::tuer(pilote_);
    attendre_pilote(5.0);
  }
  if (env_) MLDeinitialize(env_);
}

void session::fermer_lien() {
  if (lien_) MLClose(lien_);
  lien_ = nullptr;
}

// Returns the stored status at once if there is one, otherwise waits up to delai_s; 0 only polls.
// None means the driver has not been seen to end.
std::optional<int> session::attendre_pilote(double delai_s) {
  if (!statut_pilote_ && pilote_ > 0) {
    int s = hote::attendre(pilote_, delai_s);
    if (s != -1) statut_pilote_ = s;
  }
  return statut_pilote_;
}

bool session::demarrer(const std::vector<std::string>& commande, double delai_s, std::string* erreur) {
  auto echec = [&](std::string quoi) {
    *erreur = std::move(quoi);
    // Callers build their message with pourquoi before this runs, so the watch can be cleared here
    // without losing the reason.
    veille_installation = {};
    fermer_lien();
    if (pilote_ > 0 && !attendre_pilote(0)) {
      hote::tuer(pilote_);
      attendre_pilote(5.0);
    }
    return false;
  };
  if (commande.empty()) return echec("commande du pilote vide");
  env_ = MLInitialize(nullptr);
  if (!env_) return echec("initialisation du lien impossible");
  int code = 0;
  // The link must be listening before the launch, since the driver is given its port to connect
  // to.
  lien_ = hote::ecouter(env_, &code);
  if (!lien_) return echec(std::string("ecoute impossible sur 127.0.0.1 : ") + MLErrorString(env_, code));
  // At a terminal, Ctrl-C is for the console's line editing, not for the
  // driver's window; otherwise the driver stays in the console's group so
  // that whoever ends the console's group ends the driver too.
  pilote_ = hote::lancer(commande, hote::port(lien_), isatty(STDIN_FILENO) != 0);
  if (pilote_ <= 0) {
    pilote_ = -1;
    return echec("le pilote n'a pas pu etre lance : " + commande.front());
  }
  // A signal handler may read an atomic only if it is lock-free; otherwise it could block on a
  // lock held by the code it interrupted.
  static_assert(std::atomic<long>::is_always_lock_free);
  pilote_a_tuer.store(pilote_);
  for (int sig : {SIGTERM, SIGHUP}) std::signal(sig, fin_par_signal);

  veille_installation = {};
  veille_installation.active = true;
  // One deadline covers both the connection and the whole installation, not each expression.
  veille_installation.limite =
      horloge::now() + std::chrono::duration_cast<horloge::duration>(std::chrono::duration<double>(delai_s));
  veille_installation.pilote = pilote_;
  MLSetYieldFunction(lien_, attente_installation);
  // Why the start failed, `etape` saying when and `attendu` what did not come.
  auto pourquoi = [&](const std::string& etape, const std::string& attendu) {
    if (veille_installation.statut) {
      // The yield function has already collected the process, so its status is handed to the
      // session; otherwise echec would wait for and kill a driver that is gone.
      statut_pilote_ = veille_installation.statut;
      return "le pilote s'est arrete " + etape + " (statut " + texte_statut(*statut_pilote_) +
             ") : " + commande.front();
    }
    if (veille_installation.delai_depasse)
      return "le pilote " + attendu + " dans les " + secondes(delai_s) + " s : " + commande.front();
    return "lien rompu " + etape + " : " + MLErrorString(env_, MLError(lien_));
  };

  if (!MLConnect(lien_)) return echec(pourquoi("avant de se connecter", "ne s'est pas connecte"));
  for (;;) {
    auto e = recevoir_expression(lien_);
    if (!e) return echec(pourquoi("pendant son installation", "n'a pas fini son installation"));
    bool fin = e->est_symbole("End");
    if (auto d = lire_definition(*e)) {
      if (!d->erreur.empty()) avertir("Attention : " + d->erreur + " ; ses appels restent non evalues");
      // A definition that was not understood is kept too, but it never matches, so its calls come
      // back unevaluated.
      definitions_.push_back(std::move(*d));
    }
    // Everything received is kept, `End` included, for Definitions[] to show.
    installation_.push_back(std::move(*e));
    if (fin) break;
    if (installation_.size() >= installation_max)
      return echec("installation sans fin (plus de " + std::to_string(installation_max) + " expressions)");
  }
  // From here on a call may wait as long as the driver needs, so the deadline must no longer
  // interrupt the link.
  veille_installation = {};
  MLSetYieldFunction(lien_, nullptr);
  return true;
}

// Warns only the first time, after up to half a second for the driver's status to become
// available. Closing the link sends later calls straight here, and they get "$Failed" without a
// second warning.
std::string session::rompu() {
  if (!rompu_signale_) {
    rompu_signale_ = true;
    std::string message = "Erreur : le lien avec le pilote est rompu";
    if (auto s = attendre_pilote(0.5)) message += " (le pilote s'est arrete, statut " + texte_statut(*s) + ")";
    avertir(message);
  }
  fermer_lien();
  return "$Failed";
}

std::optional<std::string> session::lire_paquet(int type) {
  // The packet's head has been read; what follows, up to its end, are its
  // arguments.
  std::string nom = nom_paquet(type);
  if (nom.empty()) nom = "Packet" + std::to_string(type);
  std::string texte = nom + "[";
  // The count fixes how much is read: a call packet is rebuilt as "CallPacket[n, args]", a suspend
  // packet as its name with empty brackets, and other types with one argument.
  long nb_arguments = type == CALLPKT ? 2 : type == SUSPENDPKT ? 0 : 1;
  for (long i = 0; i < nb_arguments; ++i) {
    auto a = recevoir_texte(lien_);
    if (!a) return std::nullopt;
    if (i > 0) texte += ", ";
    texte += *a;
  }
  return texte + "]";
}

std::string session::lire_reponse() {
  int type = MLNextPacket(lien_);
  if (type == 0) return rompu();
  // A return packet gives its content alone; any other packet is shown whole, with its head.
  std::optional<std::string> texte = type == RETURNPKT ? recevoir_texte(lien_) : lire_paquet(type);
  if (!texte) {
    if (MLError(lien_) == MLEDEAD) return rompu();
    avertir("Erreur : reponse illisible du pilote : " + std::string(MLErrorString(env_, MLError(lien_))));
    // The error text is read before it is cleared, and the error is cleared before the rest of the
    // packet is skipped, because the link refuses further work while an error is set.
    MLClearError(lien_);
    MLNewPacket(lien_);
    return "$Failed";
  }
  MLNewPacket(lien_);
  return *texte;
}

std::vector<std::string> session::appeler(const expression& paquet) {
  std::string pourquoi;
  // Checked before anything is written, so a refused expression leaves no half-sent packet on the
  // link.
  if (!transmissible(paquet, &pourquoi)) {
    avertir("Erreur : " + pourquoi);
    return {"$Failed"};
  }
  if (!lien_) return {rompu()};
  if (!envoyer_expression(lien_, paquet, &pourquoi) || !MLEndPacket(lien_) || !MLFlush(lien_))
    return {rompu()};
  return {lire_reponse()};
}

std::string session::fin_du_pilote() {
  auto s = attendre_pilote(delai_arret_s);
  if (!s) {
    avertir("Erreur : le pilote ne s'est pas arrete dans les " + secondes(delai_arret_s) +
            " s ; il est tue");
    hote::tuer(pilote_);
    s = attendre_pilote(5.0);
  }
  // Closed only after the wait, so the driver can still read what was sent to it before it ends.
  fermer_lien();
  return s ? std::to_string(*s) : "$Failed";
}

resultat_evaluation session::evaluer(const expression& e) {
  const std::string nom = e.nom_tete();
  const auto args = e.arguments();
  const bool appel = e.type == sorte::fonction;
  auto sans_argument = [&](std::string_view n) { return appel && nom == n && args.empty(); };

  // Console commands are tested before the definitions, so an installed function with the same
  // name and arguments is not reached.
  if (sans_argument("Definitions")) {
    resultat_evaluation r;
    for (const expression& i : installation_) r.lignes.push_back(ecrire(i));
    return r;
  }
  if (appel && nom == "Pause" && args.size() == 1 &&
      (args[0].type == sorte::entier || args[0].type == sorte::reel)) {
    // An integer is read from its digits; one too large for a double becomes infinite, fails the
    // test below and is treated as an ordinary expression.
    double s = args[0].type == sorte::reel ? args[0].reel : std::strtod(args[0].texte.c_str(), nullptr);
    if (std::isfinite(s) && s >= 0) {
      // The cap keeps the wait within a 64-bit count of nanoseconds: 1e9 s is 1e18 ns, below the
      // limit of about 9.2e18.
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 1e9)));
      return {{"Null"}};
    }
  }
  if (sans_argument("Uninstall")) {
    if (lien_) {
      MLPutMessage(lien_, MLTerminateMessage);
      MLFlush(lien_);
    }
    return {{fin_du_pilote()}, true};
  }
  if (sans_argument("LinkClose")) {
    // Here the link is closed first, so the driver learns of the end from the lost link rather
    // than from a message.
    fermer_lien();
    return {{fin_du_pilote()}, true};
  }
  if (sans_argument("FermerFenetre")) {
    if (pilote_ > 0 && !statut_pilote_) hote::fermer_fenetre(pilote_);
    return {{fin_du_pilote()}, true};
  }
  if (appel && nom == "EvaluatePacket" && args.size() == 1) {
    std::string pourquoi;
    if (!transmissible(e, &pourquoi)) {
      avertir("Erreur : " + pourquoi);
      return {{"$Failed"}};
    }
    // No reply is read, so the flush is what sends the packet before the wait for the driver's
    // end. With the link already closed, only the wait remains.
    if (lien_ && (!envoyer_expression(lien_, e, &pourquoi) || !MLEndPacket(lien_) || !MLFlush(lien_)))
      rompu();
    return {{fin_du_pilote()}, true};
  }
  if (appel && nom == "ResumePacket" && args.size() == 1) {
    std::string pourquoi;
    if (!transmissible(e, &pourquoi)) {
      avertir("Erreur : " + pourquoi);
      return {{"$Failed"}};
    }
    if (!lien_) return {{rompu()}};
    if (!envoyer_expression(lien_, e, &pourquoi) || !MLEndPacket(lien_) || !MLFlush(lien_))
      return {{rompu()}};
    std::string lu = lire_reponse();
    // The driver skips everything up to a suspend packet, then answers
    // calls again.
    if (lien_ && (!MLPutFunction(lien_, "SuspendPacket", 0) || !MLEndPacket(lien_) || !MLFlush(lien_)))
      rompu();
    return {{lu}};
  }
  if (appel && nom == "CallPacket") return {appeler(e)};
  if (auto paquet = apparier(definitions_, e)) return {appeler(*paquet)};
  return {{ecrire(e)}};
}

void session::terminer() {
  // Does nothing to a driver whose status is already known, so it can follow Uninstall[] or
  // LinkClose[].
  if (pilote_ > 0 && !statut_pilote_) {
    if (lien_) {
      MLPutMessage(lien_, MLTerminateMessage);
      MLFlush(lien_);
    }
    fin_du_pilote();
  }
  fermer_lien();
}

}  // namespace console
