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
inline constexpr const char* MEMOIRE_EPUISEE = "Erreur : memoire epuisee pour {} ; non evalue";
inline constexpr const char* MEMOIRE_EPUISEE_LIGNE =
    "Erreur : memoire epuisee pour la ligne {} ; non evaluee";
inline constexpr const char* EXPRESSION_APRES_EGAL = "expression attendue apres \"=\"";
inline constexpr const char* REPONSE_ABREGEE =
    "reponse abregee a l'ecran{} ; x = ... la garde entiere, Exporter[\"f.csv\", x] l'ecrit";

// Windows: the driver could not go into the console's job (the console
// already runs in a job that forbids nesting); said once.
inline constexpr const char* HORS_TACHE =
    "Attention : le pilote n'a pas pu etre mis dans la tache de la console (erreur Windows {}) : "
    "il sera arrete a la fin de la console, mais pas si elle est tuee";

// The words of the OS the console runs on, where a text names a key or a
// package: a POSIX terminal's unless main puts the OS's own there
// (systeme::mots_du_systeme) before the first line. textes/ knows no OS.
struct mots_systeme {
  // What ends the input at a console.
  std::string_view fin_de_saisie = "Ctrl-D";
  // Where gnuplot comes from.
  std::string_view origine_gnuplot =
      "paquet Debian gnuplot-nox, que scripts/dependances.sh installe";
};
extern mots_systeme mots;

// The driver ended and the session going on (at a terminal): Install[]
// starts it again (pilote_arrete() fills in the key).
inline constexpr const char* PILOTE_ARRETE =
    "le pilote est arrete ; Install[] le relance (les noms gardes restent), {} quitte la console";
std::string pilote_arrete();
inline constexpr const char* PILOTE_S_EST_ARRETE = "le pilote s'est arrete ; {}";
inline constexpr const char* ARRETE_PAR_CTRL_C =
    "le pilote a ete arrete par Ctrl-C{}, le votre ; {}";
inline constexpr const char* NON_ENVOYE = "{} n'est pas envoye : {}";
inline constexpr const char* PAUSE_INTERROMPUE = "{} interrompue par Ctrl-C";
inline constexpr const char* DEJA_INSTALLE =
    "Erreur : le pilote est deja installe ; Install[] le relance une fois arrete (Uninstall[])";

// Tracer's reply for a PNG or PDF without gnuplot: where to get it
// (mots.origine_gnuplot).
inline constexpr const char* SANS_GNUPLOT =
    "Erreur : gnuplot introuvable ({}) ; Tracer[\"f.svg\"] ecrit une image sans lui, "
    "Exporter[\"f.csv\"] les donnees";

// The way out, said to whoever types Quit or at the first prompt
// (mots.fin_de_saisie).
inline constexpr const char* POUR_QUITTER = "pour quitter la console : {} (ou Uninstall[])";

// The last line of `?` (mots.fin_de_saisie).
inline constexpr const char* AIDE_POUR_QUITTER =
    "Pour quitter : {} (ou Uninstall[]). Pendant un appel, deux Ctrl-C arrêtent le pilote ; "
    "Install[] le relance.";

// Help: a built-in, a name nothing is known of.
inline constexpr const char* AIDE_COMMANDE = "{} : voir ? et console/README.md";
inline constexpr const char* PAS_D_AIDE = "Pas d'aide pour {}";

// The first Ctrl-C during a call, said at once (the line is made before
// the call starts: the signal handler only writes it).
inline constexpr const char* CTRL_C_PENDANT_APPEL =
    "Ctrl-C : {} en cours ; un second Ctrl-C dans les {} s arrete le pilote";

// The driver's start and its link.
inline constexpr const char* ARRETE_A_L_ETAPE = "le pilote s'est arrete {} (statut {}) : {}";
inline constexpr const char* DELAI_A_L_ETAPE = "le pilote {} dans les {} s : {}";
inline constexpr const char* LIEN_ROMPU_A_L_ETAPE = "lien rompu {} : {}";
inline constexpr const char* DEFINITION_INCOMPRISE =
    "Attention : {} ; ses appels restent non evalues";
