// The program's life on its link: the icon window, the link's opening and
// closing, the installation of the host's definitions and the loop that
// answers the calls, dispatched by function number to the core's readers.
#ifndef LINK_LIEN_H
#define LINK_LIEN_H

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lecteurs.h"
#include "mathlink.h"

constexpr int NB_FONCTIONS = 19;
constexpr int MAX_ARGUMENTS = 32;
constexpr int TAILLE_ARGUMENTS = 512;
constexpr int TAILLE_TITRE = 64;  // terminator included
constexpr int TAILLE_CHEMIN = 260;
constexpr const char* CLASSE_ICONE = "mprepIcon";

// ---- the host's functions ----

// Everything about one host function, by function number. The argument
// count is taken from the template when the row is built.
struct fonction_externe {
  const char* motif;    // pattern sent with DefineExternal
  const char* gabarit;  // argument template sent with it
  // The usage assignment sent after the definition, or nullptr when none is
  // sent (an empty text is sent as an empty string).
  const char* usage;
  lecteur_t lecteur;
  const char* nom;       // the command function's name
  int32_t nb_arguments;  // the length the call's List must have
};
extern const fonction_externe table_fonctions[NB_FONCTIONS];

// Sends the nineteen definitions, the usage texts and End, then flushes.
int installer_definitions(MLINK lien);
// Sends function numero's usage text as one string in pieces; 0 when there
// is no such function or text, or the link is in error.
int envoyer_usage(MLINK lien, int numero);
// Answers one call packet whose head has been read: 1 when the reply packet
// was completed, 0 when writing it failed.
int traiter_appel(MLINK lien);

// ---- the program's life ----

// Set on WM_CLOSE and on the terminate message, never cleared.
extern std::atomic<int32_t> fin_demandee;
extern MLENV environnement_ml;
extern HWND fenetre_icone;
extern HINSTANCE instance_programme;

// WinMain itself is declared by <windows.h>: it runs executer_programme and
// ends the process with its status (it never returns).
// What WinMain does up to the exit status: the icon window, the command line
// split into the argument vector, the link's life.
int executer_programme(HINSTANCE instance, LPSTR ligne, int commande);
HWND creer_fenetre_icone(HINSTANCE instance, int commande);
LRESULT CALLBACK procedure_fenetre_icone(HWND fenetre, UINT message, WPARAM w, LPARAM l);
int fonction_attente(MLINK lien, MLYieldParameters parametres);
void gestionnaire_messages(MLINK lien, int message, int argument);
int executer_lien(int argc, char** argv);
int repondre_appels(MLINK lien);
int refuser_frontal(MLINK lien);

// The file name in a path: what follows its last separator, backslash or
// slash on both systems.
const char* nom_de_fichier(const char* chemin);
// The window title of a program file: its file name cut before its last
// dot, at most TAILLE_TITRE - 1 characters.
void titre_du_programme(const char* chemin, char titre[TAILLE_TITRE]);
// Appends "(link name)" to the window's title, within TAILLE_TITRE - 1
// characters, the closing parenthesis always kept.
void retitrer_fenetre(HWND fenetre, const char* nom_lien);

// The command line WinMain gets for these arguments: separated by blanks,
// those holding a blank (or empty) between double quotes. A double quote
// inside an argument has no way through the splitting and is kept as it is.
std::string composer_ligne_commande(int argc, const char* const* argv);

#endif
