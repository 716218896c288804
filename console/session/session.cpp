#include "session.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "controle.h"
#include "ecriture.h"
#include "evaluation.h"
#include "hote.h"
#include "lien_expressions.h"
#include "reference.h"
#include "explications.h"
#include "systeme.h"
#include "textes_console.h"
#include "verification.h"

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
veille veille_installation;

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

std::string texte_statut(int statut) {
  if (statut > 128)
    return std::to_string(statut) + " (signal " + std::to_string(statut - 128) + ")";
  return std::to_string(statut);
}

// A bound on the call being waited for (Verifier's steps): past it the
// wait is given up, the library having kept the driver.
struct borne {
  bool active = false;
  horloge::time_point limite;
  bool depassee = false;
};
borne borne_appel;

// While a call waits: the elapsed time at a terminal, and the end of a
// driver that a second Ctrl-C asked to stop.
int attente_appel(MLINK, MLYieldParameters) {
  controle::pendant_appel();
  if (borne_appel.active && horloge::now() >= borne_appel.limite) {
    borne_appel.depassee = true;
    return 1;
  }
  return 0;
}

// The reply a bounded call gives when its bound passed.
constexpr const char* sans_reponse = reponse_sans_retour;

// Whether the library `fichier` beside the driver program of `commande` is
// the project's simulated unit: it carries the notice it says when loaded.
bool bibliotheque_simulee(const std::vector<std::string>& commande, const std::string& fichier) {
  std::string programme;
  for (const std::string& mot : commande) {
    const size_t barre = mot.find_last_of("/\\");
    if (mot.compare(barre == std::string::npos ? 0 : barre + 1, 11, "acquisition") == 0)
      programme = mot;
  }
  const size_t barre = programme.find_last_of("/\\");
  if (barre == std::string::npos) return false;
  std::FILE* f = systeme::ouvrir(programme.substr(0, barre + 1) + fichier, "rb");
  if (!f) return false;
  const std::string cherche = "simulee, aucune mesure reelle";
  std::string fenetre;
  char morceau[65536];
  bool trouve = false;
  size_t n;
  while (!trouve && (n = std::fread(morceau, 1, sizeof morceau, f)) > 0) {
    // The end of the last piece, so that a notice across two is found.
    fenetre.erase(0, fenetre.size() > cherche.size() ? fenetre.size() - cherche.size() : 0);
    fenetre.append(morceau, n);
    trouve = fenetre.find(cherche) != std::string::npos;
  }
  std::fclose(f);
  return trouve;
}

// A reply that is rows of values: a non-empty list whose first element is a
// list (CanPaquet's frames, CanTemps', CanEntrees').
bool en_lignes(const expression& reponse) {
  if (reponse.tableau) return reponse.tableau->dimensions.size() >= 2;
  return reponse.est_appel("List") && !reponse.arguments().empty() &&
         reponse.arguments()[0].est_appel("List");
}

// Columns of a CanPaquet reply: the elements of its first row (0 for the
// integer 0).
long colonnes(const expression& reponse) {
  if (!en_lignes(reponse)) return 0;
  if (reponse.tableau) return static_cast<long>(reponse.tableau->dimensions[1]);
  return static_cast<long>(reponse.arguments()[0].arguments().size());
}

expression echec() { return expression::symbole("$Failed"); }

resultat_evaluation valeur_seule(expression e) {
  resultat_evaluation r;
  r.valeur = std::move(e);
  return r;
}

std::string texte(const std::string& t) { return ecrire_chaine(t); }

// Exporter's and Tracer's reply when their file cannot be written.
std::string ecriture_impossible(const std::string& nom, const std::string& pourquoi) {
  return texte(textes::dire(textes::ECRITURE_IMPOSSIBLE, {nom, pourquoi}));
}

}  // namespace

void session::avertir(const std::string& message) {
  controle::effacer_progression();
  systeme::ecrire(stderr, "console: " + message + "\n");
  std::fflush(stderr);
}