inline constexpr const char* LIEN_ROMPU = "Erreur : le lien avec le pilote est rompu";
inline constexpr const char* LIEN_ROMPU_STATUT = " (le pilote s'est arrete, statut {})";
// The driver's statuses 4 and 5 (a fault nothing handled): what it means.
inline constexpr const char* LIEN_ROMPU_FAUTE = " (le pilote s'est arrete {}, statut {})";
inline constexpr const char* REPONSE_ILLISIBLE = "Erreur : reponse illisible du pilote : {}";
inline constexpr const char* PILOTE_NON_ARRETE =
    "Erreur : le pilote ne s'est pas arrete dans les {} s ; il est tue";
inline constexpr const char* FIN_PAR_CTRL_C =
    "le pilote a ete arrete par Ctrl-C{} ; fin de la session (statut 130)";

// The console's tools: Exporter, Tracer, Suivre, Verifier.
inline constexpr const char* ECRITURE_IMPOSSIBLE = "Erreur : impossible d'ecrire {} : {}";
inline constexpr const char* PAS_INSTALLE = "Erreur : le pilote n'a pas installe {}";
inline constexpr const char* ACQUISITION_EN_COURS =
    "Erreur : acquisition en cours ({} trames sur {}) ; Suivre[] attend sa fin";
inline constexpr const char* REPONSE_DE_ILLISIBLE = "Erreur : reponse de {} illisible : {}";
inline constexpr const char* FORMES_DIFFERENTES =
    "Erreur : CanTemps et CanEntrees n'ont pas la meme forme";
inline constexpr const char* OPTION_EXPORTER_INCONNUE =
    "Erreur : option inconnue \"{}\" ; Exporter[\"f.csv\", \"fr\"] ecrit pour un tableur en "
    "francais (; entre les champs, virgule decimale)";
inline constexpr const char* PAS_GARDEE =
    "Erreur : {} n'est pas une valeur gardee (x = CanEntrees[] en garde une)";
inline constexpr const char* PAS_UNE_MATRICE = "Erreur : {} n'est pas une matrice de nombres ({})";
inline constexpr const char* SORTE_D_IMAGE =
    "Erreur : Tracer ecrit une image .png, .svg ou .pdf : {}";
inline constexpr const char* AUCUNE_TRAME = "Erreur : la derniere acquisition n'a aucune trame";
inline constexpr const char* GNUPLOT_EN_ECHEC = "Erreur : gnuplot n'a pas ecrit {} : {}";
inline constexpr const char* PCI_SANS_ARRIERE_PLAN =
    "Erreur : la carte SysamPCI n'a pas d'acquisition en arriere-plan a suivre ; iCanAcquerir[] "
    "(ou iCanAcquerirAvecSorties[...]) rend la main a la fin";
inline constexpr const char* RIEN_A_SUIVRE =
    "Erreur : aucune acquisition en arriere-plan a suivre (iCanLancer[] en lance une)";
inline constexpr const char* COMBIEN_DE_TRAMES =
    "Erreur : la console ne sait pas combien de trames attendre";
inline constexpr const char* SUIVRE_INTERROMPU =
    "Suivre[] interrompu a {} trames sur {} ; l'acquisition continue en arriere-plan";
inline constexpr const char* VERIFIER_REMPLACE =
    "Attention : Verifier remplace la derniere acquisition, ni exportee ni gardee "
    "(Exporter[\"f.csv\"] l'ecrit, x = CanEntrees[] la garde)";

// A packet typed as it stands that cannot go on the link.
inline constexpr const char* NON_TRANSMISSIBLE = "Erreur : {}";

// `modele` with each `{}` replaced by the next of `valeurs` (a `{}` past
// the last value stays as it is).
std::string dire(std::string_view modele, std::initializer_list<std::string_view> valeurs = {});

}  // namespace console::textes

#endif
