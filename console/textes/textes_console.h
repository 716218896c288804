// The console's own texts, each written once, as the drivers' text tables
// are (pci/operations_pci.h): a text is checked in one place and cannot
// drift at a call site. `{}` stands for what the call site fills in, in
// order (dire).
#ifndef CONSOLE_TEXTES_CONSOLE_H
#define CONSOLE_TEXTES_CONSOLE_H

#include <initializer_list>
#include <string>
#include <string_view>

namespace console::textes {

// The command line and the input.
inline constexpr const char* USAGE =
    "usage: console [--pilote \"COMMANDE\"] [--delai S] [FICHIER]\n"
    "  --pilote  commande qui lance le pilote (par defaut: acquisition, a cote de la console)\n"
    "  --delai   secondes laissees au pilote pour se connecter et s'installer,\n"
    "            puis pour s'arreter quand on le lui demande (20)\n"
    "  FICHIER   expressions a evaluer, une par ligne (par defaut: l'entree standard)\n";
inline constexpr const char* DELAI_INVALIDE = "Erreur : delai invalide : {}";
inline constexpr const char* OPTION_INCONNUE = "Erreur : option inconnue : {}";
inline constexpr const char* UN_SEUL_FICHIER = "Erreur : un seul fichier d'expressions";
inline constexpr const char* FICHIER_ILLISIBLE = "Erreur : {} : {}";
inline constexpr const char* COMMANDE_VIDE = "Erreur : commande du pilote vide";
inline constexpr const char* DEMARRAGE = "Erreur : {}";
inline constexpr const char* LIGNE_TROP_LONGUE = "Erreur : ligne de plus de {} caracteres";
inline constexpr const char* SYNTAXE = "Erreur : syntaxe, {} : {}";
inline constexpr const char* EXPRESSION_APRES_EGAL = "expression attendue apres \"=\"";
inline constexpr const char* REPONSE_ABREGEE =
    "reponse abregee a l'ecran{} ; x = ... la garde entiere, Exporter[\"f.csv\", x] l'ecrit";

// The driver ended and the session going on (at a terminal): Install[]
// starts it again. A console window on Windows ends its input with Ctrl-Z
// then Enter.
#if defined(_WIN32)
inline constexpr const char* PILOTE_ARRETE =
    "le pilote est arrete ; Install[] le relance (les noms gardes restent), Ctrl-Z puis Entree "
    "quitte la console";
#else
inline constexpr const char* PILOTE_ARRETE =
    "le pilote est arrete ; Install[] le relance (les noms gardes restent), Ctrl-D quitte la "
    "console";
#endif
inline constexpr const char* PILOTE_S_EST_ARRETE = "le pilote s'est arrete ; {}";
inline constexpr const char* ARRETE_PAR_CTRL_C =
    "le pilote a ete arrete par Ctrl-C{}, le votre ; {}";
inline constexpr const char* NON_ENVOYE = "{} n'est pas envoye : {}";
inline constexpr const char* DEJA_INSTALLE =
    "Erreur : le pilote est deja installe ; Install[] le relance une fois arrete (Uninstall[])";

// Tracer's reply for a PNG or PDF without gnuplot: where to get it.
#if defined(_WIN32)
inline constexpr const char* SANS_GNUPLOT =
    "Erreur : gnuplot introuvable (gnuplot pour Windows, de gnuplot.info, avec son dossier bin "
    "dans le PATH) ; Tracer[\"f.svg\"] ecrit une image sans lui, Exporter[\"f.csv\"] les "
    "donnees";
#else
inline constexpr const char* SANS_GNUPLOT =
    "Erreur : gnuplot introuvable (paquet Debian gnuplot-nox, que scripts/dependances.sh "
    "installe) ; Tracer[\"f.svg\"] ecrit une image sans lui, Exporter[\"f.csv\"] les "
    "donnees";
#endif

// A packet typed as it stands that cannot go on the link.
inline constexpr const char* NON_TRANSMISSIBLE = "Erreur : {}";

// `modele` with each `{}` replaced by the next of `valeurs` (a `{}` past
// the last value stays as it is).
std::string dire(std::string_view modele, std::initializer_list<std::string_view> valeurs = {});

}  // namespace console::textes

#endif