session::~session() {
  fermer_lien();
  if (pilote_ > 0 && !statut_pilote_) tuer_pilote();
  if (env_) MLDeinitialize(env_);
}

std::optional<int> session::tuer_pilote() {
  hote::tuer(pilote_);
  return attendre_pilote(5.0);
}

void session::fermer_lien() {
  if (lien_) MLClose(lien_);
  lien_ = nullptr;
}

std::optional<int> session::attendre_pilote(double delai_s) {
  if (!statut_pilote_ && pilote_ > 0) {
    int s = hote::attendre(pilote_, delai_s);
    if (s != -1) {
      statut_pilote_ = s;
      controle::pilote_termine();
    }
  }
  return statut_pilote_;
}

bool session::demarrer(const std::vector<std::string>& commande, double delai_s,
                       std::string* erreur) {
  auto echec = [&](std::string quoi) {
    *erreur = std::move(quoi);
    veille_installation = {};
    fermer_lien();
    if (pilote_ > 0 && !attendre_pilote(0)) tuer_pilote();
    return false;
  };
  if (commande.empty()) return echec("commande du pilote vide");
  // Kept for Install[], which starts the driver again the same way.
  commande_ = commande;
  delai_demarrage_s_ = delai_s;
  installation_.clear();
  definitions_.clear();
  statut_pilote_.reset();
  rompu_signale_ = false;
  pilote_ = -1;
  if (!env_) env_ = MLInitialize(nullptr);
  if (!env_) return echec("initialisation du lien impossible");
  int code = 0;
  lien_ = hote::ecouter(env_, &code);
  if (!lien_)
    return echec(std::string("ecoute impossible sur 127.0.0.1 : ") + MLErrorString(env_, code));
  // At a terminal, Ctrl-C is for the console's line editing, not for the
  // driver's window; otherwise the driver stays in the console's group so
  // that whoever ends the console's group ends the driver too.
  const bool terminal = systeme::terminal(0);
  pilote_ = hote::lancer(commande, hote::port(lien_), terminal);
  if (pilote_ <= 0) {
    pilote_ = -1;
    return echec("le pilote n'a pas pu etre lance : " + commande.front());
  }
  controle::suivre_pilote(pilote_, terminal);
  static bool hors_tache_dit = false;
  if (const unsigned long refus = hote::tache_refusee(); refus != 0 && !hors_tache_dit) {
    hors_tache_dit = true;
    avertir(textes::dire(textes::HORS_TACHE, {std::to_string(refus)}));
  }

  veille_installation = {};
  veille_installation.active = true;
  veille_installation.limite = horloge::now() + std::chrono::duration_cast<horloge::duration>(
                                                    std::chrono::duration<double>(delai_s));
  veille_installation.pilote = pilote_;
  MLSetYieldFunction(lien_, attente_installation);
  // Why the start failed, `etape` saying when and `attendu` what did not come.
  auto pourquoi = [&](const std::string& etape, const std::string& attendu) {
    if (veille_installation.statut) {
      statut_pilote_ = veille_installation.statut;
      return textes::dire(textes::ARRETE_A_L_ETAPE,
                          {etape, texte_statut(*statut_pilote_), commande.front()});
    }
    if (veille_installation.delai_depasse)
      return textes::dire(textes::DELAI_A_L_ETAPE,
                          {attendu, nombre_court(delai_s), commande.front()});
    return textes::dire(textes::LIEN_ROMPU_A_L_ETAPE, {etape, MLErrorString(env_, MLError(lien_))});
  };

  if (!MLConnect(lien_)) return echec(pourquoi("avant de se connecter", "ne s'est pas connecte"));
  for (;;) {
    auto e = recevoir_expression(lien_);
    if (!e) return echec(pourquoi("pendant son installation", "n'a pas fini son installation"));
    bool fin = e->est_symbole("End");
    if (auto d = lire_definition(*e)) {
      if (!d->erreur.empty()) avertir(textes::dire(textes::DEFINITION_INCOMPRISE, {d->erreur}));
      definitions_.push_back(std::move(*d));
    }
    installation_.push_back(std::move(*e));
    if (fin) break;
    if (installation_.size() >= installation_max)
      return echec("installation sans fin (plus de " + std::to_string(installation_max) +
                   " expressions)");
  }
  veille_installation = {};
  MLSetYieldFunction(lien_, attente_appel);
  return true;
}

