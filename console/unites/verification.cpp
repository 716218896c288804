#include "verification.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "configuration_suivie.h"

namespace console {
namespace {

constexpr int nb_entrees = 8;
// A short acquisition: 200 frames of the eight inputs at 100 us (20 ms),
// well within what either unit samples.
constexpr double periode_us = 100.0;
constexpr int64_t nb_points = 200;
// An input reads an output back within 0.1 V: some twenty steps of the
// 10 V range, far less than the distance between the levels tried.
constexpr double tolerance_v = 0.1;
// Two settings of the outputs, each output with levels of its own, so that
// an input that follows one of them tells which.
struct niveaux {
  double s1, s2;
};
constexpr niveaux essais[2] = {{2.5, -4.0}, {-2.5, 4.0}};
// The level of output `sortie` (0 or 1) in setting `essai`.
constexpr double niveau(int essai, int sortie) {
  return sortie == 0 ? essais[essai].s1 : essais[essai].s2;
}
// What a real output needs to settle before it is read.
constexpr auto etablissement = std::chrono::milliseconds(20);

// Why a step failed, from the driver's text: the verdict and the remedy.
struct diagnostic {
  const char* dans_le_texte;
  const char* verdict;
  const char* que_faire;
  const char* que_faire_pci = nullptr;  // when the card needs other words
};
const diagnostic diagnostics[] = {
    {"introuvable", "bibliotheque de la centrale absente",
     "copier la bibliotheque du constructeur (@BIB@, fournie avec la centrale) dans le dossier de "
     "acquisition.exe, ou installer le logiciel du constructeur qui la met dans le dossier systeme "
     "de Windows ; puis Verifier a nouveau"},
    {"incomplet", "bibliotheque de la centrale incomplete",
     "ce @BIB@ n'est pas celui de la centrale, ou pas de la bonne version : reprendre celui du "
     "constructeur"},
    {"absente", "centrale absente",
     "brancher la centrale (cable USB), la mettre sous tension, attendre que Windows la "
     "reconnaisse (pilote USB du constructeur installe), puis Verifier a nouveau",
     "verifier que la carte est enfichee et que Windows la reconnait (gestionnaire de "
     "peripheriques, pilote du constructeur installe), puis Verifier a nouveau"},
    {"ne repond pas", "la centrale ne repond pas",
     "debrancher puis rebrancher la centrale, fermer les autres programmes qui s'en servent, puis "
     "Verifier a nouveau"},
    {"ne repond plus", "centrale muette : elle a cesse d'envoyer ses mesures",
     "debrancher puis rebrancher la centrale (un autre port USB, un cable plus court), fermer les "
     "autres programmes qui s'en servent ; si cela se reproduit, enregistrer une session "
     "(LISEZMOI.txt) et nous l'envoyer"},
    {"acquisition en cours", "une acquisition en arriere-plan est en cours",
     "Suivre[] attend sa fin ; puis Verifier a nouveau"},
};
constexpr const char* que_faire_autre =
    "noter ce texte et le signaler avec une session enregistree (LISEZMOI.txt)";

std::string volts(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f V", v);
  return t;
}

std::string nom_entree(int k) { return "e" + std::to_string(k); }

expression liste_d_entiers(std::initializer_list<int64_t> valeurs) {
  std::vector<expression> e;
  for (int64_t v : valeurs) e.push_back(expression::entier(v));
  return expression::liste(std::move(e));
}

expression liste_de_reels(const std::vector<double>& valeurs) {
  std::vector<expression> e;
  for (double v : valeurs) e.push_back(expression::nombre_reel(v));
  return expression::liste(std::move(e));
}

expression toutes_les_entrees() { return liste_d_entiers({0, 1, 2, 3, 4, 5, 6, 7}); }

// A reply that is a list of numbers.
std::optional<std::vector<double>> lire_liste_reels(const expression& reponse) {
  if (!reponse.est_appel("List") || reponse.arguments().empty() ||
      reponse.arguments()[0].est_appel("List"))
    return std::nullopt;
  auto m = matrice_de(reponse);
  if (!m) return std::nullopt;
  return std::vector<double>(m->valeurs.begin(), m->valeurs.end());
}

class verification {
 public:
  verification(const std::string& unite, const appel_verification& appeler,
               const std::function<bool()>& arrete, const contexte_verification& contexte)
      : unite_(unite),
        sp5_(unite == "SysamSP5"),
        appeler_(appeler),
        arrete_(arrete),
        contexte_(contexte) {}

  rapport_verification conduire();

