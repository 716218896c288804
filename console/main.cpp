// console [--pilote "COMMAND LINE"] [--delai S] [FILE]
//
// Plays the host's part for the driver: starts it, receives its installation,
// then reads expressions (from FILE or standard input, one per line) and
// prints one line for each. README.md beside this file tells the rest.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "abrege.h"
#include "controle.h"
#include "expression.h"
#include "saisie.h"
#include "explications.h"
#include "session.h"
#include "lignes_flux.h"
#include "systeme.h"
#include "textes_console.h"

#ifdef CONSOLE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

using console::textes::dire;
namespace textes = console::textes;

// 64 * 2^20, that is 67108864; further characters are consumed but not stored.
constexpr size_t ligne_max = 64u << 20;  // characters of one input line

// There is no quoting: quotes and backslashes are ordinary characters, so a word cannot contain a
// blank. Runs of blanks make no empty word, and a string of blanks gives an empty list, which main
// refuses.
std::vector<std::string> couper_blancs(const std::string& s) {
  std::vector<std::string> mots;
  std::string mot;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!mot.empty()) mots.push_back(std::move(mot));
      // A moved-from string has no guaranteed content, so it is emptied before the next word.
      mot.clear();
    } else {
      mot += c;
    }
  }
  if (!mot.empty()) mots.push_back(std::move(mot));
  return mots;
}

void ecrire_ligne(const std::string& ligne) {
  console::systeme::ecrire(stdout, ligne + "\n");
  // A program driving the console reads each reply before its next line.
  std::fflush(stdout);
}

void avertir(const std::string& message) {
  console::controle::effacer_progression();
  console::systeme::ecrire(stderr, "console: " + message + "\n");
  std::fflush(stderr);
}

#ifdef CONSOLE_READLINE
const console::session* session_completion = nullptr;
volatile std::sig_atomic_t a_l_invite = 0;

char* proposer(const char* debut, int etat) {
  static std::vector<std::string> noms;
  static size_t i;
  if (etat == 0) {
    noms = session_completion ? session_completion->completions() : std::vector<std::string>{};
    i = 0;
  }
  size_t n = std::strlen(debut);
  while (i < noms.size()) {
    const std::string& nom = noms[i++];
    if (nom.compare(0, n, debut) == 0) return strdup(nom.c_str());
  }
  return nullptr;
}

char** completer(const char* texte, int, int) {
  // Keeps readline from falling back to file names when nothing matches.
  rl_attempted_completion_over = 1;
  rl_completion_append_character = '\0';  // the names end with '[' already
  return rl_completion_matches(texte, proposer);
}

// Ctrl-C at the prompt drops the line being typed, as shells do; while a call
// runs it says what runs, and a second one ends the driver (no command of
// the driver can be cut short otherwise).
void interruption(int) {
  if (!a_l_invite) {
    console::controle::ctrl_c();
    return;
  }
  (void)!write(STDOUT_FILENO, "\n", 1);
  rl_on_new_line();
  rl_replace_line("", 0);
  rl_redisplay();
}

// Empty when HOME is unset or empty; main then neither reads nor writes a history.
std::string fichier_historique() {
  const char* maison = std::getenv("HOME");
  return maison && *maison ? std::string(maison) + "/.console_acquisition_historique"
                           : std::string();
}
#endif

// What the command line asks for.
struct options {
  std::optional<std::string> pilote;
  std::optional<std::string> fichier;
  double delai_s = 20.0;
};