std::string session::rompu() {
  if (!rompu_signale_ && controle::arret_demande()) {
    // The second Ctrl-C ended it: the end of the session says so.
    rompu_signale_ = true;
    attendre_pilote(controle::grace_s + 2.0);
  }
  if (!rompu_signale_) {
    rompu_signale_ = true;
    std::string message = textes::LIEN_ROMPU;
    const auto s = attendre_pilote(0.5);
    const auto faute = s ? fin_sur_faute(*s) : std::nullopt;
    if (s && faute)
      message += textes::dire(textes::LIEN_ROMPU_FAUTE, {*faute, texte_statut(*s)});
    else if (s)
      message += textes::dire(textes::LIEN_ROMPU_STATUT, {texte_statut(*s)});
    if (survivre_au_pilote) message += " ; " + textes::pilote_arrete();
    avertir(message);
    if (s)
      if (auto remede = remede_fin_sur_faute(*s)) avertir(*remede);
  }
  fermer_lien();
  return "$Failed";
}

std::optional<expression> session::lire_paquet(int type) {
  // The packet's head has been read; what follows, up to its end, are its
  // arguments.
  std::string nom = nom_paquet(type);
  if (nom.empty()) nom = "Packet" + std::to_string(type);
  std::vector<expression> arguments;
  long nb_arguments = type == CALLPKT ? 2 : type == SUSPENDPKT ? 0 : 1;
  for (long i = 0; i < nb_arguments; ++i) {
    auto a = recevoir_expression(lien_);
    if (!a) return std::nullopt;
    arguments.push_back(std::move(*a));
  }
  return expression::appel(nom, std::move(arguments));
}

expression session::lire_reponse() {
  int type = MLNextPacket(lien_);
  if (borne_appel.depassee) return expression::symbole(sans_reponse);
  if (type == 0) return expression::symbole(rompu());
  // The reply as a value, its packed arrays moved off the link in one piece.
  std::optional<expression> reponse =
      type == RETURNPKT ? recevoir_expression(lien_) : lire_paquet(type);
  if (borne_appel.depassee) return expression::symbole(sans_reponse);
  if (!reponse) {
    if (MLError(lien_) == MLEDEAD) return expression::symbole(rompu());
    avertir(textes::dire(textes::REPONSE_ILLISIBLE, {MLErrorString(env_, MLError(lien_))}));
    MLClearError(lien_);
    MLNewPacket(lien_);
    return echec();
  }
  MLNewPacket(lien_);
  return std::move(*reponse);
}

expression session::echanger(const expression& paquet) {
  if (!transmis_entier(paquet)) return echec();
  if (!lien_ || !envoyer_paquet(lien_, paquet)) return expression::symbole(rompu());
  return lire_reponse();
}

expression session::appeler(const expression& paquet, const expression& tape) {
  controle::debut_appel(citer(tape, 200));
  expression r = echanger(paquet);
  controle::fin_appel();
  return r;
}

std::optional<expression> session::appeler_nom(const std::string& nom,
                                               std::vector<expression> arguments) {
  auto paquet = apparier(definitions_, expression::appel(nom, std::move(arguments)));
  if (!paquet) return std::nullopt;
  return echanger(*paquet);
}

std::string session::fin_du_pilote() {
  auto s = attendre_pilote(delai_arret_s);
  if (!s) {
    avertir(textes::dire(textes::PILOTE_NON_ARRETE, {nombre_court(delai_arret_s)}));
    s = tuer_pilote();
  }
  fermer_lien();
  return s ? std::to_string(*s) : "$Failed";
}