 private:
  // One call; false (the check then ends) when the reply is not `1` or the
  // driver is gone. The reply is kept in dernier_.
  bool appel(const std::string& nom, std::vector<expression> arguments, const char* etape);
  std::optional<std::vector<double>> lire();
  // The last acquisition's inputs; the reply is kept in dernier_.
  std::optional<vue_matrice> entrees();
  // One call; its reply kept in valeur_, its text in dernier_.
  void demander(expression appel);
  bool ecrire_sorties(double s1, double s2);
  void lecture_directe();
  void acquisition();
  void sorties_jouees();
  void fermer();
  void echec(const std::string& etape, const std::string& reponse);

  const std::string& unite_;
  const bool sp5_;
  const appel_verification& appeler_;
  const std::function<bool()>& arrete_;
  const contexte_verification contexte_;
  rapport_verification r_;
  expression valeur_;  // the last reply
  std::string dernier_;  // and its text, for the report
  std::string appel_en_cours_;  // the step's call, named when it does not return
  bool fini_ = false;           // a step failed: the rest is skipped, the unit closed
  bool pilote_perdu_ = false;
  std::optional<std::string> verdict_, que_faire_;  // the first failure's
  // The input that reads each output back, found with fixed levels.
  std::optional<int> relue_[2];
};

void verification::echec(const std::string& etape, const std::string& reponse) {
  fini_ = true;
  r_.lignes.push_back("  " + etape + " : " + reponse);
  if (verdict_) return;  // the first failure makes the verdict
  const std::string bib = sp5_ ? "SP5.dll" : "SYSAMPCI.dll";
  if (reponse == reponse_sans_retour) {
    pilote_perdu_ = true;
    const std::string delai = nombre_court(contexte_.delai_etape_s);
    r_.lignes.back() = "  " + etape + " : " + appel_en_cours_ + " sans reponse en " + delai + " s";
    verdict_ = etape + " : la bibliotheque ne rend pas la main (" + bib + " n'a pas rendu " +
               appel_en_cours_ + " en " + delai + " s)";
    que_faire_ =
        "debrancher puis rebrancher la centrale, fermer les autres programmes qui s'en servent, "
        "puis Verifier a nouveau ; si cela se reproduit, reinstaller " +
        bib + " du constructeur, puis enregistrer une session (LISEZMOI.txt)";
    return;
  }
  if (reponse == "$Failed") {
    pilote_perdu_ = true;
    verdict_ = "le pilote ne repond plus (" + etape + ")";
    que_faire_ =
        "relancer la console ; si cela se reproduit, enregistrer une session (LISEZMOI.txt)";
    return;
  }
  std::string texte = reponse;
  if (auto e = lire_expression(reponse); e && e->type == sorte::chaine) texte = e->texte;
  for (const diagnostic& d : diagnostics) {
    if (texte.find(d.dans_le_texte) == std::string::npos) continue;
    verdict_ = std::string(d.verdict) + " (" + reponse + ")";
    std::string q = !sp5_ && d.que_faire_pci ? d.que_faire_pci : d.que_faire;
    if (auto p = q.find("@BIB@"); p != std::string::npos) q.replace(p, 5, bib);
    que_faire_ = q;
    return;
  }
  verdict_ = etape + " refusee (" + reponse + ")";
  que_faire_ = que_faire_autre;
}

bool verification::appel(const std::string& nom, std::vector<expression> arguments,
                         const char* etape) {
  if (fini_) return false;
  if (arrete_()) {
    fini_ = true;
    pilote_perdu_ = true;
    verdict_ = "interrompue (Ctrl-C)";
    return false;
  }
  appel_en_cours_ = nom + "[]";
  demander(expression::appel(nom, std::move(arguments)));
  if (dernier_ == "1") return true;
  echec(etape, dernier_);
  return false;
}

std::optional<std::vector<double>> verification::lire() {
  if (fini_) return std::nullopt;
  appel_en_cours_ = "iCanLire[]";
  demander(expression::appel("iCanLire", {}));
  auto v = lire_liste_reels(valeur_);
  if (!v || v->size() != nb_entrees) {
    echec("lecture directe", dernier_);
    return std::nullopt;
  }
  return v;
}

void verification::demander(expression appel) {
  valeur_ = appeler_(appel);
  dernier_ = ecrire(valeur_);
}

std::optional<vue_matrice> verification::entrees() {
  appel_en_cours_ = "CanEntrees[]";
  demander(expression::appel("CanEntrees", {}));
  return matrice_de(valeur_);
}

bool verification::ecrire_sorties(double s1, double s2) {
  return appel("iCanEcrire",
               {expression::entier(1), expression::nombre_reel(s1),
                expression::entier(sp5_ ? 1 : 0), expression::nombre_reel(sp5_ ? s2 : 0.0)},
               "sorties fixes");
}

void verification::lecture_directe() {
  if (!appel("iCanActiverLecture", {toutes_les_entrees(), expression::entier(0)},
             "lecture directe"))
    return;
  auto v = lire();
  if (!v) return;
  std::string l = "  lecture directe :";
  for (int k = 0; k < nb_entrees; ++k) l += (k ? ", " : " ") + nom_entree(k) + " " + volts((*v)[k]);
  r_.lignes.push_back(l);

  // Fixed levels on the outputs: an input that follows both settings of an
  // output is wired to it.
  std::vector<double> lu[2];
  for (int i = 0; i < 2; ++i) {
    if (!ecrire_sorties(essais[i].s1, essais[i].s2)) return;
    std::this_thread::sleep_for(etablissement);
    auto x = lire();
    if (!x) return;
    lu[i] = *x;
  }
  const int nb_sorties = sp5_ ? 2 : 1;
  std::string l2 = "  sorties fixes :";
  for (int s = 0; s < nb_sorties; ++s) {
    const double n0 = niveau(0, s), n1 = niveau(1, s);
    for (int k = 0; k < nb_entrees && !relue_[s]; ++k)
      if (std::fabs(lu[0][k] - n0) <= tolerance_v && std::fabs(lu[1][k] - n1) <= tolerance_v)
        relue_[s] = k;
    l2 += std::string(s ? " ;" : "") + " sortie " + std::to_string(s + 1);
    if (relue_[s])
      l2 += " relue sur " + nom_entree(*relue_[s]) + " (" + volts(n0) + " -> " +
            volts(lu[0][*relue_[s]]) + ", " + volts(n1) + " -> " + volts(lu[1][*relue_[s]]) + ")";
    else
      l2 += " relue sur aucune entree";
  }
  r_.lignes.push_back(l2);
  appel("iCanDesactiverLecture", {}, "lecture directe");
}

void verification::acquisition() {
  if (!appel("iCanConfigTrigger",
             {expression::entier(0), expression::entier(-1), expression::nombre_reel(0.0),
              expression::entier(1), expression::entier(0), expression::entier(0),
              expression::entier(0)},
             "acquisition") ||
      !appel("iCanConfigEchantillon",
             {expression::nombre_reel(periode_us), expression::entier(nb_points)}, "acquisition") ||
      !appel("iCanAcquerir", {}, "acquisition"))
    return;
  auto m = entrees();
  if (!m || m->lignes != nb_entrees) {
    echec("acquisition", dernier_.size() > 80 ? dernier_.substr(0, 77) + "..." : dernier_);
    return;
  }
  // The SP5 lowers the point count to whole transfers; a unit that falls
  // silent delivers fewer frames (the PCI card says nothing else).
  const int64_t attendues = sp5_ ? points_sp5(nb_entrees, periode_us, nb_points) : nb_points;
  const auto recues = static_cast<int64_t>(m->colonnes);
  std::string l = "  acquisition : " + std::to_string(nb_entrees) + " entrees, " +
                  std::to_string(recues) + " trames a " +
                  std::to_string(static_cast<int>(periode_us)) + " us";
  for (int k = 0; k < nb_entrees && recues > 0; ++k) {
    const auto ligne = m->ligne(static_cast<size_t>(k));
    const auto [bas, haut] = std::minmax_element(ligne.begin(), ligne.end());
    l += (k ? ", " : " : ") + nom_entree(k) + " " + volts(*bas) + " a " + volts(*haut);
  }
  r_.lignes.push_back(l);
  if (recues < attendues) {
    fini_ = true;
    verdict_ = "centrale muette : " + std::to_string(recues) + " trames sur " +
               std::to_string(attendues) + " pendant l'acquisition";
    que_faire_ = diagnostics[4].que_faire;
  }
}

void verification::sorties_jouees() {
  // Each output plays its two levels, the first half of the frames then the
  // second; an input wired to it must show both.
  std::vector<double> s1, s2;
  for (int64_t i = 0; i < nb_points; ++i) {
    const niveaux& n = essais[i < nb_points / 2 ? 0 : 1];
    s1.push_back(n.s1);
    s2.push_back(n.s2);
  }
  if (!appel("iCanAcquerirAvecSorties",
             {liste_de_reels(s1), sp5_ ? liste_de_reels(s2) : expression::liste({})},
             "sorties jouees"))
    return;
  std::string l = "  sorties jouees pendant une acquisition : 1";
  const int nb_sorties = sp5_ ? 2 : 1;
  bool toutes = true;
  std::vector<std::string> details;
  if (relue_[0] || relue_[1]) {
    auto m = entrees();
    for (int s = 0; s < nb_sorties; ++s) {
      if (!relue_[s]) continue;
      const double n0 = niveau(0, s), n1 = niveau(1, s);
      bool vu0 = false, vu1 = false;
      if (m && static_cast<size_t>(*relue_[s]) < m->lignes)
        for (double v : m->ligne(static_cast<size_t>(*relue_[s]))) {
          vu0 = vu0 || std::fabs(v - n0) <= tolerance_v;
          vu1 = vu1 || std::fabs(v - n1) <= tolerance_v;
        }
      details.push_back("sortie " + std::to_string(s + 1) + " sur " + nom_entree(*relue_[s]) +
                        (vu0 && vu1 ? " : ses deux niveaux relus" : " : niveaux NON relus"));
      toutes = toutes && vu0 && vu1;
    }
  }
  for (const std::string& d : details) l += " ; " + d;
  r_.lignes.push_back(l);
  if (!toutes) {
    fini_ = true;
    verdict_ = "une sortie relue en niveaux fixes ne l'est pas pendant une acquisition";
    que_faire_ = que_faire_autre;
  }
}

void verification::fermer() {
  if (pilote_perdu_) return;
  // The unit is closed whatever failed before; a failure here counts too.
  const bool deja_fini = fini_;
  fini_ = false;
  const bool remis = ecrire_sorties(0.0, 0.0);
  if (pilote_perdu_) return;
  fini_ = false;
  const bool ferme = appel("iCanFermer", {}, "fermeture");
  if (ferme)
    r_.lignes.push_back(std::string("  fermeture : 1 (") + (remis ? "sorties a 0 V, " : "") +
                        "configurations oubliees)");
  fini_ = deja_fini || !remis || !ferme;
}

rapport_verification verification::conduire() {
  r_.lignes.push_back("Verifier[" + ecrire_chaine(unite_) + "]");
  // Another name is not sent: iCanOuvrir would refuse it, but only after
  // the driver forgot the unit open until then.
  if (!sp5_ && unite_ != "SysamPCI") {
    r_.lignes.push_back("Verdict : ECHEC, unite inconnue : " + ecrire_chaine(unite_));
    r_.lignes.push_back(
        "Que faire : Verifier[\"SysamSP5\"] pour la centrale SP5, Verifier[\"SysamPCI\"] pour la "
        "carte PCI");
    return r_;
  }
  if (!appel("iCanOuvrir", {expression::chaine(unite_)}, "ouverture")) {
    // A refused open may leave the unit half open (the card's library
    // loaded): closed on this path too, without a word in the report.
    if (!pilote_perdu_) appeler_(expression::appel("iCanFermer", {}));
    r_.lignes.push_back("Verdict : ECHEC, " + verdict_.value_or("ouverture impossible"));
    if (que_faire_) r_.lignes.push_back("Que faire : " + *que_faire_);
    return r_;
  }
  r_.lignes.push_back("  ouverture : 1");
  // The open forgets the last acquisition.
  if (contexte_.remplace_acquisition)
    r_.lignes.push_back(
        "  la derniere acquisition, ni exportee ni gardee, est remplacee par celles de la "
        "verification");
  if (contexte_.simulee)
    r_.lignes.push_back(std::string("  ") + (sp5_ ? "SP5.dll" : "SYSAMPCI.dll") +
                        " : la bibliotheque simulee du projet (unite simulee, aucune mesure "
                        "reelle), pas celle du constructeur");
  std::vector<expression> calibres(nb_entrees, expression::nombre_reel(10.0));
  if (appel("iCanConfigEntrees",
            {toutes_les_entrees(), expression::liste(std::move(calibres)), expression::liste({})},
            "configuration des entrees"))
    r_.lignes.push_back("  entrees : e0 a e7 sur le calibre 10 V");
  lecture_directe();
  acquisition();
  if (!fini_) sorties_jouees();
  fermer();

  if (!fini_) {
    r_.bon = true;
    std::string l = "Verdict : " + unite_ + " en etat de marche";
    std::vector<std::string> non_relues;
    for (int s = 0; s < (sp5_ ? 2 : 1); ++s)
      if (!relue_[s]) non_relues.push_back(std::to_string(s + 1));
    if (!non_relues.empty()) {
      l += " (sortie";
      l += non_relues.size() > 1 ? "s " : " ";
      for (size_t i = 0; i < non_relues.size(); ++i) l += (i ? " et " : "") + non_relues[i];
      l += non_relues.size() > 1
               ? " jouees mais non relues : pour les verifier, relier chacune a une entree)"
               : " jouee mais non relue : pour la verifier, la relier a une entree)";
    }
    r_.lignes.push_back(l);
    return r_;
  }
  r_.lignes.push_back("Verdict : ECHEC, " + verdict_.value_or("etape refusee"));
  if (que_faire_) r_.lignes.push_back("Que faire : " + *que_faire_);
  return r_;
}

}  // namespace

rapport_verification verifier_unite(const std::string& unite, const appel_verification& appeler,
                                    const std::function<bool()>& arrete,
                                    const contexte_verification& contexte) {
  return verification(unite, appeler, arrete, contexte).conduire();
}

}  // namespace console
