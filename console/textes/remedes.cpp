/*
 * Ties error texts of the driver to French advice on what to do, from one table that serves two
 * ends. A lookup walks the table and compares a text with each model, where a lone N stands for a
 * number and a final NOM for the rest of the text. The guide's section is written from the same
 * table in the same order, its advice wrapped and marked where the two forms of the guide differ.
 * The section's title is both written and searched for, so that an existing guide's section can be
 * located. The table is the only shared state, built on first use and constant afterwards.
 */
#include "remedes.h"

#include "reference.h"

namespace console {

namespace {

// Accepts ASCII digits only and works for a negative char too, which std::isdigit must not be
// given without a cast.
bool chiffre(char c) { return c >= '0' && c <= '9'; }
// Counts every byte from 0x80 up as a letter, so an accented letter in UTF-8 (é is 0xC3 0xA9) is
// part of a word and an N beside it is no placeholder. The cast is needed because char may be
// signed: 0xC3 would then be negative and fail the comparison.
bool lettre(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// The placeholder word at position i of a table text, alone between
// non-letters: "CAN" holds an N but is no placeholder.
bool mot_seul(std::string_view s, size_t i, std::string_view mot) {
  // The caller must keep i within s, since substr throws beyond its end; correspond calls this
  // only while i < modele.size(). Near the end substr gives a shorter piece, which simply compares
  // unequal.
  if (s.substr(i, mot.size()) != mot) return false;
  // Start of the text, a space, a digit or a punctuation mark all count as a border; only a letter
  // just before rules the word out, as the A does for the N of "CAN".
  if (i > 0 && lettre(s[i - 1])) return false;
  const size_t apres = i + mot.size();
  // The same rule on the right side. It also keeps the two placeholders apart: asked for "N" at
  // the start of "NOM", this answers false because O follows.
  return apres == s.size() || !lettre(s[apres]);
}

// In characters, not bytes, and passed to couper in place of its default of 100.
constexpr size_t largeur_guide = 76;
// Written by section_remedes and searched for by situer_section_remedes. If it changes here, a
// guide still holding the former title is no longer recognised until its title is changed too. Its
// number goes with the "6. " that situer_section_remedes takes as the end of the section.
constexpr const char* titre_section = "5. Les messages d'erreur et ce qu'il faut faire";

// Both forms of an advice go through here with the same indent and width, which is what lets
// paragraphe compare them line by line. couper adds to the vector it is given, hence the fresh one
// on each call.
std::vector<std::string> lignes_paragraphe(std::string_view texte) {
  std::vector<std::string> lignes;
  couper(lignes, texte, "    ", largeur_guide);
  return lignes;
}

// The lines both forms of the guide share, then those of the host's form
// and those of ours, marked as scripts/windows.sh expects.
void paragraphe(std::string& sortie, const remede& r) {
  const auto hote = lignes_paragraphe(r.que_faire);
  // Without a second text the advice is the same for both forms, so its lines go out with no mark.
  if (!r.que_faire_console) {
    for (const std::string& l : hote) sortie += l + "\n";
    return;
  }
  const auto console = lignes_paragraphe(r.que_faire_console);
  // Counts the equal lines at the top only; the comparison is on wrapped lines and does not resume
  // after the first difference. With lines A, B, C for the host and A, D, C for the console,
  // communes is 1: A is written once, then B and C marked for the host, then D and C marked for
  // the console. A word changed early in a text therefore doubles all that follows it.
  size_t communes = 0;
  // Both sizes are tested before the lines are read, so one form may be the beginning of the
  // other; then only the longer one has marked lines left.
  while (communes < hote.size() && communes < console.size() && hote[communes] == console[communes])
    ++communes;
  for (size_t i = 0; i < communes; ++i) sortie += hote[i] + "\n";
  // The mark and its space come before the indent of the line, so taking them off gives back
  // exactly what couper made.
  for (size_t i = communes; i < hote.size(); ++i) sortie += "@HOTE@ " + hote[i] + "\n";
  for (size_t i = communes; i < console.size(); ++i) sortie += "@CONSOLE@ " + console[i] + "\n";
}

}  // namespace

// Each row holds the texts that share one advice, the advice, and a second advice when the
// console's differs from the host's. The order of groups and rows is both the order of the guide
// and the order of the search. A row's text must equal the driver's byte for byte, without accents
// where the driver has none, except for its placeholders: a capital N standing alone is read as a
// number anywhere in it, while NOM counts as a placeholder only at the very end.
const std::vector<groupe_remedes>& remedes() {
  // Built once, at the first call, and kept until the program ends, so the references and pointers
  // into it that callers receive stay valid.
  static const std::vector<groupe_remedes> table = {
      {"Ouverture de la centrale",
       {
           {{"Erreur de nom du CAN : SysamSP5 ou SysamPCI"},
            "Le nom n'est pas exactement l'un des deux (majuscules comprises, sans espace). "
            "Écrivez iCanOuvrir[\"SysamSP5\"] ou iCanOuvrir[\"SysamPCI\"]."},
           {{"Erreur : SP5.dll introuvable", "Erreur : SYSAMPCI.dll introuvable"},
            "La bibliothèque du constructeur n'est ni à côté de acquisition.exe ni dans le dossier "
            "système. Copiez-la à côté du programme (paragraphe 1)."},
           {{"Erreur : SP5.dll n'est pas une bibliotheque 32 bits",
             "Erreur : SYSAMPCI.dll n'est pas une bibliotheque 32 bits"},
            "Un fichier de ce nom est bien là, mais Windows ne peut pas le charger dans un "
            "programme 32 bits : c'est le plus souvent la version 64 bits de la bibliothèque (ou "
            "un fichier qui n'est pas une bibliothèque). Mettez à sa place la version 32 bits "
            "fournie par le constructeur."},
           {{"Erreur : SP5.dll ne se charge pas, il lui manque la bibliotheque : NOM",
             "Erreur : SYSAMPCI.dll ne se charge pas, il lui manque la bibliotheque : NOM"},
            "Le fichier est bien là, mais une bibliothèque dont il a besoin (NOM) n'est ni à "
            "côté de lui ni dans le dossier système : c'est souvent le moteur d'exécution du "
            "compilateur du constructeur (par exemple MSVCR100.dll) ou une bibliothèque livrée "
            "avec la sienne. Installez le logiciel du constructeur, ou copiez cette bibliothèque "
            "à côté du programme."},
           {{"Erreur : SP5.dll ne se charge pas, il lui manque un point d'entree d'une "
             "bibliotheque : NOM",
             "Erreur : SYSAMPCI.dll ne se charge pas, il lui manque un point d'entree d'une "
             "bibliotheque : NOM"},
            "Le fichier est bien là, mais une bibliothèque dont il a besoin est d'une autre "
            "version que celle qu'il attend (une fonction lui manque). Réinstallez le logiciel "
            "du constructeur, ou mettez à côté du programme les bibliothèques livrées avec la "
            "sienne."},
           {{"Erreur : SP5.dll ne se charge pas, son initialisation a echoue",
             "Erreur : SYSAMPCI.dll ne se charge pas, son initialisation a echoue"},
            "Le fichier est bien là et Windows l'a chargé, mais la bibliothèque a refusé de "
            "démarrer (pilote de la centrale ou de la carte absent, matériel non reconnu). "
            "Réinstallez le logiciel du constructeur, rebranchez la centrale, puis rappelez "
            "iCanOuvrir."},
           {{"Erreur : SP5.dll ne se charge pas (erreur Windows N)",
             "Erreur : SYSAMPCI.dll ne se charge pas (erreur Windows N)"},
            "Le fichier est bien là, mais Windows refuse de le charger pour une autre raison, que "
            "dit le numéro (5 : accès refusé, le fichier est bloqué ou protégé ; 1455 : mémoire "
            "insuffisante). Vérifiez les droits sur le fichier, ou remettez celui du "
            "constructeur."},
           {{"Erreur : SP5.dll incomplet",
             "Erreur : SYSAMPCI.dll incomplete, point d'entree absent : NOM"},
            "Le fichier trouvé sous ce nom n'est pas la bibliothèque attendue (autre version, "
            "autre produit, ou fichier abîmé). Remettez la bibliothèque fournie avec la centrale."},
           {{"Erreur : centrale sysamSP5 absente", "Erreur : carte sysamPCI absente"},
            "La bibliothèque est là mais ne voit pas la centrale : vérifiez le câble USB et "
            "l'alimentation (SP5) ou que la carte est installée (PCI), que le logiciel du "
            "constructeur la voit, puis rappelez iCanOuvrir."},
           {{"Erreur : CAN non ouvert"},
            "Aucune centrale n'est ouverte : appelez d'abord iCanOuvrir (ou rappelez-le après un "
            "iCanFermer ou une ouverture qui a échoué)."},
           {{"Erreur : acquisition en cours"},
            "Une acquisition en arrière-plan tourne encore : attendez sa fin (CanPaquet rend tous "
            "les points) avant de rouvrir la centrale."},
       }},
      {"Entrées",
       {
           {{"Erreur : trop de voies (max 8)", "Erreur : trop de voies differentielles (max 8)",
             "Erreur : 8 voies au plus sur SysamPCI", "Erreur : numero de voie incorrect (0 a 7)",
             "Erreur : voie citee deux fois"},
            "Chaque liste de voies contient au plus 8 numéros, de 0 à 7, chacun une seule fois."},
           {{"Erreur de calibre : tension max trop grande",
             "Erreur de calibre : tension max invalide"},
            "Une tension maximale dépasse 10 V, ou n'est pas un nombre. Les entrées acceptent au "
            "plus 10 V : réduisez le signal (diviseur) et annoncez au plus 10."},
           {{"Erreur : le nombre de calibres ne correspond pas au nombre de voies"},
            "Donnez une tension maximale par voie gardée (une voie k+4 en différentiel avec k ne "
            "compte pas)."},
           {{"Erreur : entrees non configurees", "Erreur : aucune voie configuree"},
            "Appelez d'abord iCanConfigEntrees avec au moins une voie."},
           {{"Erreur : voie de trigger non configuree", "Erreur : seuil de declenchement invalide"},
            "La voie de déclenchement doit être l'une des voies acquises (même avec le "
            "déclenchement externe) et le seuil un nombre fini ; voie -1 : sans déclenchement."},
       }},
      {"Échantillonnage et acquisition",
       {
           {{"Erreur : periode d'echantillonnage trop faible",
             "Erreur : periode d'echantillonnage trop grande",
             "Erreur : periode d'echantillonnage invalide",
             "Erreur : periode d'echantillonnage non finie"},
            "Période hors des possibilités de la centrale (SP5 : au moins 0,1 µs, ou 2 µs quand "
            "les deux voies d'une paire k, k+4 sont acquises, et au plus environ 30 heures), ou qui "
            "n'est pas un nombre fini. Rappelez iCanConfigEchantillon."},
           {{"Erreur : echantillonnage non configure",
             "Erreur : echantillonnage a reconfigurer apres le changement des entrees",
             "Erreur : echantillonnage a reconfigurer apres la lecture directe"},
            "Appelez iCanConfigEchantillon (de nouveau) avant d'acquérir."},
           {{"Erreur : nombre de points trop grand (max N)", "Erreur : nombre de points negatif"},
            "PCI : N est le maximum pour ce nombre de voies (32700 pour une voie, 5600 pour huit). "
            "Réduisez le nombre de points."},
           {{"Erreur : nombre de points incorrect"},
            "PCI avec sorties : la liste de la sortie 1 doit avoir exactement autant de valeurs "
            "que de points (le nombre donné à iCanConfigEchantillon), ni plus ni moins : "
            "allongez ou raccourcissez la liste, ou reconfigurez les points."},
           {{"Erreur : memoire insuffisante, trop de points en entree et/ou en sortie"},
            "SP5 : les points d'entrée (voies x points) et les points des formes de sortie "
            "chargées dépassent la mémoire de la centrale (262143). Réduisez les points, ou "
            "rechargez des sorties plus courtes."},
           {{"Erreur : memoire insuffisante pour les resultats",
             "Erreur : memoire insuffisante pour la reponse",
             "Erreur : memoire insuffisante pour la table d'acquisition",
             "Erreur : memoire insuffisante pour la table de sortie"},
            "L'ordinateur manque de mémoire pour autant de points : réduisez-les, fermez d'autres "
            "programmes."},
           {{"Erreur : impossible de lancer l'acquisition"},
            "Windows a refusé de démarrer l'acquisition en arrière-plan : réessayez, ou utilisez "
            "iCanAcquerir."},
           {{"Erreur : acquisition parallele impossible sur SysamPCI"},
            "La carte PCI n'a pas d'acquisition en arrière-plan : utilisez iCanAcquerir ou "
            "iCanAcquerirAvecSorties."},
           {{"Erreur : la centrale ne repond plus, acquisition interrompue"},
            "La SP5 a cessé d'envoyer des mesures (câble débranché, centrale éteinte). Vérifiez le "
            "câble et l'alimentation, rouvrez la centrale. Les points déjà reçus restent lisibles. "
            "(Tant qu'un déclenchement programmé n'est pas atteint, l'acquisition attend sans "
            "limite : voir « Un déclenchement qui ne vient pas », paragraphe 3.)"},
           {{"Erreur : la centrale a envoye plus de mesures que prevu, acquisition interrompue"},
            "La SP5 a envoyé d'un coup plus de mesures que la taille de transfert programmée : la "
            "centrale et le programme ne sont plus d'accord sur le découpage des mesures, et la "
            "suite ne pourrait pas être rangée dans la bonne voie. L'acquisition s'arrête ; les "
            "points déjà reçus restent lisibles. Fermez puis rouvrez la centrale (iCanFermer, "
            "iCanOuvrir) et reconfigurez l'échantillonnage ; si cela se répète, réinstallez "
            "SP5.dll."},
           {{"Erreur : acquisition interrompue, fin du programme demandee"},
            "Mathematica a demandé la fin du programme (Uninstall, fenêtre de l'icône fermée, "
            "noyau arrêté) pendant une acquisition bloquante : elle s'arrête, les points déjà "
            "reçus sont rendus, puis le programme se termine. Relancez Install pour continuer.",
            "La fin du programme a été demandée pendant une acquisition bloquante : par vous "
            "(un second Ctrl-C dans la console), par Uninstall[] ou FermerFenetre[], ou par la "
            "fenêtre de l'icône fermée. L'acquisition s'arrête, les points déjà reçus sont "
            "rendus, puis le programme se termine ; la console continue : Install[] le relance "
            "dans la même session, les noms gardés restent."},
           {{"Erreur : le CAN ne repond pas"},
            "Une commande qui doit parler à la centrale (iCanEcrire, iCanDeclencherSorties, "
            "iCanStopperSorties pendant une acquisition en arrière-plan) a attendu plus d'une "
            "seconde : la bibliothèque du constructeur ne rend pas la main. CanPaquet et les "
            "résultats restent lisibles ; vérifiez le câble, puis fermez et rouvrez la centrale "
            "(ou relancez Install).",
            "Une commande qui doit parler à la centrale (iCanEcrire, iCanDeclencherSorties, "
            "iCanStopperSorties pendant une acquisition en arrière-plan) a attendu plus d'une "
            "seconde : la bibliothèque du constructeur ne rend pas la main. CanPaquet et les "
            "résultats restent lisibles ; vérifiez le câble, puis fermez et rouvrez la centrale "
            "(ou relancez la console)."},
           {{"Erreur : aucune acquisition effectuee"},
            "Aucune mesure à rendre : acquérez d'abord (elles sont effacées par iCanFermer et "
            "iCanOuvrir)."},
       }},
      {"Sorties",
       {
           {{"Erreur : numero de sortie incorrect", "Erreur : une seule sortie sur SysamPCI",
             "Erreur : une seule sortie sur Sysam PCI"},
            "SP5 : sorties 1 et 2 ; PCI : sortie 1 seulement (la liste ou l'argument de la sortie "
            "2 doit être vide ou 0)."},
           {{"Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)",
             "Erreur : temps d'echantillonage de sortie trop faible (min 1 microseconde)",
             "Erreur : periode d'echantillonnage de sortie invalide",
             "Erreur : temps d'echantillonage de sortie non fini"},
            "Période de sortie te trop courte (SP5 : 0,2 µs, PCI : 1 µs) ou qui n'est pas un "
            "nombre fini."},
           {{"Erreur : nombre de points trop grand en sortie (max 131071)"},
            "Une forme de sortie SP5 compte au plus 131071 valeurs."},
           {{"Erreur : tension de sortie invalide", "Erreur : tension de sortie non finie"},
            "Une valeur de sortie n'est pas un nombre fini (les sorties vont de -10 à 10 V)."},
           {{"Erreur : l'indice d'activation doit etre 0 ou 1",
             "Erreur : l'indice de desactivation doit etre 0 ou 1"},
            "s1 et s2 valent 0 ou 1."},
           {{"Erreur : sortie 1 non configuree", "Erreur : sortie 2 non configuree"},
            "Chargez la forme de la sortie avec iCanConfigSortie avant de la déclencher."},
       }},
      {"Lecture directe",
       {
           {{"Erreur : trop de voies en lecture directe (max 8)",
             "Erreur : 8 voies au plus en lecture directe"},
            "Au plus 8 voies lues directement."},
           {{"Erreur : lecture directe non activee"}, "Appelez iCanActiverLecture avant iCanLire."},
           {{"Erreur : lecture directe impossible pendant une acquisition"},
            "Attendez la fin de l'acquisition en arrière-plan."},
           {{"Erreur : lecture directe active, appeler iCanDesactiverLecture[] avant d'acquerir"},
            "SP5 : la centrale ne mesure pas en continu tant que la lecture directe est active. "
            "Appelez iCanDesactiverLecture[] (puis, si la lecture a été activée après le dernier "
            "iCanConfigEchantillon, iCanConfigEchantillon de nouveau) avant iCanAcquerir, "
            "iCanLancer ou leurs formes avec sorties."},
           {{"Erreur : la carte a rendu un code de lecture hors de 0 a 4095"},
            "La carte Sysam PCI a rendu une mesure qu'aucun calibre ne donne (un échec de "
            "SYSAMPCI.dll) : relancez la lecture ; si le texte revient, vérifiez la carte et son "
            "pilote."},
       }},
      {"Au lancement",
       {
           {{"Erreur : la bibliotheque de liens ne suit pas la convention d'appel de son en-tete "
             "mathlink.h (MLInitialize a retire N octets de la pile au lieu de N)"},
            "Le programme a été construit avec un mathlink.h qui n'est pas celui de la "
            "bibliothèque de liens livrée avec lui (l'une est stdcall, l'autre non) : "
            "reconstruisez-le avec l'en-tête et la bibliothèque du même kit."},
           {{"Erreur : lien impossible a ouvrir"},
            "Le programme a été lancé sans Mathematica (un double-clic le ferme aussitôt), ou le "
            "lien n'a pas pu s'ouvrir : lancez-le depuis un cahier avec Install.",
            "Le programme a été lancé sans Mathematica (un double-clic le ferme aussitôt), ou le "
            "lien n'a pas pu s'ouvrir : lancez-le par la console."},
           {{"Erreur : faute dans la bibliotheque de l'unite, le pilote s'arrete : NOM"},
            "La bibliothèque du constructeur (NOM : son fichier et le code de l'exception) a "
            "fait une faute pendant un appel du programme, qui s'est arrêté aussitôt plutôt que "
            "de calculer sur un état abîmé. Notez la commande en cours, relancez Install ; si la "
            "faute revient, enregistrez la session (paragraphe 6) et envoyez la trace avec le "
            "texte au constructeur.",
            "La bibliothèque du constructeur (NOM : son fichier et le code de l'exception) a "
            "fait une faute pendant un appel du programme, qui s'est arrêté aussitôt plutôt que "
            "de calculer sur un état abîmé. Notez la commande en cours, relancez la console ; si "
            "la faute revient, enregistrez la session (paragraphe 6) et envoyez la trace avec le "
            "texte au constructeur."},
           {{"Erreur : faute dans le pilote, il s'arrete : NOM"},
            "Le programme lui-même a fait une faute (NOM : le fichier où elle a eu lieu et le "
            "code de l'exception) et s'est arrêté. Notez la commande en cours et le texte, "
            "relancez Install, et signalez-le avec la session (paragraphe 6).",
            "Le programme lui-même a fait une faute (NOM : le fichier où elle a eu lieu et le "
            "code de l'exception) et s'est arrêté. Notez la commande en cours et le texte, "
            "relancez la console, et signalez-le avec la session (paragraphe 6)."},
           {{"$Failed"},
            "L'appel n'a pas pu être lu (paragraphe 2) : vérifiez que les listes ne contiennent "
            "que des nombres, et les listes de voies (iCanConfigEntrees, iCanActiverLecture) que "
            "des entiers : {0, 1} et non {0., 1.}. Un appel rendu tel quel, sans réponse, a un "
            "entier là où un réel est attendu (10. et non 10)."},
       }},
  };
  return table;
}

// Compares the whole of both texts in one pass, i moving in the model and j in the text. "Erreur :
// nombre de points trop grand (max N)" accepts "... (max 32700)": at N, j passes over the five
// digits, then the two closing brackets meet and both texts end together.
bool correspond(std::string_view modele, std::string_view texte) {
  size_t i = 0, j = 0;
  while (i < modele.size()) {
    // NOM takes all that remains, whatever its characters, but at least one: a text that stops
    // right after " : " does not match. Elsewhere than at the end of the model NOM is compared as
    // three ordinary letters.
    if (mot_seul(modele, i, "NOM") && i + 3 == modele.size()) return j < texte.size();
    if (mot_seul(modele, i, "N")) {
      // One minus sign is allowed before the number. The digits are counted from d, after the
      // sign, so a lone "-" is refused.
      if (j < texte.size() && texte[j] == '-') ++j;
      const size_t d = j;
      while (j < texte.size() && chiffre(texte[j])) ++j;
      // The digits were all taken without going back, so a model with a digit right after N could
      // never match. They are not converted, so a number of any length passes, and two N in one
      // model need not be equal: "a retire 8 octets de la pile au lieu de 0" fits its row.
      if (j == d) return false;
      ++i;
      continue;
    }
    // Bytes must be equal, capitals included. This is also where a text shorter than its model is
    // refused.
    if (j >= texte.size() || modele[i] != texte[j]) return false;
    ++i;
    ++j;
  }
  // Anything left over in the text, even a final newline or space, makes it a different text.
  return j == texte.size();
}

// Answers the first row that matches, or null when none does. If two models could accept the same
// text, the more precise one has to stand first in the table.
const remede* trouver_remede(std::string_view texte) {
  // The loops go by reference down to the row: the address returned must be that of the table's
  // own row, not of a copy that dies with the loop.
  for (const groupe_remedes& g : remedes())
    for (const remede& r : g.remedes)
      for (const char* t : r.textes)
        if (correspond(t, texte)) return &r;
  return nullptr;
}

// Gives the whole section, from its title to the blank line after the last group, with the @HOTE@
// and @CONSOLE@ marks still in it.
std::string section_remedes() {
  // The underline is as long as the title in characters, here 47 dashes; counting bytes would make
  // it too long as soon as the title had an accent.
  std::string s =
      std::string(titre_section) + "\n" + std::string(largeur_texte(titre_section), '-') + "\n\n";
  for (const groupe_remedes& g : remedes()) {
    s += std::string(g.titre) + "\n\n";
    for (const remede& r : g.remedes) {
      // A text starting with '$', such as the symbol $Failed, is printed bare and the others
      // between quotes. The placeholders N and NOM are printed as they stand.
      for (const char* t : r.textes)
        s += t[0] == '$' ? std::string(t) + "\n" : "\"" + std::string(t) + "\"\n";
      // Once per row, after all its texts, so texts listed together are read as having the same
      // remedy.
      paragraphe(s, r);
    }
    // paragraphe already ended its last line, so this newline makes one blank line between groups,
    // and one at the very end of the section.
    s += "\n";
  }
  return s;
}

// On true, the section is the range from debut up to but not including fin. On false the two must
// not be used: debut may be npos, and fin may not have been set.
bool situer_section_remedes(std::string_view guide, size_t& debut, size_t& fin) {
  debut = guide.find(titre_section);
  // The title must begin a line, or the guide itself. Only its first occurrence is looked at, so a
  // guide that quotes the title inside an earlier sentence gives false.
  if (debut == std::string_view::npos || (debut > 0 && guide[debut - 1] != '\n')) return false;
  // The section ends before the next numbered title.
  fin = guide.find("\n\n6. ", debut);
  // A guide where no "6. " title follows after a blank line gives false, and so does one with
  // Windows line ends, since the two newlines must touch.
  if (fin == std::string_view::npos) return false;
  // Keeps the first of the two newlines in the section and leaves the second to what follows. As
  // section_remedes ends with a blank line of its own, putting its text in this range leaves two
  // blank lines before "6. "; searched again, that guide gives a range holding exactly the text
  // put in, so repeating the replacement adds nothing.
  fin += 1;
  return true;
}

}  // namespace console