bool session::va_tel_quel(const expression& e) const {
  // Raw packets go as typed; Exporter names a kept value; a kept name alone
  // gives its reply back as printed, however long.
  if (e.type == sorte::symbole) return gardes_.count(e.texte) > 0;
  const commande_console* c = e.type == sorte::fonction ? commande_nommee(e.nom_tete()) : nullptr;
  return c && c->tel_quel;
}

resultat_evaluation session::evaluer(const expression& tape) {
  expression calcule;
  bool explique = false;
  const bool tel_quel = va_tel_quel(tape);
  if (!tel_quel) {
    auto c = calculer(tape, [this](const std::string& n) -> std::optional<expression> {
      auto garde = gardes_.find(n);
      if (garde == gardes_.end()) return std::nullopt;
      return garde->second;
    });
    if (!c.pourquoi.empty()) avertir(c.pourquoi);
    if (auto indice = indice_parentheses(definitions_, tape)) avertir(*indice);
    explique = !c.pourquoi.empty() || c.nombres;
    calcule = std::move(c.valeur);
  }
  const expression& e = tel_quel ? tape : calcule;
  if (e.type == sorte::symbole) {
    auto garde = gardes_.find(e.texte);
    if (garde != gardes_.end()) return valeur_seule(garde->second);
  }
  if (const commande_console* c = commande_de(e)) return c->faire(*this, e);
  if (auto paquet = apparier(definitions_, e)) return appeler_pilote(*paquet, e);
  if (!explique)
    if (auto pourquoi = pourquoi_non_evalue(definitions_, e, noms_gardes())) avertir(*pourquoi);
  return valeur_seule(tel_quel ? tape : std::move(calcule));
}

std::vector<std::string> resultat_evaluation::texte() const {
  if (valeur) return {ecrire(*valeur)};
  return lignes;
}

resultat_evaluation session::appeler_pilote(const expression& paquet, const expression& e) {
  if (survivre_au_pilote && !lien_) {
    // The driver has ended and the session goes on: nothing to send it to.
    avertir(textes::dire(textes::NON_ENVOYE, {citer(e), textes::pilote_arrete()}));
    return {{ecrire(e)}};
  }
  expression reponse = appeler(paquet, e);
  // What the record of the configuration and the remedies read: an atom's
  // text (1, "Erreur : ..."), never a whole matrix.
  const std::string court = reponse.est_atome() ? ecrire(reponse) : std::string();
  suivi_.noter(e, court);
  if (e.est_appel("iCanConfigEchantillon") && court == "1")
    if (auto gardes = points_gardes(suivi_.courante())) avertir(*gardes);
  for (const char* a :
       {"iCanAcquerir", "iCanAcquerirAvecSorties", "iCanLancer", "iCanLancerAvecSorties"})
    if (e.est_appel(a) && court == "1") acquisition_a_garder_ = true;
  if (e.est_appel("iCanConfigTrigger") && court == "1")
    for (const std::string& l : avis_trigger(suivi_.courante(), e)) avertir(l);
  // The remedy follows the error it explains: said once the reply is out.
  auto remede = ligne_remede(court, suivi_.courante(), &e);
  if (reponse.est_symbole("$Failed") && lien_) expliquer_echec(e);
  resultat_evaluation r = valeur_seule(std::move(reponse));
  if (remede) r.remarques.push_back(std::move(*remede));
  return fin_si_arret(std::move(r));
}

resultat_evaluation session::fin_si_arret(resultat_evaluation r) {
  if (!controle::arret_demande()) return r;
  // The second Ctrl-C ended the driver: so ends the session, unless it
  // outlives its driver.
  auto s = attendre_pilote(controle::grace_s + 2.0);
  const std::string statut = s ? " (statut " + texte_statut(*s) + ")" : std::string();
  fermer_lien();
  if (survivre_au_pilote) {
    controle::oublier_arret();
    avertir(textes::dire(textes::ARRETE_PAR_CTRL_C, {statut, textes::pilote_arrete()}));
    return r;
  }
  avertir(textes::dire(textes::FIN_PAR_CTRL_C, {statut}));
  r.fin_session = true;
  r.statut = 130;
  return r;
}

