#include "configuration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace simulation {

namespace {

std::string_view sans_blancs(std::string_view s) {
  const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
  return s;
}

// "nom(arguments)" -> the arguments, when s has that shape.
bool appel(std::string_view s, std::string_view nom, std::string_view& arguments) {
  // The 2 stands for the parentheses. Blanks may separate the name from '(': "sinus (50,5)" gives
  // "50,5".
  if (s.size() < nom.size() + 2 || s.substr(0, nom.size()) != nom) return false;
  s.remove_prefix(nom.size());
  s = sans_blancs(s);
  // Any other text after the name fails here, so "sinusoide(1,2)" is not taken for sinus.
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
  arguments = s.substr(1, s.size() - 2);
  return true;
}

bool un_reel(std::string_view arguments, double& a) {
  return arguments.find(',') == std::string_view::npos && lire_reel(arguments, a);
}

bool deux_reels(std::string_view arguments, double& a, double& b) {
  const auto virgule = arguments.find(',');
  if (virgule == std::string_view::npos) return false;
  // Only the first comma splits; a second one stays in the right part, where lire_reel refuses it.
  // When b fails, a may already be overwritten, so callers pass locals.
  return lire_reel(arguments.substr(0, virgule), a) && lire_reel(arguments.substr(virgule + 1), b);
}

bool lire_compte(std::string_view s, std::uint64_t& n) {
  s = sans_blancs(s);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // For an unsigned type from_chars takes no sign, and it reports overflow in ec: "-1", "+5",
  // "12x" and anything above 2^64 - 1 are refused.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  n = v;
  return true;
}

void signaler(std::FILE* erreurs, std::string_view variable, const char* quoi, std::string_view cle,
              std::string_view valeur) {
  if (!erreurs) return;
  std::fprintf(erreurs, "%.*s : %s '%.*s' (valeur '%.*s' ignoree, defaut garde)\n",
               static_cast<int>(variable.size()), variable.data(), quoi,
               static_cast<int>(cle.size()), cle.data(), static_cast<int>(valeur.size()),
               valeur.data());
}

// One "cle=valeur" item into c; false when the key is known but the value is not.
enum class resultat_item { fait, cle_inconnue, valeur_incorrecte };

resultat_item lire_item(std::string_view cle, std::string_view valeur, configuration& c) {
  if (cle == "journal") {
    if (valeur.empty()) return resultat_item::valeur_incorrecte;
    c.journal = std::string(valeur);
    return resultat_item::fait;
  }
  if (cle == "present") {
    if (valeur != "0" && valeur != "1") return resultat_item::valeur_incorrecte;
    c.present = valeur == "1";
    return resultat_item::fait;
  }
  if (cle == "rythme") {
    if (valeur == "reel")
      c.cadence = rythme::reel;
    else if (valeur == "immediat")
      c.cadence = rythme::immediat;
    else
      return resultat_item::valeur_incorrecte;
    return resultat_item::fait;
  }
  if (cle.size() == 2 && cle[0] == 'e' && cle[1] >= '0' && cle[1] < '0' + nb_entrees) {
    return lire_source(valeur, c.entrees[static_cast<std::size_t>(cle[1] - '0')])
               ? resultat_item::fait
               : resultat_item::valeur_incorrecte;
  }
  if (cle == "externe") {
    std::string_view arguments;
    double s = 0;
    if (valeur == "jamais") {
      c.externe_jamais = true;
      c.externe_apres = 0;
    } else if (appel(valeur, "apres", arguments) && un_reel(arguments, s) && s >= 0) {
      c.externe_jamais = false;
      c.externe_apres = s;
    } else {
      return resultat_item::valeur_incorrecte;
    }
    return resultat_item::fait;
  }
  if (cle == "rejouer") {
    if (valeur.empty()) return resultat_item::valeur_incorrecte;
    c.rejouer = std::string(valeur);
    return resultat_item::fait;
  }
  if (cle == "sans_retour") {
    // Names of either unit's entry points, separated by commas.
    static constexpr std::string_view connus[] = {"Present",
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
    std::vector<std::string> noms;
    while (true) {
      const auto virgule = valeur.find(',');
      const std::string_view nom = sans_blancs(valeur.substr(0, virgule));
      if (std::find(std::begin(connus), std::end(connus), nom) == std::end(connus))
        return resultat_item::valeur_incorrecte;
      noms.emplace_back(nom);
      if (virgule == std::string_view::npos) break;
      valeur.remove_prefix(virgule + 1);
    }
    c.sans_retour = std::move(noms);
    return resultat_item::fait;
  }
  if (cle == "muette_apres") {
    std::uint64_t n = 0;
    if (!lire_compte(valeur, n)) return resultat_item::valeur_incorrecte;
    c.muette = true;
    c.muette_apres = n;
    return resultat_item::fait;
  }
  return resultat_item::cle_inconnue;
}

}  // namespace

bool configuration::ne_rend_pas(std::string_view point) const {
  return std::find(sans_retour.begin(), sans_retour.end(), point) != sans_retour.end();
}

bool lire_reel(std::string_view texte, double& sortie) {
  texte = sans_blancs(texte);
  if (texte.empty()) return false;
  // from_chars takes no leading '+'; one sign at most.
  if (texte.front() == '+') {
    texte.remove_prefix(1);
    if (!texte.empty() && texte.front() == '-') return false;
  }
  double v = 0;
  const auto r = std::from_chars(texte.data(), texte.data() + texte.size(), v);
  // The pointer test refuses trailing text such as "1.5V"; isfinite is needed because from_chars
  // also accepts "inf" and "nan".
  if (r.ec != std::errc() || r.ptr != texte.data() + texte.size() || !std::isfinite(v))
    return false;
  sortie = v;
  return true;
}

bool lire_source(std::string_view texte, source& sortie) {
  texte = sans_blancs(texte);
  if (texte == "s1" || texte == "s2") {
    sortie = source{texte == "s1" ? forme::sortie1 : forme::sortie2, 0, 0, 0};
    return true;
  }
  std::string_view arguments;
  double a = 0, b = 0;
  if (appel(texte, "constante", arguments)) {
    if (!un_reel(arguments, a)) return false;
    sortie = source{forme::constante, a, 0, 0};
    return true;
  }
  struct nommee {
    std::string_view nom;
    forme type;
  };
  for (const nommee n : {nommee{"sinus", forme::sinus}, nommee{"carre", forme::carre},
                         nommee{"triangle", forme::triangle}}) {
    if (!appel(texte, n.nom, arguments)) continue;
    // A frequency is not negative; the amplitude may be (an inverted signal).
    if (!deux_reels(arguments, a, b) || a < 0) return false;
    // The 0 fills the slot that constante uses: sinus(50,5) gives {sinus, 0, 50, 5}, the layout of
    // the default table.
    sortie = source{n.type, 0, a, b};
    return true;
  }
  return false;
}

configuration configuration_par_defaut() {
  configuration c;
  c.entrees = {{
      {forme::sinus, 0, 50, 5},
      {forme::carre, 0, 20, 2},
      {forme::triangle, 0, 10, 8},
      {forme::constante, 1.5, 0, 0},
      {forme::sinus, 0, 1000, 0.5},
      {forme::constante, -4, 0, 0},
      {forme::triangle, 0, 2, 0.08},
      {forme::carre, 0, 1, 9},
  }};
  return c;
}

configuration lire_configuration(std::string_view texte, std::string_view nom_variable,
                                 const configuration& depart, std::FILE* erreurs) {
  configuration c = depart;
  while (!texte.empty()) {
    const auto fin = texte.find(';');
    std::string_view item = texte.substr(0, fin);
    // Without the npos test, fin + 1 would wrap to 0 and the last item would be read again
    // forever; the empty view ends the loop instead.
    texte = fin == std::string_view::npos ? std::string_view() : texte.substr(fin + 1);
    item = sans_blancs(item);
    if (item.empty()) continue;
    const auto egal = item.find('=');
    if (egal == std::string_view::npos) {
      if (erreurs)
        std::fprintf(erreurs, "%.*s : item sans '=' '%.*s' ignore\n",
                     static_cast<int>(nom_variable.size()), nom_variable.data(),
                     static_cast<int>(item.size()), item.data());
      continue;
    }
    const std::string_view cle = sans_blancs(item.substr(0, egal));
    // Later '=' characters belong to the value, so a file path may contain one, but not a ';'.
    const std::string_view valeur = sans_blancs(item.substr(egal + 1));
    // Items change c in place, so a refused value leaves what an earlier item put there:
    // "present=0;present=2" ends with present false.
    switch (lire_item(cle, valeur, c)) {
      case resultat_item::fait:
        break;
      case resultat_item::cle_inconnue:
        signaler(erreurs, nom_variable, "cle inconnue", cle, valeur);
        break;
      case resultat_item::valeur_incorrecte:
        signaler(erreurs, nom_variable, "valeur incorrecte pour la cle", cle, valeur);
        break;
    }
  }
  return c;
}

configuration configuration_environnement(const char* nom_variable, const configuration& depart,
                                          std::FILE* erreurs) {
  const char* texte = std::getenv(nom_variable);
  if (!texte) return depart;
  // Text values are copied into std::string members, so the result does not depend on the
  // environment's buffer afterwards.
  return lire_configuration(texte, nom_variable, depart, erreurs);
}

}  // namespace simulation