// The options, or the status the console ends with at once (usage, help).
std::optional<int> lire_options(const std::vector<std::string>& args, options* o) {
  const int nb_args = static_cast<int>(args.size());
  for (int i = 1; i < nb_args; ++i) {
    std::string a = args[i];
    if (a == "--pilote" && i + 1 < nb_args) {
      o->pilote = args[++i];
    } else if (a == "--delai" && i + 1 < nb_args) {
      char* fin = nullptr;
      const char* valeur = args[++i].c_str();
      o->delai_s = std::strtod(valeur, &fin);
      if (fin == valeur || *fin != '\0' || !(o->delai_s > 0) || o->delai_s > 1e6) {
        avertir(dire(textes::DELAI_INVALIDE, {args[i]}));
        return 2;
      }
    } else if (a == "--aide" || a == "--help" || a == "-h") {
      std::fputs(textes::USAGE, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      avertir(dire(textes::OPTION_INCONNUE, {a}));
      std::fputs(textes::USAGE, stderr);
      return 2;
    } else if (!o->fichier) {
      o->fichier = a;
    } else {
      avertir(textes::UN_SEUL_FICHIER);
      std::fputs(textes::USAGE, stderr);
      return 2;
    }
  }
  return std::nullopt;
}

// Where the lines come from, and what has been read so far.
struct entree_console {
  std::FILE* flux = stdin;
  // Its lines as text, whatever mark and line ends the file has.
  std::optional<console::systeme::lignes_flux> lignes;
  bool interactif = false;
  int profondeur_commentaire = 0;
  int numero = 1;
#ifdef CONSOLE_READLINE
  std::string historique;
#endif
};

#ifdef CONSOLE_READLINE
// Line editing, history, completion and Ctrl-C at the prompt.
void preparer_readline(const console::session& s, entree_console& entree) {
  session_completion = &s;
  rl_readline_name = "console";
  rl_attempted_completion_function = completer;
  rl_basic_word_break_characters = const_cast<char*>(" \t{[(,;");
  entree.historique = fichier_historique();
  using_history();
  stifle_history(1000);
  if (!entree.historique.empty()) read_history(entree.historique.c_str());
  struct sigaction action {};
  action.sa_handler = interruption;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}
#endif

// The next line typed or read, after the prompt at a terminal; none at the
// end of the input.
std::optional<std::string> lire_entree(entree_console& entree, bool* trop_longue) {
  *trop_longue = false;
#ifdef CONSOLE_READLINE
  if (entree.interactif) {
    std::string invite = entree.profondeur_commentaire > 0
                             ? "        "
                             : "In[" + std::to_string(entree.numero) + "]:= ";
    a_l_invite = 1;
    char* l = readline(invite.c_str());
    a_l_invite = 0;
    if (!l) {
      std::fputc('\n', stdout);
      return std::nullopt;
    }
    std::string brute = l;
    if (*l) add_history(l);
    std::free(l);
    return brute;
  }
#endif
  if (entree.interactif) {
    std::printf("In[%d]:= ", entree.numero);
    std::fflush(stdout);
  }
  std::string tapee;
  const int console_lue = entree.interactif ? console::systeme::lire_ligne_console(&tapee) : -1;
  if (console_lue == 0) {
    std::fputc('\n', stdout);
    return std::nullopt;
  }
  if (console_lue == 1) return tapee;
  if (!entree.lignes) entree.lignes.emplace(entree.flux, ligne_max);
  return entree.lignes->ligne(trop_longue);
}

// The reply's lines; at a terminal a long one is shortened, and said so.
void ecrire_reponse(const std::vector<std::string>& lignes, bool abreger_sorties) {
  for (const std::string& l : lignes) {
    if (!abreger_sorties || l.size() <= console::limite_abrege) {
      ecrire_ligne(l);
      continue;
    }
    std::string forme;
    ecrire_ligne(console::abreger(l, &forme));
    avertir(dire(textes::REPONSE_ABREGEE, {forme.empty() ? std::string() : " (" + forme + ")"}));
  }
}

// One line read: `?name`, `name = expr`, or expressions split by `;`, each
// evaluated. The console's exit status when the session ends with it.
std::optional<int> evaluer_ligne(console::session& s, const std::string& brute,
                                 entree_console& entree, bool abreger_sorties) {
  std::string ligne = console::retirer_commentaires(brute, entree.profondeur_commentaire);
  // `?name` and `name = expr` come before the reader, which knows neither.
  std::optional<std::string> garder;
  std::string_view a_lire = ligne;
  auto saisie = console::lire_saisie(ligne);
  if (saisie && saisie->quoi == console::saisie::aide) {
    for (const std::string& l : s.aide(saisie->nom)) ecrire_ligne(l);
    ++entree.numero;
    return std::nullopt;
  }
  if (saisie) {
    garder = saisie->nom;
    a_lire = saisie->reste;
  }
  console::ligne_lue lue = console::lire_ligne(a_lire);
  if (lue.erreur.empty() && garder && lue.expressions.empty())
    lue.erreur = textes::EXPRESSION_APRES_EGAL;
  if (!lue.erreur.empty()) {
    avertir(dire(textes::SYNTAXE, {console::citer(lue.erreur, 200), console::citer(brute)}));
    if (auto indice = console::indice_syntaxe(brute)) avertir(*indice);
    ecrire_ligne("$Failed");
    ++entree.numero;
    return std::nullopt;
  }
  if (lue.expressions.empty()) return std::nullopt;
  ++entree.numero;
  for (size_t i = 0; i < lue.expressions.size(); ++i) {
    console::resultat_evaluation r;
    try {
      r = i == 0 && garder ? s.affecter(*garder, lue.expressions[i])
                           : s.evaluer(lue.expressions[i]);
    } catch (const std::bad_alloc&) {
      // The bounds keep a line well below the memory a machine has; should
      // one still find none, that line fails and the session goes on.
      avertir(dire(textes::MEMOIRE_EPUISEE, {console::citer(console::ecrire(lue.expressions[i]))}));
      r = {};
      r.lignes = {"$Failed"};
    }
    bool derniere = i + 1 == lue.expressions.size();
    // A value is printed only when its line is shown.
    if (derniere && !lue.point_virgule_final) ecrire_reponse(r.texte(), abreger_sorties);
    for (const std::string& l : r.remarques) avertir(l);
    if (r.fin_session) return r.statut;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  console::systeme::preparer_flux();
  if (console::systeme::fin_de_saisie) textes::mots.fin_de_saisie = console::systeme::fin_de_saisie;
  if (console::systeme::origine_gnuplot)
    textes::mots.origine_gnuplot = console::systeme::origine_gnuplot;
  const std::vector<std::string> args = console::systeme::arguments(argc, argv);
  options o;
  if (auto statut = lire_options(args, &o)) return *statut;

  entree_console entree;
  if (o.fichier && *o.fichier != "-") {
    entree.flux = console::systeme::ouvrir(*o.fichier, "rb");
    if (!entree.flux) {
      avertir(dire(textes::FICHIER_ILLISIBLE, {*o.fichier, std::strerror(errno)}));
      return 2;
    }
  }
  entree.interactif = entree.flux == stdin && console::systeme::terminal(0);

  // The default is one path, never split: the console's folder may hold
  // blanks (C:\Program Files, ...).
  std::vector<std::string> commande =
      o.pilote ? couper_blancs(*o.pilote)
               : std::vector<std::string>{console::systeme::pilote_a_cote(
                     console::systeme::dossier_programme(args.empty() ? "" : args[0]))};
  if (commande.empty()) {
    avertir(textes::COMMANDE_VIDE);
    return 2;
  }

  console::session s;
  s.delai_arret_s = o.delai_s;
  std::string erreur;
  if (!s.demarrer(commande, o.delai_s, &erreur)) {
    avertir(dire(textes::DEMARRAGE, {erreur}));
    return 1;
  }

  // At a terminal the session outlives its driver (Install[] starts it
  // again); a file or a pipe stops with it, as scripts expect.
  s.survivre_au_pilote = entree.interactif;
  console::controle::afficher_sur_terminal(entree.interactif && console::systeme::terminal(2));
  // Shortened replies are for a person reading a terminal, never for a
  // program reading the output.
  const bool abreger_sorties = entree.interactif && console::systeme::terminal(1);

#ifdef CONSOLE_READLINE
  if (entree.interactif) preparer_readline(s, entree);
#else
  if (entree.interactif) console::controle::installer_ctrl_c();
#endif

  if (entree.interactif) avertir(console::accueil());
  int statut = 0;
  for (;;) {
    bool trop_longue = false;
    std::optional<std::string> brute = lire_entree(entree, &trop_longue);
    if (!brute) break;
    if (trop_longue) {
      avertir(dire(textes::LIGNE_TROP_LONGUE, {std::to_string(ligne_max)}));
      ecrire_ligne("$Failed");
      continue;
    }
    std::optional<int> fin;
    try {
      fin = evaluer_ligne(s, *brute, entree, abreger_sorties);
    } catch (const std::bad_alloc&) {
      // Reading or printing a line found no memory: that line fails, the
      // session goes on.
      avertir(dire(textes::MEMOIRE_EPUISEE_LIGNE, {console::citer(*brute)}));
      ecrire_ligne("$Failed");
    }
    if (fin) {
      statut = *fin;
      break;
    }
  }

#ifdef CONSOLE_READLINE
  if (entree.interactif && !entree.historique.empty()) write_history(entree.historique.c_str());
#endif
  if (entree.flux != stdin) std::fclose(entree.flux);
  s.terminer();
  return statut;
}