void session::expliquer_echec(const expression& tape) {
  if (auto pourquoi = pourquoi_echec(definitions_, tape)) avertir(*pourquoi);
}

resultat_evaluation session::pilote_fini(std::string statut) {
  if (!survivre_au_pilote) return {{std::move(statut)}, true};
  avertir(textes::dire(textes::PILOTE_S_EST_ARRETE, {textes::pilote_arrete()}));
  return {{std::move(statut)}};
}

std::string session::installer() {
  if (pilote_ > 0 && !attendre_pilote(0)) {
    if (lien_) return texte(textes::DEJA_INSTALLE);
    // A link already broken whose driver lingers: it serves no one.
    tuer_pilote();
  }
  fermer_lien();
  // The new driver knows no unit and no acquisition.
  suivi_ = configuration_suivie{};
  acquisition_a_garder_ = false;
  std::string erreur;
  if (!demarrer(commande_, delai_demarrage_s_, &erreur)) {
    avertir(textes::dire(textes::DEMARRAGE, {erreur}));
    return "$Failed";
  }
  std::string nom;
  for (const std::string& mot : commande_) nom += (nom.empty() ? "" : " ") + mot;
  return ecrire(expression::appel(
      "LinkObject", {expression::chaine(nom), expression::entier(1), expression::entier(1)}));
}

resultat_evaluation session::affecter(const std::string& nom, const expression& e) {
  resultat_evaluation r = evaluer(e);
  if (!r.fin_session && !r.valeur && r.lignes.size() == 1)
    if (auto lu = lire_expression(r.lignes.front())) r.valeur = std::move(*lu);
  if (!r.fin_session && r.valeur) {
    gardes_[nom] = *r.valeur;
    // Which of the retrieval functions it comes from, for Exporter's header.
    const std::string tete = e.type == sorte::fonction ? e.nom_tete() : std::string();
    auto copie = e.type == sorte::symbole ? origines_.find(e.texte) : origines_.end();
    if (tete == "CanTemps" || tete == "CanEntrees" || tete == "CanPaquet") {
      origines_[nom] = tete;
      if (r.valeur->est_appel("List") || r.valeur->tableau) acquisition_a_garder_ = false;
    } else if (copie != origines_.end())
      origines_[nom] = std::string(copie->second);
    else
      origines_.erase(nom);
  }
  return r;
}

std::vector<std::string> session::noms_gardes() const {
  std::vector<std::string> noms;
  for (const auto& [nom, valeur] : gardes_) noms.push_back(nom);
  return noms;
}

std::vector<std::string> session::aide(const std::string& nom) const {
  if (nom.empty()) return aide_generale();
  if (const fonction_reference* f = trouver_reference(nom)) return console::aide(*f);
  for (const forme_console& f : formes_console())
    if (nom == f.nom) return {textes::dire(textes::AIDE_COMMANDE, {f.forme})};
  if (auto calcul = aide_calcul(nom)) return *calcul;
  // A function the reference does not know: its pattern and its usage text.
  std::vector<std::string> l;
  for (const definition& d : definitions_) {
    if (d.nom != nom) continue;
    for (size_t i = 0; i < installation_.size(); ++i) {
      const expression& x = installation_[i];
      if (!x.est_appel("DefineExternal") || x.arguments().size() != 3 ||
          !(x.arguments()[2] == d.numero))
        continue;
      if (x.arguments()[0].type == sorte::chaine) l.push_back(x.arguments()[0].texte);
      if (i + 1 < installation_.size() && installation_[i + 1].type == sorte::chaine &&
          !installation_[i + 1].texte.empty())
        l.push_back("  " + installation_[i + 1].texte);
      break;
    }
  }
  if (!l.empty()) return l;
  std::vector<std::string> noms;
  for (const definition& d : definitions_) noms.push_back(d.nom);
  for (const forme_console& f : formes_console()) noms.emplace_back(f.nom);
  auto proches = nom.size() > 64 ? std::vector<std::string>() : noms_proches(nom, noms);
  std::string m = textes::dire(textes::PAS_D_AIDE, {citer(nom, 60)});
  for (size_t i = 0; i < proches.size(); ++i) m += (i ? ", " : " ; noms proches : ") + proches[i];
  return {m};
}

