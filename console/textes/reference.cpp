/*
 * Holds the French reference texts for the driver's functions and for what the console offers
 * itself, and renders them two ways: as help lines for the terminal and as one Markdown block.
 * Both renderings walk the same constant tables, so an edited entry changes both together. The
 * lookups hand out table rows or finished lines, signature() and texte_sorte() build the headings,
 * and couper() breaks the prose into lines by displayed width. Nothing here changes after
 * start-up; each call builds its result afresh from the tables.
 */
#include "reference.h"

#include <cctype>

#include "textes_console.h"

namespace console {
namespace {

// Text for the temps argument of iCanConfigEchantillon, kept apart because it covers both units.
// Its figures can be checked by hand: 2^40/10 µs is about 109951 s, hence the 30 hours, and three
// PCI channels give a minimum of 3 x 2,5 = 7,5 µs.
const char* const sp5_periodes =
    "SP5 : arrondie au multiple de 0,1 µs inférieur ; refusée sous le minimum fixé par "
    "iCanConfigEntrees (0,1 µs, ou 2 µs quand les deux voies d'une paire k, k+4 sont acquises "
    "seules) et à partir de 2^40/10 µs (environ 30 heures). PCI : portée à son minimum sans "
    "un mot (0,5 µs pour une voie, 2,5 µs x le nombre de voies sinon).";

// Shared by valeursS1 and valeursS2 of both iCanAcquerirAvecSorties and iCanLancerAvecSorties, so
// a change here shows in four argument entries at once. The {} it mentions is what the user types
// for an output that stays silent.
const char* const sorties_valeurs =
    "volts, limités à -10 .. 10, un point par période d'entrée (SP5 : la période arrondie au "
    "multiple de 0,2 µs inférieur) ; {} quand cette sortie ne joue pas";

// Each row gives the name, the arguments, the role, the reply and a note; each argument gives its
// name, kind, element kind, unit and accepted values. A field with nothing to say must be "" and
// not null, because the renderers read its first character to decide whether to print it.
// Arguments stand in the order they are typed, since signature() is built from them, and rows in
// the order the help lists them. Example of the point rounding described below: three channels
// under 100 ms give f = 33, so 1000 points become 990.
const std::vector<fonction_reference> table = {
    {"iCanOuvrir",
     {{"nom", "String", "", "", "\"SysamSP5\" ou \"SysamPCI\", exactement"}},
     "Choisit et ouvre la centrale : charge sa bibliothèque du constructeur depuis le dossier du "
     "pilote (sous Windows, puis depuis le dossier système), oublie la dernière acquisition et "
     "toute configuration.",
     "1, ou un texte : \"Erreur de nom du CAN : SysamSP5 ou SysamPCI\" pour un autre nom, "
     "\"Erreur : acquisition en cours\" pendant une acquisition en arrière-plan, ou pourquoi la "
     "centrale ne peut pas être ouverte.",
     ""},
    {"iCanFermer",
     {},
     "Ferme la centrale et libère les données de la dernière acquisition.",
     "1, ou un texte (\"Erreur : CAN non ouvert\" avant tout iCanOuvrir).",
     "Pendant une acquisition en arrière-plan, la SP5 reste ouverte et garde ses données : "
     "l'acquisition continue et CanPaquet répond toujours."},
    {"iCanConfigEntrees",
     {{"listeVoies", "List", "Integer", "",
       "les voies d'entrée à acquérir, 0 à 7. La SP5 les acquiert dans l'ordre croissant quel que "
       "soit l'ordre donné ; la carte PCI dans l'ordre donné."},
      {"listeMaxTensions", "List", "Real", "volts",
       "la plus grande tension attendue sur chaque voie acquise, dans l'ordre des voies acquises, "
       "au plus 10. Le calibre choisi est le plus petit dont la pleine échelle la dépasse "
       "strictement (10. lui-même a le calibre 10 V) : SP5 10, 5, 1 ou 0,1 V ; PCI 10, 5, 2,5 ou "
       "1 V. Une valeur par voie acquise."},
      {"listeVoiesDifferentielles", "List", "Integer", "",
       "{} pour aucune. SP5 : une voie k (0 à 3) citée ici est différentielle, avec k+4 pour "
       "seconde entrée, qui n'est alors plus acquise. PCI : toute liste non vide rend la carte "
       "différentielle et retire les voies 4 à 7."}},
     "Les voies d'entrée, leurs calibres, les paires différentielles.",
     "1, ou un texte : \"Erreur de calibre : tension max trop grande\" (un maximum au-dessus de "
     "10), \"Erreur : le nombre de calibres ne correspond pas au nombre de voies\".",
     "Reconfigurez le déclenchement et l'échantillonnage après avoir changé les voies : tous deux "
     "en dépendent. Des réels dans listeVoies ({0.}) ne se lisent pas comme des numéros de voie : "
     "la réponse est $Failed ; écrivez {0}."},
    {"iCanConfigTrigger",
     {{"externe", "Integer", "", "",
       "0 : le déclenchement est un seuil sur une entrée ; toute autre valeur : l'entrée de "
       "déclenchement externe de la centrale"},
      {"voie", "Integer", "", "",
       "la voie de déclenchement, une des voies acquises (la SP5 en veut une même pour un "
       "déclenchement externe) ; -1 : pas de déclenchement, l'acquisition part aussitôt et les "
       "autres arguments ne comptent pas"},
      {"seuil", "Real", "", "volts",
       "le seuil, dans le calibre de la voie de déclenchement (au bout ou au-delà, la console "
       "prévient : jamais atteint, ou seulement à saturation)"},
      {"montant", "Integer", "", "",
       "1 : front montant, 0 : front descendant (seul le bit de poids faible compte)"},
      {"pretrigger", "Integer", "", "trames",
       "SP5 : les trames gardées d'avant le déclenchement, 0 à 262143"},
      {"pretriggerSouple", "Integer", "", "",
       "SP5 : 0 : exactement pretrigger trames précèdent le déclenchement (un passage avant elles "
       "est manqué) ; 1 : le déclenchement guette dès la première trame, il peut donc en précéder "
       "moins"},
      {"hysteresis", "Integer", "", "codes de mesure",
       "SP5 : 0 à 255 ; un déclenchement montant ne s'arme qu'une fois le signal passé à cette "
       "distance sous le seuil (1 code = la pleine échelle du calibre / 2048)"}},
     "Le déclenchement des acquisitions suivantes.",
     "1, ou un texte : \"Erreur : aucune voie configuree\", \"Erreur : voie de trigger non "
     "configuree\".",
     "La carte PCI ignore pretrigger, pretriggerSouple et hysteresis. Les temps partent de la "
     "première trame gardée ; avec un pretrigger, le déclenchement est à pretrigger x la "
     "période."},
    {"iCanConfigEchantillon",
     {{"temps", "Real", "", "microsecondes", sp5_periodes},
      {"nbpoints", "Integer", "", "trames",
       "points par voie. SP5 : abaissé à des transferts FIFO entiers, un multiple de f trames "
       "pour n voies : f = floor(100 / n) pour une période sous 100 ms, floor(10 / n) (au moins "
       "1) de 100 ms à 1 s, 1 à partir de 1 s ; et au plus floor(262143 / n). PCI : au plus "
       "32700, 22400, 14900, 11200, 8900, 7400, 6400, 5600 pour 1 à 8 voies, vérifié à "
       "l'acquisition."}},
     "La période d'échantillonnage et le nombre de points.",
     "1, ou un texte : \"Erreur : entrees non configurees\", \"Erreur : periode "
     "d'echantillonnage trop faible\", \"Erreur : periode d'echantillonnage trop grande\".",
     "Arrondi de la SP5 : 10 points à 10 µs sur une voie deviennent 0 (f = 100), et "
     "l'acquisition ne garde alors rien ; 1050 deviennent 1000. La période est un Real : écrivez "
     "1000. pour 1000 µs, car iCanConfigEchantillon[1000, 10] ne correspond pas au motif et "
     "reste non évalué."},
    {"iCanAcquerir",
     {},
     "Acquiert et rend la main une fois toutes les trames reçues. Il attend le déclenchement "
     "sans limite : à un terminal, deux Ctrl-C en quelques secondes arrêtent le pilote (Install[] "
     "le relance).",
     "1, ou un texte : \"Erreur : entrees non configurees\", \"Erreur : echantillonnage non "
     "configure\", \"Erreur : memoire insuffisante, trop de points en entree et/ou en sortie\", "
     "PCI \"Erreur : nombre de points trop grand (max N)\".",
     "Les données : CanEntrees[], CanTemps[], Exporter[\"f.csv\"], Tracer[\"f.png\"]."},
    {"iCanLancer",
     {},
     "SP5 : lance la même acquisition en arrière-plan et répond aussitôt ; suivez-la avec "
     "CanPaquet[p] ou Suivre[].",
     "1 (aussi quand une acquisition tourne déjà), ou un texte ; PCI : \"Erreur : acquisition "
     "parallele impossible sur SysamPCI\".",
     "Pendant qu'elle tourne, les configurations, acquisitions et lancements répondent 1 et ne "
     "font rien."},
    {"iCanAcquerirAvecSorties",
     {{"valeursS1", "List", "Real", "", sorties_valeurs},
      {"valeursS2", "List", "Real", "", sorties_valeurs}},
     "Acquiert, en bloquant, pendant que les sorties 1 et 2 jouent ces formes d'onde sur la base "
     "de temps des entrées.",
     "1, ou un texte. PCI : valeursS1 doit avoir exactement nbpoints valeurs (\"Erreur : nombre "
     "de points incorrect\") et valeursS2 doit être {} (\"Erreur : une seule sortie sur "
     "SysamPCI\").",
     "SP5 : les mesures d'entrée et les points de sortie partagent la mémoire de la centrale, "
     "262143 mots."},
    {"iCanLancerAvecSorties",
     {{"valeursS1", "List", "Real", "", sorties_valeurs},
      {"valeursS2", "List", "Real", "", sorties_valeurs}},
     "SP5 : la même chose en arrière-plan ; suivez-la avec CanPaquet[p] ou Suivre[].",
     "1, ou un texte ; PCI : \"Erreur : acquisition parallele impossible sur SysamPCI\".",
     ""},
    {"CanEntrees",
     {},
     "Les volts de la dernière acquisition.",
     "Une matrice : une ligne par voie acquise (dans l'ordre d'acquisition), une colonne par "
     "trame. Pendant une acquisition en arrière-plan, les trames complètes jusque-là. \"Erreur : "
     "aucune acquisition effectuee\" quand il n'y en a pas.",
     ""},
    {"CanTemps",
     {},
     "Les temps de la dernière acquisition, en secondes depuis la première trame gardée.",
     "Une matrice de la forme de CanEntrees[] : la trame F à F x la période ; sur la carte PCI, "
     "chaque voie d'une trame 2,5 µs après la précédente. \"Erreur : aucune acquisition "
     "effectuee\" quand il n'y en a pas.",
     ""},
    {"CanPaquet",
     {{"p", "Integer", "", "",
       "la première trame voulue, en comptant depuis 1 (sous 1 compte pour 1)"}},
     "Les trames complètes à partir de la trame p : ce que demande un programme qui suit une "
     "acquisition en arrière-plan, p valant une de plus que les trames qu'il a.",
     "Une matrice de 2n lignes pour n voies : les n lignes des temps, puis les n lignes des "
     "volts, une colonne par trame ; 0 tant qu'aucune trame à partir de p n'est complète.",
     "Suivre[] le demande pour vous."},
    {"iCanConfigSortie",
     {{"nsortie", "Integer", "", "", "la sortie, 1 ou 2 (PCI : 1)"},
      {"te", "Real", "", "microsecondes",
       "la période de sortie : SP5 au moins 0,2, arrondie au multiple de 0,2 inférieur ; PCI au "
       "moins 1"},
      {"listeValeurs", "List", "Real", "volts",
       "la forme d'onde, limitée à -10 .. 10 ; SP5 au plus 131071 points"},
      {"repetition", "Integer", "", "",
       "SP5 : -1 la joue une fois, toute autre valeur en boucle ; PCI : passée à la bibliothèque "
       "de la carte"}},
     "Charge une forme d'onde pour une sortie, sans la démarrer.",
     "1, ou un texte : \"Erreur : numero de sortie incorrect\", \"Erreur : periode "
     "d'echantillonnage de sortie trop faible (min 0.2 microsecondes)\", \"Erreur : nombre de "
     "points trop grand en sortie (max 131071)\".",
     ""},
    {"iCanDeclencherSorties",
     {{"s1", "Integer", "", "", "sortie 1 : 1 la démarre, 0 l'arrête"},
      {"s2", "Integer", "", "", "sortie 2, de même (PCI : doit valoir 0)"}},
     "Démarre (et arrête) les sorties chargées.",
     "1, ou un texte : \"Erreur : l'indice d'activation doit etre 0 ou 1\", \"Erreur : sortie 1 "
     "non configuree\".",
     ""},
    {"iCanStopperSorties",
     {{"s1", "Integer", "", "", "sortie 1 : 1 l'arrête, 0 la laisse comme elle est"},
      {"s2", "Integer", "", "", "sortie 2, de même (PCI : doit valoir 0)"}},
     "Arrête des sorties.",
     "1, ou un texte : \"Erreur : l'indice de desactivation doit etre 0 ou 1\".",
     ""},
    {"iCanActiverLecture",
     {{"listeVoies", "List", "Integer", "",
       "les voies à lire, 0 à 7, au plus 8, dans l'ordre où iCanLire[] les rend (une voie peut "
       "venir deux fois)"},
      {"latch", "Integer", "", "", "SP5 : non nul, verrouille les valeurs ; PCI : inutilisé"}},
     "La lecture directe de voies choisies, sur leurs calibres configurés.",
     "1, ou un texte.",
     "SP5 : la lecture directe efface la période d'échantillonnage dans la centrale ; "
     "reconfigurez l'échantillonnage avant la prochaine acquisition. Tant qu'elle est active, la "
     "SP5 ne convertit pas : les acquisitions et lancements répondent \"Erreur : lecture directe "
     "active, appeler iCanDesactiverLecture[] avant d'acquerir\"."},
    {"iCanLire",
     {},
     "Lit une fois les voies d'iCanActiverLecture.",
     "Une liste de volts, un par voie, dans cet ordre ; ou un texte : \"Erreur : lecture directe "
     "non activee\".",
     ""},
    {"iCanDesactiverLecture", {}, "Termine la lecture directe.", "1, ou un texte.", ""},
    {"iCanEcrire",
     {{"s1", "Integer", "", "", "1 met la sortie 1 à tension1 ; toute autre valeur la laisse"},
      {"tension1", "Real", "", "volts", "-10 .. 10 (limitée)"},
      {"s2", "Integer", "", "", "1 met la sortie 2 à tension2 (PCI : doit valoir 0)"},
      {"tension2", "Real", "", "volts", "-10 .. 10 (limitée)"}},
     "Met les sorties à des tensions fixes.",
     "1, ou un texte : PCI \"Erreur : une seule sortie sur Sysam PCI\".",
     ""},
};

// The console's own additions, for `?` and the README.
struct ajout {
  // What the user types, sometimes several variants separated by commas. The terminal help prints
  // it on one line without wrapping, so its length is not bounded by couper().
  const char* forme;
  // Plain prose without line breaks of its own: couper() wraps it to whatever width the terminal
  // help or the Markdown needs.
  const char* role;
};
// Listed whole by aide_generale() and reference_markdown(), in this order. The lookups by name
// below do not search it, so an entry added here appears in the lists without becoming an answer
// of aide_calcul() or trouver_reference().
const ajout ajouts[] = {
    {"?nom, ?", "cette aide : une fonction, ou la liste"},
    {"x = expr, x", "garde une réponse sous le nom x pour la séance, la rend"},
    {"n = 5000, Table[5. Sign[Sin[2. Pi i/100]], {i, 0, 1999}]",
     "les noms gardés entrent dans les appels ; + - * / ^, les listes, Table, Range, Sin, Cos, "
     "Exp, Pi, Mod, Sign, N sont calculés avec les types de Mathematica (2 Pi reste exact, 2. Pi "
     "est un Real)"},
    {"Suivre[]",
     "suit une acquisition en arrière-plan avec CanPaquet jusqu'à ce qu'elle soit complète ; "
     "répond le nombre de trames"},
    {"Exporter[\"f.csv\"], Exporter[\"f.csv\", x], Exporter[..., \"fr\"]",
     "écrit la dernière acquisition complète (ou la matrice gardée x) en CSV ; \"fr\" : pour un "
     "tableur réglé en français (; entre les champs, virgule décimale) ; répond le chemin "
     "absolu"},
    {"Tracer[\"f.svg\"], Tracer[\"f.png\"], Tracer[\"f.pdf\"]",
     "dessine la dernière acquisition, volts en fonction des secondes : SVG écrit par la "
     "console, PNG et PDF par gnuplot"},
    {"Verifier[\"SysamSP5\"], Verifier[\"SysamPCI\"]",
     "vérifie une centrale : l'ouvre, lit chaque entrée, acquiert sur toutes les entrées, règle "
     "et joue les sorties et nomme l'entrée qui relit chacune, puis la ferme (toute "
     "configuration est oubliée, les sorties restent à 0 V) ; un rapport, un verdict et quoi "
     "faire"},
    {"Install[]",
     "relance le pilote une fois arrêté (Uninstall[], deux Ctrl-C) ; les noms gardés restent"},
    {"Definitions[], Pause[s], Uninstall[], ...", "voir console/README.md"},
};

// What the console computes itself, with Mathematica's meanings and kinds:
// `?name` gives the entry, `?` lists them.
const calcul_reference calculs[] = {
    {"Part", "x[[i]], x[[i, j]], x[[All, j]], x[[i ;; j]]",
     "des parties d'une liste : 1 la première, -1 la dernière, All toutes, i ;; j de i à j "
     "(i ;; j ;; k de k en k), {i, j} celles-là ; x[[1]] de CanEntrees[] est la ligne de la voie "
     "1, x[[All, 5]] la trame 5"},
    {"Length", "Length[x]",
     "le nombre d'éléments d'une liste (d'arguments de f[...]) ; 0 pour un nombre"},
    {"Dimensions", "Dimensions[x]",
     "la forme d'une liste de listes : {2, 5000} pour deux voies de 5000 trames"},
    {"Min", "Min[x, ...]",
     "le plus petit nombre des arguments, listes aplaties, tel quel (un Integer le reste)"},
    {"Max", "Max[x, ...]",
     "le plus grand nombre ; Max[v] - Min[v] est la valeur crête à crête de la liste v"},
    {"Total", "Total[x]",
     "la somme des éléments d'une liste (d'une matrice : de ses lignes, une liste)"},
    {"Mean", "Mean[x]",
     "Total[x] / Length[x] : exacte pour des Integer (Mean[{1, 2}] est Rational[3, 2]), Real "
     "pour des Real"},
    {"Abs", "Abs[x]", "la valeur absolue, élément par élément sur les listes"},
    {"Round", "Round[x]",
     "l'Integer le plus proche (une moitié vers le pair : Round[2.5] vaut 2), élément par "
     "élément"},
    {"Transpose", "Transpose[m]", "les lignes d'une matrice en colonnes"},
    {"Join", "Join[a, b, ...]", "les listes bout à bout"},
    {"Table", "Table[e, {i, imin, imax, di}], Table[e, {i, {valeurs}}], Table[e, n]",
     "e pour chaque valeur de i (plusieurs itérateurs s'imbriquent, le premier à l'extérieur) ; "
     "une borne ou un pas Real rend toutes les valeurs Real"},
    {"Range", "Range[imax], Range[imin, imax], Range[imin, imax, di]",
     "les valeurs imin, imin + di, ... jusqu'à imax"},
    {"Sin, Cos, Exp, Sqrt, Sign, Mod, N",
     "Sin[x], Cos[x], Exp[x], Sqrt[x], Sign[x], Mod[m, n], N[x]",
     "élément par élément sur les listes ; exact là où Mathematica l'est (Sin[Pi/6] est "
     "Rational[1, 2]), Real pour un Real ; N[x] un Real"},
};

// Gives the kind as shown between brackets after an argument's name. An empty elements leaves the
// kind alone, as in "Real"; otherwise the first letter picks the French link word, elided before
// Integer. A new element kind starting with another vowel would need its own case.
std::string texte_sorte(const argument_reference& a) {
  std::string s = a.sorte;
  // List d'Integer, List de Real.
  if (*a.elements) s += std::string(*a.elements == 'I' ? " d'" : " de ") + a.elements;
  return s;
}

}  // namespace

// Counts UTF-8 code points, where size() would count bytes and make accented lines break too
// early. It is a width in columns as long as each code point fills one column, which combining or
// double-width characters would not.
size_t largeur_texte(std::string_view s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once at
  // its first byte. "µs" is C2 B5 73: C2 and 73 count, B5 does not, giving 2.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Greedy wrapping: words are added to a line until the next one would pass largeur, indent
// included. Lines are appended to lignes, whose earlier content is kept, so callers can build a
// page through successive calls. A text that is empty or all spaces adds nothing. Callers that
// omit largeur get the default of the declaration.
void couper(std::vector<std::string>& lignes, std::string_view texte, const std::string& retrait,
            size_t largeur) {
  std::string ligne;
  size_t i = 0;
  while (i < texte.size()) {
    size_t blanc = texte.find(' ', i);
    // The last word has no space after it, so the end of the text serves as its end. The step
    // below then puts i one past the size, which stops the loop before another substr.
    if (blanc == std::string_view::npos) blanc = texte.size();
    std::string_view mot = texte.substr(i, blanc - i);
    i = blanc + 1;
    // Two spaces in a row, or one at the start, yield an empty word. Skipping it collapses runs of
    // spaces, so spacing inside a text cannot be used for alignment.
    if (mot.empty()) continue;
    // The 1 is the space that would join the word to the line. With an indent of 2, a line of 70
    // and a word of 7, the sum is 80 and still fits a width of 80. Testing for an empty line first
    // lets a word wider than the limit stand alone, uncut, instead of pushing a blank line before
    // it.
    if (!ligne.empty() &&
        largeur_texte(retrait) + largeur_texte(ligne) + 1 + largeur_texte(mot) > largeur) {
      lignes.push_back(retrait + ligne);
      ligne.clear();
    }
    if (!ligne.empty()) ligne += ' ';
    ligne += mot;
  }
  // The loop stores a line when the next word overflows it, so the last one is still pending here.
  // Without this step the end of each text would be lost.
  if (!ligne.empty()) lignes.push_back(retrait + ligne);
}

// A view of the table itself, with no copy: it stays valid for the life of the program. The table
// is a vector filled during static initialisation, so initialisers of other source files must not
// count on it being ready.
std::span<const fonction_reference> reference() { return table; }
// The same kind of view, over a constant array that lives as long as the program.
std::span<const calcul_reference> calculs_console() { return calculs; }

// Finds the first computed entry that answers to nom and returns its form, its wrapped role and a
// closing line. No value means the name is not one of these, which lets the caller look elsewhere.
std::optional<std::vector<std::string>> aide_calcul(std::string_view nom) {
  for (const calcul_reference& c : calculs) {
    const std::string_view forme = c.forme;
    // One entry can cover several functions: "Cos" equals no entry name but "Cos[" occurs in the
    // form "Sin[x], Cos[x], ...", so it finds the shared row. The capital is required because
    // forms also contain placeholders: "x" would otherwise match "x[[i]]" of Part. The emptiness
    // test must come before nom[0] is read, and it also stops a bare "[" from matching. The cast
    // keeps isupper defined for bytes above 127.
    const bool autre_nom = forme.find(std::string(nom) + "[") != std::string_view::npos &&
                           !nom.empty() && std::isupper(static_cast<unsigned char>(nom[0]));
    if (nom != c.nom && !autre_nom) continue;
    // The form goes in whole, unwrapped and unindented, as the heading; the role follows two
    // spaces in.
    std::vector<std::string> l{std::string(c.forme)};
    couper(l, c.role, "  ");
    l.push_back("  Calculé par la console, comme Mathematica le calcule ; voir console/README.md");
    return l;
  }
  return std::nullopt;
}

// Exact, case-sensitive search in table order. The pointer returned aims into the constant table,
// so the caller must not free it and may keep it; null means the driver has no function of that
// name here.
const fonction_reference* trouver_reference(std::string_view nom) {
  for (const fonction_reference& f : table)
    if (nom == f.nom) return &f;
  return nullptr;
}

// Builds the call as a user would type it, with argument names in place of values:
// "iCanConfigEchantillon[temps, nbpoints]", or "iCanFermer[]" when there are no arguments. Both
// the terminal help and the Markdown take their headings from it.
std::string signature(const fonction_reference& f) {
  std::string s = std::string(f.nom) + "[";
  for (size_t i = 0; i < f.arguments.size(); ++i)
    s += (i ? ", " : "") + std::string(f.arguments[i].nom);
  return s + "]";
}

// The full entry for one driver function, as lines ready to print: signature, role, each argument
// with its accepted values, the reply, then the note if there is one. The deeper indent of the
// values sets them under their argument.
std::vector<std::string> aide(const fonction_reference& f) {
  std::vector<std::string> l;
  l.push_back(signature(f));
  couper(l, f.role, "  ");
  for (const argument_reference& a : f.arguments) {
    // The heading grows in steps so that an absent unit leaves no stray comma: "  temps (Real,
    // microsecondes) :" but "  externe (Integer) :".
    std::string tete = std::string("  ") + a.nom + " (" + texte_sorte(a);
    if (*a.unite) tete += std::string(", ") + a.unite;
    tete += ") :";
    l.push_back(tete);
    couper(l, a.valeurs, "      ");
  }
  couper(l, std::string("Réponse : ") + f.reponse, "  ");
  // An empty notes means no note, and the label must then go too, since couper() would print "Note
  // :" by itself.
  if (*f.notes) couper(l, std::string("Note : ") + f.notes, "  ");
  return l;
}

// The answer to a bare `?`: driver functions with their roles, the console's additions with
// theirs, then the computed functions by name alone to keep the list short. Each section follows
// the order of its table.
std::vector<std::string> aide_generale() {
  std::vector<std::string> l{"Les fonctions du pilote (?nom pour l'une d'elles) :"};
  for (const fonction_reference& f : table) {
    l.push_back("  " + signature(f));
    couper(l, f.role, "      ");
  }
  l.push_back("Celles de la console :");
  for (const ajout& a : ajouts) {
    l.push_back(std::string("  ") + a.forme);
    couper(l, a.role, "      ");
  }
  l.push_back("Calculées par la console (?nom pour l'une d'elles) :");
  std::string noms;
  // The comma is added before each name but the first, so none trails. The grouped entry
  // contributes its whole name list, "Sin, Cos, Exp, Sqrt, Sign, Mod, N", which reads as separate
  // names once joined.
  for (const calcul_reference& c : calculs) noms += (noms.empty() ? "" : ", ") + std::string(c.nom);
  couper(l, noms + " ; + - * / ^ et Pi, E.", "  ");
  // The closing hint comes from the shared console texts, with the end-of-input wording passed in
  // as an argument. It has no indent, which sets it apart from the list above.
  couper(l, textes::dire(textes::AIDE_POUR_QUITTER, {textes::mots.fin_de_saisie}), "");
  return l;
}

// Renders the same tables as one Markdown string, between the opening and closing marks
// debut_reference_readme and fin_reference_readme. Table texts go in as they stand, in French,
// under English labels.
std::string reference_markdown() {
  // Lines of at most 110 characters, as the rest of the README.
  std::string md;
  // Appends one wrapped paragraph or list item to md. The first line gets no prefix and each later
  // one gets suite: two spaces keep the continuation of a "- " item inside that item, and an empty
  // suite serves plain paragraphs.
  auto paragraphe = [&md](const std::string& texte, const std::string& suite) {
    std::vector<std::string> l;
    // Wrapping happens before suite is added, so its length is taken off first: with two spaces,
    // couper() gets 108 and a continuation line reaches 110 at most. The subtraction is unsigned,
    // so suite must stay shorter than 110.
    couper(l, texte, "", 110 - suite.size());
    for (size_t i = 0; i < l.size(); ++i) md += (i ? suite : std::string()) + l[i] + "\n";
  };
  md += std::string(debut_reference_readme) + "\n\n";
  paragraphe(
      "Arguments are typed as the patterns say: an Integer is written without a point (`3`), a Real with "
      "one (`3.`, `0.5`, `1.*^-6`), a List of Integer as `{0, 1}`, a List of Real as `{10., 0.5}`. A call "
      "whose arguments do not match its pattern is not sent and comes back unevaluated; the console says "
      "why on standard error. `?name` in the console prints the entry below.",
      "");
  // Markdown needs a blank line between paragraphs; without it the first function's entry would
  // run on from the introduction.
  md += "\n";
  for (const fonction_reference& f : table) {
    paragraphe("**`" + signature(f) + "`**: " + f.role, "");
    // Separates the function's heading paragraph from its list, which begins with the arguments,
    // or directly with the reply when the function takes none.
    md += "\n";
    for (const argument_reference& a : f.arguments) {
      std::string l = std::string("- `") + a.nom + "` (" + texte_sorte(a);
      if (*a.unite) l += std::string(", ") + a.unite;
      // The bracket is closed here, after the optional unit, and the item is wrapped as a whole.
      // Unlike the terminal help, name and values share one paragraph: "- `te` (Real,
      // microsecondes): ...".
      paragraphe(l + "): " + a.valeurs, "  ");
    }
    paragraphe(std::string("- Reply: ") + f.reponse, "  ");
    if (*f.notes) paragraphe(std::string("- Note: ") + f.notes, "  ");
    // Ends the list with a blank line, so the next function's heading is not absorbed into its
    // last item. It also provides the gap before the heading that follows the loop.
    md += "\n";
  }
  md += "The console's own additions:\n\n";
  // The forms go between backquotes so that brackets, quotes and operators show literally. A long
  // form may be broken at a space, which Markdown code spans allow.
  for (const ajout& a : ajouts) paragraphe(std::string("- `") + a.forme + "`: " + a.role, "  ");
  // The leading line break closes the previous list, whose items end with a single one; the double
  // break at the end opens the next list.
  md += "\nComputed by the console, with Mathematica's meanings and kinds:\n\n";
  for (const calcul_reference& c : calculs)
    paragraphe(std::string("- `") + c.forme + "`: " + c.role, "  ");
  // The closing mark stands on its own line, after a blank one that ends the last list, and the
  // result ends with a line break.
  md += "\n" + std::string(fin_reference_readme) + "\n";
  return md;
}

}  // namespace console
