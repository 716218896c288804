// The console's built-ins, one row each: what the console does itself
// instead of sending a call to the driver. Their forms, for `?name` and the
// line said when a call does not match, are textes/'s (formes_console).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "controle.h"
#include "hote.h"
#include "lien_expressions.h"
#include "session.h"
#include "textes_console.h"

namespace console {

namespace {

bool aucun(std::span<const expression> a) { return a.empty(); }
bool un(std::span<const expression> a) { return a.size() == 1; }
bool tous(std::span<const expression>) { return true; }
bool une_chaine(std::span<const expression> a) {
  return a.size() == 1 && a[0].type == sorte::chaine;
}

std::optional<double> nombre(const expression& x) {
  if (x.type == sorte::reel) return x.reel;
  if (x.type == sorte::entier) return std::strtod(x.texte.c_str(), nullptr);
  return std::nullopt;
}

// Pause[s]: s seconds, from 0 to an hour (a longer wait is a slip, and
// one nobody could end but by Ctrl-C).
constexpr double pause_max_s = 3600;
bool duree(std::span<const expression> a) {
  if (a.size() != 1) return false;
  auto s = nombre(a[0]);
  return s && std::isfinite(*s) && *s >= 0 && *s <= pause_max_s;
}

// Exporter["f.csv"], then a kept name, then the option "fr", each optional.
bool forme_exporter(std::span<const expression> a) {
  if (a.empty() || a.size() > 3 || a[0].type != sorte::chaine) return false;
  if (a.size() == 3) return a[1].type == sorte::symbole && a[2].type == sorte::chaine;
  return a.size() == 1 || a[1].type == sorte::symbole || a[1].type == sorte::chaine;
}

}  // namespace

// A packet goes whole or not at all: false, with the
// line said, when it cannot.
bool session::transmis_entier(const expression& e) {
  std::string pourquoi;
  if (transmissible(e, &pourquoi)) return true;
  avertir(textes::dire(textes::NON_TRANSMISSIBLE, {pourquoi}));
  return false;
}

// Sends it and ends the packet; false when the link broke.
bool session::envoyer_paquet(MLINK lien, const expression& e) {
  std::string pourquoi;
  return envoyer_expression(lien, e, &pourquoi) && MLEndPacket(lien) && MLFlush(lien);
}

std::span<const session::commande_console> session::commandes() {
  static const commande_console table[] = {
      {"Definitions", aucun, false,
       [](session& s, const expression&) {
         resultat_evaluation r;
         for (const expression& i : s.installation_) r.lignes.push_back(ecrire(i));
         return r;
       }},
      {"Pause", duree, false,
       [](session&, const expression& e) -> resultat_evaluation {
         // In short sleeps, so that a Ctrl-C ends it as it ends Suivre[].
         using horloge = std::chrono::steady_clock;
         const auto fin =
             horloge::now() + std::chrono::duration_cast<horloge::duration>(
                                  std::chrono::duration<double>(*nombre(e.arguments()[0])));
         controle::debut_appel(ecrire(e));
         for (auto t = horloge::now(); t < fin; t = horloge::now()) {
           if (controle::interrompu()) {
             controle::fin_appel();
             avertir(textes::dire(textes::PAUSE_INTERROMPUE, {ecrire(e)}));
             return {{"$Aborted"}};
           }
           std::this_thread::sleep_for(
               std::min<horloge::duration>(fin - t, std::chrono::milliseconds(20)));
           controle::pendant_appel();
         }
         controle::fin_appel();
         return {{"Null"}};
       }},
      {"Uninstall", aucun, false,
       [](session& s, const expression&) -> resultat_evaluation {
         if (s.lien_) {
           MLPutMessage(s.lien_, MLTerminateMessage);
           MLFlush(s.lien_);
         }
         return s.pilote_fini(s.fin_du_pilote());
       }},
      {"LinkClose", aucun, false,
       [](session& s, const expression&) -> resultat_evaluation {
         s.fermer_lien();
         return s.pilote_fini(s.fin_du_pilote());
       }},
      // The driver ends after an EvaluatePacket: it answers nothing.
      {"EvaluatePacket", un, true,
       [](session& s, const expression& e) -> resultat_evaluation {
         if (!transmis_entier(e)) return {{"$Failed"}};
         if (s.lien_ && !envoyer_paquet(s.lien_, e)) s.rompu();
         return s.pilote_fini(s.fin_du_pilote());
       }},
      {"ResumePacket", un, true,
       [](session& s, const expression& e) -> resultat_evaluation {
         if (!transmis_entier(e)) return {{"$Failed"}};
         if (!s.lien_ || !envoyer_paquet(s.lien_, e)) return {{s.rompu()}};
         resultat_evaluation r;
         r.valeur = s.lire_reponse();
         // The driver skips everything up to a suspend packet, then answers
         // calls again.
         if (s.lien_ && (!MLPutFunction(s.lien_, "SuspendPacket", 0) || !MLEndPacket(s.lien_) ||
                         !MLFlush(s.lien_)))
           s.rompu();
         return r;
       }},
      {"CallPacket", tous, true,
       [](session& s, const expression& e) { return s.appeler_pilote(e, e); }},
      {"FermerFenetre", aucun, false,
       [](session& s, const expression&) -> resultat_evaluation {
         if (s.pilote_ > 0 && !s.statut_pilote_) hote::fermer_fenetre(s.pilote_);
         return s.pilote_fini(s.fin_du_pilote());
       }},
      {"Install", aucun, false,
       [](session& s, const expression&) -> resultat_evaluation { return {{s.installer()}}; }},
      {"Exporter", forme_exporter, true,
       [](session& s, const expression& e) -> resultat_evaluation { return {{s.exporter(e)}}; }},
      {"Tracer", une_chaine, false,
       [](session& s, const expression& e) -> resultat_evaluation { return {{s.tracer(e)}}; }},
      {"Suivre", aucun, false,
       [](session& s, const expression&) { return s.fin_si_arret({{s.suivre()}}); }},
      {"Verifier", une_chaine, false,
       [](session& s, const expression& e) {
         return s.fin_si_arret({s.verifier(e.arguments()[0].texte)});
       }},
  };
  return table;
}

const session::commande_console* session::commande_nommee(std::string_view nom) {
  for (const commande_console& c : commandes())
    if (nom == c.nom) return &c;
  return nullptr;
}

const session::commande_console* session::commande_de(const expression& e) {
  if (e.type != sorte::fonction) return nullptr;
  const commande_console* c = commande_nommee(e.nom_tete());
  return c && c->accepte(e.arguments()) ? c : nullptr;
}

std::vector<std::string> session::noms_commandes() {
  std::vector<std::string> noms;
  for (const commande_console& c : commandes()) noms.emplace_back(c.nom);
  return noms;
}

// A built-in without arguments completes to its whole call.
std::vector<std::string> session::completions() const {
  std::vector<std::string> noms;
  for (const commande_console& c : commandes())
    noms.push_back(std::string(c.nom) + (c.accepte == aucun ? "[]" : "["));
  for (const definition& d : definitions_)
    if (!d.nom.empty()) noms.push_back(d.nom + "[");
  return noms;
}

}  // namespace console