std::variant<session::donnees, std::string> session::derniere_acquisition() {
  donnees d;
  d.config = suivi_.derniere() ? *suivi_.derniere() : suivi_.courante();
  if (suivi_.en_arriere_plan()) {
    // CanTemps and CanEntrees read while the thread adds frames would not
    // be of the same length: their last frame is asked first, and the pair
    // is read only once it is there.
    auto attendues = d.config.points_attendus();
    const bool paquet =
        apparier(definitions_, expression::appel("CanPaquet", {expression::entier(1)})).has_value();
    if (attendues && *attendues > 0 && paquet) {
      auto derniere = appeler_nom("CanPaquet", {expression::entier(*attendues)});
      if (!en_lignes(*derniere)) {
        // $Failed, or the driver's text
        if (!(derniere->valeur_entiere() == 0)) return ecrire(*derniere);
        auto entrees = appeler_nom("CanEntrees", {});
        if (!entrees) return texte(textes::dire(textes::PAS_INSTALLE, {"CanEntrees"}));
        if (!entrees->est_appel("List")) return ecrire(*entrees);
        const int64_t recues = std::min<int64_t>(colonnes(*entrees), *attendues - 1);
        return texte(textes::dire(textes::ACQUISITION_EN_COURS,
                                  {std::to_string(recues), std::to_string(*attendues)}));
      }
      suivi_.acquisition_complete();
    }
  }
  vue_matrice* cibles[] = {&d.temps, &d.tensions};
  const char* noms[] = {"CanTemps", "CanEntrees"};
  for (int i = 0; i < 2; ++i) {
    auto r = appeler_nom(noms[i], {});
    if (!r) return texte(textes::dire(textes::PAS_INSTALLE, {noms[i]}));
    if (!r->est_appel("List")) return ecrire(*r);  // the driver's own text, or $Failed
    std::string erreur;
    auto m = matrice_de(*r, &erreur);
    if (!m) return texte(textes::dire(textes::REPONSE_DE_ILLISIBLE, {noms[i], erreur}));
    *cibles[i] = std::move(*m);
  }
  const size_t recues = d.tensions.lignes == 0 ? 0 : d.tensions.colonnes;
  if (suivi_.en_arriere_plan()) {
    // Followed without knowing the count or without CanPaquet.
    auto attendues = d.config.points_attendus();
    const size_t temps = d.temps.lignes == 0 ? 0 : d.temps.colonnes;
    if (temps != recues || (attendues && static_cast<int64_t>(recues) < *attendues))
      return texte(textes::dire(
          textes::ACQUISITION_EN_COURS,
          {std::to_string(std::min(temps, recues)), attendues ? std::to_string(*attendues) : "?"}));
    suivi_.acquisition_complete();
  }
  if (d.temps.lignes != d.tensions.lignes || (d.temps.lignes > 0 && d.temps.colonnes != recues))
    return texte(textes::FORMES_DIFFERENTES);
  return d;
}

