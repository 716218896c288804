#include "reference.h"
#include <cctype>

namespace console {
namespace {

const char* const sp5_periodes =
    "SP5: rounded down to a multiple of 0.1 us; refused below the minimum that iCanConfigEntrees set "
    "(0.1 us, or 2 us when both channels of a pair k, k+4 are acquired single-ended) and from "
    "2^40/10 us (about 30 hours) on. PCI: raised to its minimum without a word (0.5 us for one "
    "channel, 2.5 us x the channel count otherwise).";

const char* const sorties_valeurs =
    "volts, limited to -10 .. 10, one point per input period (SP5: the period rounded down to a "
    "multiple of 0.2 us); {} when that output does not play";

const std::vector<fonction_reference> table = {
    {"iCanOuvrir",
     {{"nom", "String", "", "", "\"SysamSP5\" or \"SysamPCI\", exactly"}},
     "Chooses and opens the unit: loads its vendor library from the driver's own folder (on "
     "Windows, then from the system folder), forgets the last acquisition and every configuration.",
     "1, or a text: \"Erreur de nom du CAN : SysamSP5 ou SysamPCI\" for another name, \"Erreur : "
     "acquisition en cours\" while a background acquisition runs, or why the unit cannot be opened.",
     ""},
    {"iCanFermer",
     {},
     "Closes the unit and releases the last acquisition's data.",
     "1, or a text (\"Erreur : CAN non ouvert\" before any iCanOuvrir).",
     "While a background acquisition runs the SP5 stays open and keeps its data: the acquisition "
     "goes on and CanPaquet keeps answering."},
    {"iCanConfigEntrees",
     {{"listeVoies", "List", "Integer", "",
       "the input channels to acquire, 0 to 7. The SP5 acquires "
       "them in ascending order whatever the order given; the PCI card in the order given."},
      {"listeMaxTensions", "List", "Real", "volts",
       "the largest voltage expected on each acquired "
       "channel, in the order of the acquired channels, at most 10. The range chosen is the "
       "smallest whose full scale is strictly above it (10. itself gets 10 V): SP5 10, 5, 1 or "
       "0.1 V; PCI 10, 5, 2.5 or 1 V. One value per acquired channel."},
      {"listeVoiesDifferentielles", "List", "Integer", "",
       "{} for none. SP5: a channel k (0 to 3) "
       "listed here is differential, with k+4 as its second input, which is then no longer "
       "acquired. PCI: any non-empty list makes the card differential and drops channels 4 to 7."}},
     "Input channels, their ranges, differential pairs.",
     "1, or a text: \"Erreur de calibre : tension max trop grande\" (a maximum above 10), \"Erreur : "
     "le nombre de calibres ne correspond pas au nombre de voies\".",
     "Configure the trigger and the sampling again after changing the channels: both depend on "
     "them. Reals in listeVoies ({0.}) cannot be read as channel numbers: the reply is $Failed; "
     "write {0}."},
    {"iCanConfigTrigger",
     {{"externe", "Integer", "", "",
       "0: the trigger is a threshold on an input; any other value: the "
       "unit's external trigger input"},
      {"voie", "Integer", "", "",
       "the trigger channel, one of the acquired channels (the SP5 wants one "
       "even for an external trigger); -1: no trigger, the acquisition starts at once and the other "
       "arguments do not count"},
      {"seuil", "Real", "", "volts", "the threshold, within the trigger channel's range"},
      {"montant", "Integer", "", "",
       "1: rising edge, 0: falling edge (only the lowest bit counts)"},
      {"pretrigger", "Integer", "", "frames",
       "SP5: frames kept from before the trigger, 0 to 262143"},
      {"pretriggerSouple", "Integer", "", "",
       "SP5: 0: exactly pretrigger frames precede the trigger "
       "(a crossing before them is missed); 1: the trigger watches from the first frame, so fewer "
       "may precede it"},
      {"hysteresis", "Integer", "", "sample codes",
       "SP5: 0 to 255; a rising trigger arms only once "
       "the signal was that far below the threshold (1 code = the range's full scale / 2048)"}},
     "Trigger of the next acquisitions.",
     "1, or a text: \"Erreur : aucune voie configuree\", \"Erreur : voie de trigger non configuree\".",
     "The PCI card ignores pretrigger, pretriggerSouple and hysteresis. Times start at the first "
     "stored frame; with a pretrigger the trigger is at pretrigger x the period."},
    {"iCanConfigEchantillon",
     {{"temps", "Real", "", "microseconds", sp5_periodes},
      {"nbpoints", "Integer", "", "frames",
       "points per channel. SP5: lowered to whole FIFO transfers, "
       "a multiple of f frames for n channels: f = floor(100 / n) for a period below 100 ms, "
       "floor(10 / n) (at least 1) from 100 ms to 1 s, 1 from 1 s on; and at most floor(262143 / n). "
       "PCI: at most 32700, 22400, 14900, 11200, 8900, 7400, 6400, 5600 for 1 to 8 channels, checked "
       "when acquiring."}},
     "Sampling period and number of points.",
     "1, or a text: \"Erreur : entrees non configurees\", \"Erreur : periode d'echantillonnage trop "
     "faible\", \"Erreur : periode d'echantillonnage trop grande\".",
     "SP5 rounding: 10 points at 10 us on one channel become 0 (f = 100), and the acquisition then "
     "stores nothing; 1050 become 1000. The period is a Real: write 1000. for 1000 us, since "
     "iCanConfigEchantillon[1000, 10] does not match and stays unevaluated."},
    {"iCanAcquerir",
     {},
     "Acquires and returns once every frame is in. It waits for the trigger without limit: at a "
     "terminal, Ctrl-C twice within a few seconds ends the driver.",
     "1, or a text: \"Erreur : entrees non configurees\", \"Erreur : echantillonnage non configure\", "
     "\"Erreur : memoire insuffisante, trop de points en entree et/ou en sortie\", PCI \"Erreur : "
     "nombre de points trop grand (max N)\".",
     "The data: CanEntrees[], CanTemps[], Exporter[\"f.csv\"], Tracer[\"f.png\"]."},
    {"iCanLancer",
     {},
     "SP5: starts the same acquisition in the background and answers at once; follow it with "
     "CanPaquet[p] or Suivre[].",
     "1 (also while one already runs), or a text; PCI: \"Erreur : acquisition parallele impossible "
     "sur SysamPCI\".",
     "While it runs, the configurations, acquisitions and launches answer 1 and do nothing."},
    {"iCanAcquerirAvecSorties",
     {{"valeursS1", "List", "Real", "", sorties_valeurs},
      {"valeursS2", "List", "Real", "", sorties_valeurs}},
     "Acquires, blocking, while outputs 1 and 2 play these waveforms on the input time base.",
     "1, or a text. PCI: valeursS1 must hold exactly nbpoints values (\"Erreur : nombre de points "
     "incorrect\") and valeursS2 must be {} (\"Erreur : une seule sortie sur SysamPCI\").",
     "SP5: input samples and output points share the unit's memory of 262143 words."},
    {"iCanLancerAvecSorties",
     {{"valeursS1", "List", "Real", "", sorties_valeurs},
      {"valeursS2", "List", "Real", "", sorties_valeurs}},
     "SP5: the same in the background; follow it with CanPaquet[p] or Suivre[].",
     "1, or a text; PCI: \"Erreur : acquisition parallele impossible sur SysamPCI\".",
     ""},
    {"CanEntrees",
     {},
     "The volts of the last acquisition.",
     "A matrix: one row per acquired channel (in acquisition order), one column per frame. During a "
     "background acquisition, the frames complete so far. \"Erreur : aucune acquisition effectuee\" "
     "when there is none.",
     ""},
    {"CanTemps",
     {},
     "The times of the last acquisition, in seconds from the first stored frame.",
     "A matrix shaped as CanEntrees[]: frame F at F x the period; on the PCI card each channel of a "
     "frame 2.5 us after the one before. \"Erreur : aucune acquisition effectuee\" when there is none.",
     ""},
    {"CanPaquet",
     {{"p", "Integer", "", "", "the first frame wanted, counting from 1 (below 1 counts as 1)"}},
     "The frames from frame p on that are complete: what a program following a background "
     "acquisition asks for, p being one more than the frames it has.",
     "A matrix of 2n rows for n channels: the n rows of times, then the n rows of volts, one column "
     "per frame; 0 while no frame from p on is complete.",
     "Suivre[] does the asking for you."},
    {"iCanConfigSortie",
     {{"nsortie", "Integer", "", "", "the output, 1 or 2 (PCI: 1)"},
      {"te", "Real", "", "microseconds",
       "the output period: SP5 at least 0.2, rounded down to a multiple "
       "of 0.2; PCI at least 1"},
      {"listeValeurs", "List", "Real", "volts",
       "the waveform, limited to -10 .. 10; SP5 at most "
       "131071 points"},
      {"repetition", "Integer", "", "",
       "SP5: -1 plays it once, any other value over and over; PCI: "
       "handed to the card's library"}},
     "Loads a waveform for one output, without starting it.",
     "1, or a text: \"Erreur : numero de sortie incorrect\", \"Erreur : periode d'echantillonnage "
     "de sortie trop faible (min 0.2 microsecondes)\", \"Erreur : nombre de points trop grand en "
     "sortie (max 131071)\".",
     ""},
    {"iCanDeclencherSorties",
     {{"s1", "Integer", "", "", "output 1: 1 starts it, 0 stops it"},
      {"s2", "Integer", "", "", "output 2, likewise (PCI: must be 0)"}},
     "Starts (and stops) the loaded outputs.",
     "1, or a text: \"Erreur : l'indice d'activation doit etre 0 ou 1\", \"Erreur : sortie 1 non "
     "configuree\".",
     ""},
    {"iCanStopperSorties",
     {{"s1", "Integer", "", "", "output 1: 1 stops it, 0 leaves it as it is"},
      {"s2", "Integer", "", "", "output 2, likewise (PCI: must be 0)"}},
     "Stops outputs.",
     "1, or a text: \"Erreur : l'indice de desactivation doit etre 0 ou 1\".",
     ""},
    {"iCanActiverLecture",
     {{"listeVoies", "List", "Integer", "",
       "the channels to read, 0 to 7, at most 8, in the order "
       "iCanLire[] answers them (a channel may come twice)"},
      {"latch", "Integer", "", "", "SP5: non-zero latches the values; PCI: not used"}},
     "Direct reading of chosen channels, on their configured ranges.",
     "1, or a text.",
     "SP5: direct reading clears the sampling period in the unit; configure the sampling again "
     "before the next acquisition. While it is on, the SP5 does not convert: the acquisitions and "
     "launches answer \"Erreur : lecture directe active, appeler iCanDesactiverLecture[] avant "
     "d'acquerir\"."},
    {"iCanLire",
     {},
     "Reads the channels of iCanActiverLecture once.",
     "A list of volts, one per channel, in that order; or a text: \"Erreur : lecture directe non "
     "activee\".",
     ""},
    {"iCanDesactiverLecture", {}, "Ends direct reading.", "1, or a text.", ""},
    {"iCanEcrire",
     {{"s1", "Integer", "", "", "1 sets output 1 to tension1; any other value leaves it"},
      {"tension1", "Real", "", "volts", "-10 .. 10 (limited)"},
      {"s2", "Integer", "", "", "1 sets output 2 to tension2 (PCI: must be 0)"},
      {"tension2", "Real", "", "volts", "-10 .. 10 (limited)"}},
     "Sets the outputs to fixed voltages.",
     "1, or a text: PCI \"Erreur : une seule sortie sur Sysam PCI\".",
     ""},
};

// The console's own additions, for `?` and the README.
struct ajout {
  const char* forme;
  const char* role;
};
const ajout ajouts[] = {
    {"?name, ?", "this help: one function, or the list"},
    {"x = expr, x", "keeps a reply under the name x for the session, gives it back"},
    {"n = 5000, Table[5. Sign[Sin[2. Pi i/100]], {i, 0, 1999}]",
     "kept names go into calls; + - * / ^, lists, Table, Range, Sin, Cos, Exp, Pi, Mod, Sign, N "
     "are evaluated with Mathematica's types (2 Pi stays exact, 2. Pi is a Real)"},
    {"Suivre[]",
     "follows a background acquisition with CanPaquet until it is complete; replies the "
     "frame count"},
    {"Exporter[\"f.csv\"], Exporter[\"f.csv\", x], Exporter[..., \"fr\"]",
     "writes the last complete acquisition (or the kept matrix x) as CSV; \"fr\": for a "
     "spreadsheet set to French (; between fields, decimal comma); replies the absolute path"},
    {"Tracer[\"f.svg\"], Tracer[\"f.png\"], Tracer[\"f.pdf\"]",
     "draws the last acquisition, volts against seconds: SVG written by the console, PNG and PDF "
     "by gnuplot"},
    {"Verifier[\"SysamSP5\"], Verifier[\"SysamPCI\"]",
     "checks a unit: opens it, reads each input, acquires on every input, sets and plays the "
     "outputs and names the input that reads each back, then closes it (every configuration is "
     "forgotten, the outputs are left at 0 V); a report, a verdict and what to do"},
    {"Definitions[], Pause[s], Uninstall[], ...", "see console/README.md"},
};

// What the console computes itself, with Mathematica's meanings and kinds:
// `?name` gives the entry, `?` lists them.
const calcul_reference calculs[] = {
    {"Part", "x[[i]], x[[i, j]], x[[All, j]], x[[i ;; j]]",
     "parts of a list: 1 the first, -1 the last, All every one, i ;; j from i to j (i ;; j ;; k "
     "by k), {i, j} those; x[[1]] of CanEntrees[] is channel 1's row, x[[All, 5]] frame 5"},
    {"Length", "Length[x]", "the number of elements of a list (of arguments of f[...]); 0 for a number"},
    {"Dimensions", "Dimensions[x]",
     "the shape of a list of lists: {2, 5000} for two channels of 5000 frames"},
    {"Min", "Min[x, ...]",
     "the smallest number of the arguments, lists flattened, as it is (an Integer stays one)"},
    {"Max", "Max[x, ...]",
     "the largest number; Max[v] - Min[v] is the peak to peak of the list v"},
    {"Total", "Total[x]",
     "the sum of the elements of a list (of a matrix: of its rows, a list)"},
    {"Mean", "Mean[x]",
     "Total[x] / Length[x]: exact for Integers (Mean[{1, 2}] is Rational[3, 2]), Real for Reals"},
    {"Abs", "Abs[x]", "the absolute value, element by element over lists"},
    {"Round", "Round[x]",
     "the nearest Integer (a half to the even one: Round[2.5] is 2), element by element"},
    {"Transpose", "Transpose[m]", "the rows of a matrix as its columns"},
    {"Join", "Join[a, b, ...]", "the lists end to end"},
    {"Table", "Table[e, {i, imin, imax, di}], Table[e, {i, {values}}], Table[e, n]",
     "e for each value of i (several iterators nest, the first outermost); a Real bound or step "
     "makes every value Real"},
    {"Range", "Range[imax], Range[imin, imax], Range[imin, imax, di]",
     "the values imin, imin + di, ... up to imax"},
    {"Sin, Cos, Exp, Sqrt, Sign, Mod, N", "Sin[x], Cos[x], Exp[x], Sqrt[x], Sign[x], Mod[m, n], N[x]",
     "element by element over lists; exact where Mathematica is (Sin[Pi/6] is Rational[1, 2]), "
     "Real for a Real; N[x] a Real"},
};

std::string texte_sorte(const argument_reference& a) {
  std::string s = a.sorte;
  if (*a.elements) s += std::string(" of ") + a.elements;
  return s;
}

}  // namespace

size_t largeur_texte(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void couper(std::vector<std::string>& lignes, std::string_view texte, const std::string& retrait,
            size_t largeur) {
  std::string ligne;
  size_t i = 0;
  while (i < texte.size()) {
    size_t blanc = texte.find(' ', i);
    if (blanc == std::string_view::npos) blanc = texte.size();
    std::string_view mot = texte.substr(i, blanc - i);
    i = blanc + 1;
    if (mot.empty()) continue;
    if (!ligne.empty() &&
        largeur_texte(retrait) + largeur_texte(ligne) + 1 + largeur_texte(mot) > largeur) {
      lignes.push_back(retrait + ligne);
      ligne.clear();
    }
    if (!ligne.empty()) ligne += ' ';
    ligne += mot;
  }
  if (!ligne.empty()) lignes.push_back(retrait + ligne);
}

std::span<const fonction_reference> reference() { return table; }
std::span<const calcul_reference> calculs_console() { return calculs; }

std::optional<std::vector<std::string>> aide_calcul(std::string_view nom) {
  for (const calcul_reference& c : calculs) {
    const std::string_view forme = c.forme;
    const bool autre_nom = forme.find(std::string(nom) + "[") != std::string_view::npos &&
                           !nom.empty() && std::isupper(static_cast<unsigned char>(nom[0]));
    if (nom != c.nom && !autre_nom) continue;
    std::vector<std::string> l{std::string(c.forme)};
    couper(l, c.role, "  ");
    l.push_back("  Computed by the console, as Mathematica computes it; see console/README.md");
    return l;
  }
  return std::nullopt;
}

const fonction_reference* trouver_reference(std::string_view nom) {
  for (const fonction_reference& f : table)
    if (nom == f.nom) return &f;
  return nullptr;
}

std::string signature(const fonction_reference& f) {
  std::string s = std::string(f.nom) + "[";
  for (size_t i = 0; i < f.arguments.size(); ++i)
    s += (i ? ", " : "") + std::string(f.arguments[i].nom);
  return s + "]";
}

std::vector<std::string> aide(const fonction_reference& f) {
  std::vector<std::string> l;
  l.push_back(signature(f));
  couper(l, f.role, "  ");
  for (const argument_reference& a : f.arguments) {
    std::string tete = std::string("  ") + a.nom + " (" + texte_sorte(a);
    if (*a.unite) tete += std::string(", ") + a.unite;
    tete += "):";
    l.push_back(tete);
    couper(l, a.valeurs, "      ");
  }
  couper(l, std::string("Reply: ") + f.reponse, "  ");
  if (*f.notes) couper(l, std::string("Note: ") + f.notes, "  ");
  return l;
}

std::vector<std::string> aide_generale() {
  std::vector<std::string> l{"The driver's functions (?name for one of them):"};
  for (const fonction_reference& f : table) {
    l.push_back("  " + signature(f));
    couper(l, f.role, "      ");
  }
  l.push_back("The console's own:");
  for (const ajout& a : ajouts) {
    l.push_back(std::string("  ") + a.forme);
    couper(l, a.role, "      ");
  }
  l.push_back("Computed by the console (?name for one of them):");
  std::string noms;
  for (const calcul_reference& c : calculs) noms += (noms.empty() ? "" : ", ") + std::string(c.nom);
  couper(l, noms + "; + - * / ^ and Pi, E.", "  ");
  l.push_back("To leave: Ctrl-D (or Uninstall[]). During a call, Ctrl-C twice ends the driver.");
  return l;
}

std::string reference_markdown() {
  // Lines of at most 110 characters, as the rest of the README.
  std::string md;
  auto paragraphe = [&md](const std::string& texte, const std::string& suite) {
    std::vector<std::string> l;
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
  md += "\n";
  for (const fonction_reference& f : table) {
    paragraphe("**`" + signature(f) + "`**: " + f.role, "");
    md += "\n";
    for (const argument_reference& a : f.arguments) {
      std::string l = std::string("- `") + a.nom + "` (" + texte_sorte(a);
      if (*a.unite) l += std::string(", ") + a.unite;
      paragraphe(l + "): " + a.valeurs, "  ");
    }
    paragraphe(std::string("- Reply: ") + f.reponse, "  ");
    if (*f.notes) paragraphe(std::string("- Note: ") + f.notes, "  ");
    md += "\n";
  }
  md += "The console's own additions:\n\n";
  for (const ajout& a : ajouts) paragraphe(std::string("- `") + a.forme + "`: " + a.role, "  ");
  md += "\nComputed by the console, with Mathematica's meanings and kinds:\n\n";
  for (const calcul_reference& c : calculs)
    paragraphe(std::string("- `") + c.forme + "`: " + c.role, "  ");
  md += "\n" + std::string(fin_reference_readme) + "\n";
  return md;
}

}  // namespace console