std::string session::exporter(const expression& e) {
  const auto args = e.arguments();
  const std::string fichier = args[0].texte;
  if (auto pourquoi = nom_refuse(fichier)) return ecriture_impossible(fichier, *pourquoi);
  format_csv format;
  if (args.back().type == sorte::chaine && args.size() > 1) {
    if (args.back().texte != "fr")
      return texte(textes::dire(textes::OPTION_EXPORTER_INCONNUE, {args.back().texte}));
    format = csv_francais;
  }
  // What the view below is over: a kept matrix, or the last acquisition.
  vue_matrice gardee;
  donnees a;
  vue_tableau t;
  if (args.size() >= 2 && args[1].type == sorte::symbole) {
    auto garde = gardes_.find(args[1].texte);
    if (garde == gardes_.end()) return texte(textes::dire(textes::PAS_GARDEE, {args[1].texte}));
    std::string erreur;
    auto m = matrice_de(garde->second, &erreur);
    if (!m) return texte(textes::dire(textes::PAS_UNE_MATRICE, {args[1].texte, erreur}));
    auto c = suivi_.derniere() ? *suivi_.derniere() : suivi_.courante();
    auto origine = origines_.find(args[1].texte);
    gardee = std::move(*m);
    t = vue_garde(lignes_de(gardee), c.voies_acquises(),
                  origine == origines_.end() ? std::string() : origine->second, args[1].texte);
  } else {
    auto d = derniere_acquisition();
    if (auto* pourquoi = std::get_if<std::string>(&d)) return *pourquoi;
    a = std::move(std::get<donnees>(d));
    t = vue_acquisition(lignes_de(a.temps), lignes_de(a.tensions), a.config.voies_acquises());
  }
  fichier_neuf f;
  std::string erreur;
  if (!f.ouvrir(fichier, &erreur)) return ecriture_impossible(fichier, erreur);
  f.ecrire(texte_csv(t, format));
  if (!f.placer(&erreur)) return ecriture_impossible(fichier, erreur);
  if (args.size() < 2 || args[1].type != sorte::symbole) acquisition_a_garder_ = false;
  return texte(f.absolu());
}

std::string session::tracer(const expression& e) {
  const std::string image = e.arguments()[0].texte;
  if (auto pourquoi = nom_refuse(image)) return ecriture_impossible(image, *pourquoi);
  const sorte_image sorte = sorte_de_l_image(image);
  if (sorte == sorte_image::aucune) return texte(textes::dire(textes::SORTE_D_IMAGE, {image}));
  std::optional<std::string> gnuplot;
  if (sorte != sorte_image::svg) {
    gnuplot = chercher_programme("gnuplot");
    if (!gnuplot) return texte(textes::dire(textes::SANS_GNUPLOT, {textes::mots.origine_gnuplot}));
  }
  auto d = derniere_acquisition();
  if (auto* pourquoi = std::get_if<std::string>(&d)) return *pourquoi;
  auto& a = std::get<donnees>(d);
  if (a.tensions.lignes == 0 || a.tensions.colonnes == 0) return texte(textes::AUCUNE_TRAME);
  const vue_tableau t =
      vue_acquisition(lignes_de(a.temps), lignes_de(a.tensions), a.config.voies_acquises());
  fichier_neuf f;
  std::string erreur;
  if (!f.ouvrir(image, &erreur)) return ecriture_impossible(image, erreur);
  if (sorte == sorte_image::svg)
    f.ecrire(texte_svg(t, a.config));
  else if (!dessiner_gnuplot(*gnuplot, sorte, t, a.config, f.flux(), &erreur))
    return texte(textes::dire(textes::GNUPLOT_EN_ECHEC, {image, erreur}));
  if (!f.placer(&erreur)) return ecriture_impossible(image, erreur);
  return texte(f.absolu());
}

std::string session::suivre() {
  if (!suivi_.en_arriere_plan() || !suivi_.derniere()) {
    // The card has no background acquisition: name what it does accept.
    if (suivi_.courante().unite == "SysamPCI") return texte(textes::PCI_SANS_ARRIERE_PLAN);
    return texte(textes::RIEN_A_SUIVRE);
  }
  auto attendues = suivi_.derniere()->points_attendus();
  if (!attendues) return texte(textes::COMBIEN_DE_TRAMES);
  if (!apparier(definitions_, expression::appel("CanPaquet", {expression::entier(1)})))
    return texte(textes::dire(textes::PAS_INSTALLE, {"CanPaquet"}));
  controle::debut_appel("Suivre[]", false);
  const auto debut = horloge::now();
  auto derniere_vue = horloge::time_point{};
  int64_t recues = 0;
  auto montrer = [&](bool toujours) {
    const auto t = horloge::now();
    if (!toujours && t - derniere_vue < std::chrono::milliseconds(50)) return;
    derniere_vue = t;
    const int64_t total = std::max<int64_t>(*attendues, 1);
    const int plein = static_cast<int>(30 * std::min<int64_t>(recues, total) / total);
    char l[200];
    std::snprintf(l, sizeof l, "Suivre[] [%s%s] %lld / %lld trames  %.1f s",
                  std::string(static_cast<size_t>(plein), '#').c_str(),
                  std::string(static_cast<size_t>(30 - plein), '.').c_str(),
                  static_cast<long long>(recues), static_cast<long long>(*attendues),
                  std::chrono::duration<double>(t - debut).count());
    controle::progression(l);
  };
  while (recues < *attendues) {
    if (controle::arret_demande()) break;
    if (controle::interrompu()) {
      controle::fin_appel();
      avertir(textes::dire(textes::SUIVRE_INTERROMPU,
                           {std::to_string(recues), std::to_string(*attendues)}));
      return std::to_string(recues);
    }
    const expression paquet = *appeler_nom("CanPaquet", {expression::entier(recues + 1)});
    if (paquet.est_symbole("$Failed") || paquet.type == sorte::chaine) {
      controle::fin_appel();
      return ecrire(paquet);
    }
    const long n = colonnes(paquet);
    recues += n;
    montrer(false);
    if (n == 0) {
      // Nothing new yet: ask again soon, staying quick to a Ctrl-C.
      for (int i = 0; i < 4 && !controle::interrompu(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        controle::pendant_appel();
      }
    }
  }
  if (controle::affichage() && recues > 0) {
    montrer(true);
    controle::garder_progression();
  }
  controle::fin_appel();
  if (!controle::arret_demande()) suivi_.acquisition_complete();
  return std::to_string(recues);
}

std::vector<std::string> session::verifier(const std::string& unite) {
  // A background acquisition still running keeps the unit: the check
  // leaves it alone.
  const bool remplace = acquisition_a_garder_ && !suivi_.en_arriere_plan();
  if (remplace) avertir(textes::VERIFIER_REMPLACE);
  controle::debut_appel("Verifier[" + texte(unite) + "]");
  // Each step goes as a typed call would: the console's record of the
  // configuration stays true (the check ends with the unit closed). Each
  // is bounded: a library that keeps the driver gives a verdict too.
  bool bloque = false;
  auto appeler = [&](const expression& a) {
    auto paquet = apparier(definitions_, a);
    if (!paquet) return expression::chaine(textes::dire(textes::PAS_INSTALLE, {a.nom_tete()}));
    borne_appel = {true,
                   horloge::now() + std::chrono::duration_cast<horloge::duration>(
                                        std::chrono::duration<double>(delai_etape_verifier_s)),
                   false};
    expression r = echanger(*paquet);
    bloque = borne_appel.depassee;
    borne_appel = {};
    if (bloque) return expression::symbole(sans_reponse);
    // As for a typed call: the record reads an atom's text, never a matrix.
    suivi_.noter(a, r.est_atome() ? ecrire(r) : std::string());
    return r;
  };
  const std::string bib = unite == "SysamPCI" ? "SYSAMPCI.dll" : "SP5.dll";
  contexte_verification contexte;
  contexte.remplace_acquisition = remplace;
  contexte.simulee =
      (unite == "SysamSP5" || unite == "SysamPCI") && bibliotheque_simulee(commande_, bib);
  contexte.delai_etape_s = delai_etape_verifier_s;
  auto r = verifier_unite(
      unite, appeler, [] { return controle::arret_demande(); }, contexte);
  controle::fin_appel();
  if (remplace) acquisition_a_garder_ = false;
  if (bloque) {
    // The driver stays inside the library: it is ended, then started again
    // (the unit is closed with it), as Install[] would.
    tuer_pilote();
    fermer_lien();
    const std::string lien = installer();
    r.lignes.insert(r.lignes.end() - (r.lignes.size() > 1 ? 2 : 0),
                    lien == "$Failed"
                        ? "  pilote arrete ; sa relance a echoue (Install[] la reessaie)"
                        : "  pilote arrete puis relance : " + lien);
  }
  return r.lignes;
}

void session::terminer() {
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
