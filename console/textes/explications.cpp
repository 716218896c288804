/*
 * Turns what the console knows into French explanations: why an expression stayed unevaluated, why
 * a call gave $Failed, what to do about a driver error, how to mend a mistyped line, and what an
 * acquisition setting will really give. The definitions installed by the driver supply names and
 * patterns, the reference supplies argument kinds, and the followed configuration supplies
 * numbers. The public functions mostly answer an optional text, none meaning that there is nothing
 * to add. They share small helpers for wording, near names and rewritten values, and change
 * neither the definitions nor the configuration.
 */
#include "explications.h"
#include "textes_console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "evaluation.h"
#include "reference.h"
#include "remedes.h"

namespace console {
namespace {

const std::vector<std::string_view> mots_quitter = {"Quit",    "quit",    "Exit", "exit",
                                                    "Quitter", "quitter", "q"};
const std::vector<std::string_view> mots_aide = {"help", "Help",        "aide",
                                                 "Aide", "Information", "Usage"};

std::string pour_quitter() {
  return textes::dire(textes::POUR_QUITTER, {textes::mots.fin_de_saisie});
}

// The comparison is exact, which is why the word lists above hold each spelling with its capitals.
bool parmi(const std::vector<std::string_view>& mots, std::string_view m) {
  return std::find(mots.begin(), mots.end(), m) != mots.end();
}

const char* const pour_aide = "? liste les fonctions, ?nom donne l'aide de l'une d'elles";

// Only ASCII letters change; the bytes of a UTF-8 letter pass through, so the length stays the
// same.
std::string minuscules(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Edit distance in bytes, where an insertion, a removal or a replacement costs 1; two swapped
// letters ("Puase" for "Pause") therefore cost 2. A single row is kept: after round i, ligne[j] is
// the distance from the first i bytes of a to the first j of b.
size_t distance(std::string_view a, std::string_view b) {
  std::vector<size_t> ligne(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) ligne[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t coin = ligne[0];
    ligne[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The value from the previous row is saved before it is overwritten, since the next column
      // needs it as its diagonal (coin).
      size_t haut = ligne[j];
      ligne[j] = std::min({ligne[j] + 1, ligne[j - 1] + 1, coin + (a[i - 1] == b[j - 1] ? 0 : 1)});
      coin = haut;
    }
  }
  return ligne[b.size()];
}

// A function installed with several patterns has several definitions but is listed once, so that
// it is not proposed twice. The linear search keeps the order of installation, which noms_proches
// relies on to settle ties. The console's own forms follow, added without that check.
std::vector<std::string> noms_connus(const std::vector<definition>& definitions) {
  std::vector<std::string> noms;
  for (const definition& d : definitions)
    if (!d.nom.empty() && std::find(noms.begin(), noms.end(), d.nom) == noms.end())
      noms.push_back(d.nom);
  for (const forme_console& f : formes_console()) noms.emplace_back(f.nom);
  return noms;
}

// "iCanConfigEchantillon[temps, nbpoints]", from the reference or, for a
// function it does not know, from the installed pattern.
std::string forme_de(const definition& d) {
  // The reference comes first because it has real argument names; the pattern gives only its
  // variable and head, as in "x_Integer", or the literal value itself.
  if (const fonction_reference* f = trouver_reference(d.nom)) return signature(*f);
  std::string s = d.nom + "[";
  for (size_t i = 0; i < d.motifs.size(); ++i) {
    const motif_argument& m = d.motifs[i];
    s += i ? ", " : "";
    s += m.quoi == motif_argument::litteral ? ecrire(m.valeur) : m.variable + "_" + m.tete;
  }
  return s + "]";
}

// i counts from 0 and the text from 1. The reference's name for the argument wins over the
// pattern's variable; with neither, the position stands alone.
std::string nom_argument(const std::string& fonction, size_t i, const std::string& variable) {
  std::string n = "argument " + std::to_string(i + 1);
  const fonction_reference* f = trouver_reference(fonction);
  if (f && i < f->arguments.size()) return n + " (" + f->arguments[i].nom + ")";
  return variable.empty() ? n : n + " (" + variable + ")";
}

std::string article(std::string_view tete) {
  return tete == "List" ? "une " + std::string(tete) : "un " + std::string(tete);
}

// The head's name is what patterns are compared with; "expression" stands in when there is none to
// show.
std::string sorte_de(const expression& e) {
  std::string t = e.nom_tete();
  return t.empty() ? std::string("expression") : t;
}

// How many arguments a definition takes: [minimum, maximum], maximum -1
// for no bound.
std::pair<size_t, long> bornes(const definition& d) {
  // Two plain arguments give [2, 2]; a plain one followed by a sequence gives [2, -1], a sequence
  // needing at least one argument. Other open kinds add nothing to the minimum.
  size_t minimum = 0;
  long maximum = 0;
  for (const motif_argument& m : d.motifs) {
    if (m.quoi == motif_argument::un || m.quoi == motif_argument::litteral) {
      ++minimum;
      // Once the maximum is -1 it stays so: a plain argument after a sequence raises the minimum
      // only.
      if (maximum >= 0) ++maximum;
    } else {
      if (m.quoi == motif_argument::sequence) ++minimum;
      maximum = -1;
    }
  }
  return {minimum, maximum};
}

// As in French, 0 and 1 take the singular: "0 argument", "2 arguments".
std::string pluriel(size_t n, const char* mot) {
  return std::to_string(n) + " " + mot + (n > 1 ? "s" : "");
}

// What is wrong with one argument for the kind the driver reads it as,
// from the reference; none when it reads fine.
std::optional<std::string> defaut_argument(const argument_reference& a, const expression& v) {
  // Lists are checked element by element and the first bad one is reported; other kinds are
  // compared by head. Unlike in a list of reals, an integer alone where a Real is wanted is a
  // fault, answered with "5." in place of "5".
  const std::string_view sorte_voulue = a.sorte;
  if (sorte_voulue == "List") {
    if (!v.est_appel("List")) return "attend " + article("List") + ", pas " + article(sorte_de(v));
    const std::string_view elements = a.elements;
    for (const expression& x : v.arguments()) {
      const bool entier = x.type == sorte::entier;
      // The driver reads the integers of a list of reals as reals.
      const bool bon = elements == "Integer" ? entier
                       : elements == "Real"  ? entier || x.type == sorte::reel
                                             : true;
      if (!bon) {
        std::string m = "attend une liste d" +
                        std::string(elements == "Integer" ? "'entiers" : "e reels") + ", " +
                        citer(x, 60) + " est " + article(sorte_de(x));
        // The correction rewrites the whole list, so it exists only if each element can be
        // converted: {1., 2.} for integers becomes {1, 2}, but {1.5, 2} gets none. It is shown
        // only when the list as typed fits in 60 bytes, to keep the message readable.
        if (auto f = ecrire_comme(v, "List", elements)) {
          std::string texte = ecrire(v);
          if (texte.size() <= 60) m += " : ecrire " + *f + " au lieu de " + texte;
        } else if (elements == "Real" && x.type == sorte::fonction && calculer(x, {}).nombres) {
          // Table[5 Sin[2 Pi k/100], ...]: exact values, as the host keeps them.
          m += " : valeurs exactes ; N[...] autour de la liste, ou un reel dedans (5. Sin[...], "
               "2. Pi), en fait des Real";
        }
        return m;
      }
      if (entier && elements == "Integer") {
        // An integer that has no machine value is refused along with those beyond 32 bits; the
        // test for none must come first, before *n is read.
        auto n = x.valeur_entiere();
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
          return ecrire(x) + " depasse les entiers de 32 bits du pilote";
      }
    }
    return std::nullopt;
  }
  if (sorte_voulue == "Integer" && v.type == sorte::entier) {
    auto n = v.valeur_entiere();
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
      return ecrire(v) + " depasse les entiers de 32 bits du pilote";
    return std::nullopt;
  }
  if (v.nom_tete() != sorte_voulue) {
    std::string m = "attend " + article(sorte_voulue) + ", pas " + article(sorte_de(v));
    if (auto f = ecrire_comme(v, sorte_voulue)) m += " : ecrire " + *f + " au lieu de " + ecrire(v);
    return m;
  }
  return std::nullopt;
}

// The pointer leads into `definitions` and holds only as long as that vector is unchanged; null
// when no function has the number.
const definition* par_numero(const std::vector<definition>& definitions, const expression& numero) {
  for (const definition& d : definitions)
    if (d.numero == numero) return &d;
  return nullptr;
}

}  // namespace

// The console's own functions with the way to write each. The table is built at the first call and
// shared after that. A name added here is at once proposed by noms_proches, explained by
// pourquoi_non_evalue and recognised by indice_parentheses.
const std::vector<forme_console>& formes_console() {
  static const std::vector<forme_console> formes = {
      {"Definitions", "Definitions[]"},
      {"Pause", "Pause[s], s secondes de 0 a 3600 (Ctrl-C l'interrompt)"},
      {"Uninstall", "Uninstall[]"},
      {"LinkClose", "LinkClose[]"},
      {"EvaluatePacket", "EvaluatePacket[expr]"},
      {"ResumePacket", "ResumePacket[expr]"},
      {"CallPacket", "CallPacket[n, {arguments}]"},
      {"FermerFenetre", "FermerFenetre[]"},
      {"Install", "Install[]"},
      {"Exporter",
       "Exporter[\"fichier.csv\"] ou Exporter[\"fichier.csv\", x], x une valeur gardee, "
       "\"fr\" en dernier pour un tableur en francais"},
      {"Tracer", "Tracer[\"fichier.svg\"] (ou .png, .pdf avec gnuplot)"},
      {"Suivre", "Suivre[]"},
      {"Verifier",
       "Verifier[\"SysamSP5\"] ou Verifier[\"SysamPCI\"] (ouvre la centrale, la verifie et la "
       "ferme : les configurations sont oubliees)"},
  };
  return formes;
}

// Compares without regard to ASCII case and returns at most `combien` names, in their own
// spelling, nearest first.
std::vector<std::string> noms_proches(std::string_view nom, const std::vector<std::string>& noms,
                                      size_t combien) {
  const std::string cherche = minuscules(nom);
  std::vector<std::pair<size_t, std::string>> trouves;
  for (const std::string& n : noms) {
    const std::string m = minuscules(n);
    size_t d = distance(cherche, m);
    // A name typed in part ("Ouvrir" for iCanOuvrir) counts as close too.
    if (cherche.size() >= 4 && m.find(cherche) != std::string::npos) d = std::min<size_t>(d, 1);
    // The tolerance grows with what was typed: 2 changes up to 11 bytes, then a quarter of the
    // length, so 5 for the 21 of iCanConfigEchantillon. A lower floor would miss two swapped
    // letters in a short name.
    if (d <= std::max<size_t>(2, cherche.size() / 4)) trouves.emplace_back(d, n);
  }
  // Stable, so that names at the same distance keep the order of `noms`.
  std::stable_sort(trouves.begin(), trouves.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> r;
  for (const auto& t : trouves)
    if (r.size() < combien) r.push_back(t.second);
  return r;
}

// The text of `e` rewritten as the kind `tete`, for a message to propose; none when no faithful
// rewriting exists. It does not answer for a value already of that kind, except a list, so callers
// compare the heads first.
std::optional<std::string> ecrire_comme(const expression& e, std::string_view tete,
                                        std::string_view elements) {
  if (tete == "Real" && e.type == sorte::entier) return e.texte + ".";
  // Only a whole real is proposed as an integer: 3. gives 3, while 2.5 gives none, since rounding
  // would change the user's value. Below 9e15 a double still holds each integer exactly, and the
  // digits fit easily in the buffer.
  if (tete == "Integer" && e.type == sorte::reel && std::isfinite(e.reel) &&
      e.reel == std::floor(e.reel) && std::fabs(e.reel) < 9e15) {
    char t[32];
    std::snprintf(t, sizeof t, "%.0f", e.reel);
    return std::string(t);
  }
  if (tete == "String" && e.type == sorte::symbole) return ecrire_chaine(e.texte);
  if (tete == "List") {
    if (!e.est_appel("List")) {
      // A call is not wrapped in braces: its value might itself be a list.
      if (e.type == sorte::fonction) return std::nullopt;
      auto x = elements.empty() ? std::optional<std::string>(ecrire(e)) : ecrire_comme(e, elements);
      // ecrire_comme has no answer for a value already of the right kind, hence this second try: 5
      // becomes {5} for integers and {5.} for reals.
      if (!x && e.nom_tete() == elements) x = ecrire(e);
      return x ? std::optional<std::string>("{" + *x + "}") : std::nullopt;
    }
    std::string s = "{";
    bool premier = true;
    for (const expression& x : e.arguments()) {
      std::optional<std::string> t;
      if (elements.empty() || x.nom_tete() == elements)
        t = ecrire(x);
      else
        t = ecrire_comme(x, elements);
      // One element without a rewriting drops the whole list, as a half-corrected one would still
      // be refused.
      if (!t) return std::nullopt;
      s += (premier ? "" : ", ") + *t;
      premier = false;
    }
    return s + "}";
  }
  return std::nullopt;
}

// Goes from the most certain reason to the vaguest: a name typed alone, then a call to an
// installed function (wrong count, then wrong kinds), then a quitting or help word, a console form
// and at last near names. `gardes` holds the names that have a kept value, proposed when an
// argument is an unknown symbol.
std::optional<std::string> pourquoi_non_evalue(const std::vector<definition>& definitions,
                                               const expression& e,
                                               const std::vector<std::string>& gardes) {
  if (e.type == sorte::symbole) {
    if (parmi(mots_quitter, e.texte)) return e.texte + " : pas une commande ; " + pour_quitter();
    if (parmi(mots_aide, e.texte)) return e.texte + " : pas une commande ; " + pour_aide;
    for (const definition& d : definitions)
      if (d.nom == e.texte)
        return e.texte + " est une fonction : l'appeler avec ses arguments, " + forme_de(d);
    return std::nullopt;
  }
  if (e.type != sorte::fonction || e.tete().type != sorte::symbole) return std::nullopt;
  const std::string nom = e.tete().texte;
  if (nom == "List") return std::nullopt;  // a plain value
  const auto args = e.arguments();

  // One name may be installed with several patterns; the pointers stay valid because `definitions`
  // is not changed here.
  std::vector<const definition*> siennes;
  for (const definition& d : definitions)
    if (d.nom == nom) siennes.push_back(&d);
  if (!siennes.empty()) {
    const std::string debut = citer(e) + " non evalue : ";
    // The first pattern that accepts this number of arguments is the one explained. Kinds play no
    // part in the choice, so with two patterns of the same length the message speaks of the first.
    const definition* bon_compte = nullptr;
    for (const definition* d : siennes) {
      auto [minimum, maximum] = bornes(*d);
      if (args.size() >= minimum && (maximum < 0 || args.size() <= static_cast<size_t>(maximum))) {
        bon_compte = d;
        break;
      }
    }
    if (!bon_compte) {
      const definition& d = *siennes.front();
      auto [minimum, maximum] = bornes(d);
      std::string attendu =
          maximum < 0 ? "au moins " + std::to_string(minimum) : std::to_string(minimum);
      std::string l =
          debut + pluriel(args.size(), "argument") + " au lieu de " + attendu + " : " + forme_de(d);
      // One argument too many where two integers stand for a Real: a
      // decimal comma (100,5 for 100.5).
      if (maximum >= 0 && args.size() == minimum + 1)
        for (size_t j = 0; j + 1 < args.size() && j < d.motifs.size(); ++j)
          if (d.motifs[j].tete == "Real" && args[j].type == sorte::entier &&
              args[j + 1].type == sorte::entier && args[j + 1].texte[0] != '-') {
            // For a pattern of one Integer and one Real, f[1, 100, 5] has three arguments for two,
            // and 100 stands where the Real goes: the message proposes 100.5. A second number with
            // a minus sign can't be the digits after a comma and is passed over.
            l += " ; " + args[j].texte + "," + args[j + 1].texte +
                 " : une virgule decimale ? le nombre s'ecrit avec un point, " + args[j].texte +
                 "." + args[j + 1].texte;
            break;
          }
      return l;
    }
    // From here the count is right, so the fault lies in the pattern or in the kinds.
    const definition& d = *bon_compte;
    if (!d.erreur.empty())
      return debut + "motif que la console ne sait pas lire (" + d.erreur + ")";
    // Every argument of the wrong kind, not the first only.
    std::string l;
    for (size_t i = 0; i < d.motifs.size() && i < args.size(); ++i) {
      const motif_argument& m = d.motifs[i];
      if (m.quoi != motif_argument::un) break;  // positions beyond a sequence are not fixed
      if (m.tete.empty() || args[i].nom_tete() == m.tete) continue;
      // `debut` opens the message at the first fault only; the following ones are joined with " ;
      // ". An empty l therefore also means that no fault was found.
      l += (l.empty() ? debut : std::string(" ; ")) + nom_argument(nom, i, m.variable) +
           " attend " + article(m.tete) + ", pas " + article(sorte_de(args[i]));
      if (args[i].type == sorte::symbole && m.tete != "String") {
        // A name the console keeps nothing under (a kept one is replaced):
        // no value, not a list or a number to write otherwise (a String
        // is most likely a text without its quotes, said below).
        l +=
            " : " + args[i].texte + " n'a pas de valeur (" + args[i].texte + " = ... en garde une)";
        // (Of a name of one or two letters every short kept name is near.)
        auto proches = args[i].texte.size() < 3 ? std::vector<std::string>{}
                                                : noms_proches(args[i].texte, gardes);
        for (size_t k = 0; k < proches.size(); ++k)
          l += (k                    ? ", "
                : proches.size() > 1 ? ", noms gardes proches : "
                                     : ", nom garde proche : ") +
               proches[k];
      } else if (auto f = ecrire_comme(args[i], m.tete)) {
        // Long values get the fault without the correction, which would repeat them twice.
        const std::string texte = ecrire(args[i]);
        if (texte.size() <= 60) l += " : ecrire " + *f + " au lieu de " + texte;
      } else if (m.tete == "Real" && args[i].type == sorte::fonction &&
                 calculer(args[i], {}).nombres) {
        // 2 Pi, 1/2: exact, as the host keeps them.
        l += " : valeur exacte ; N[...] ou un reel (2. Pi, 0.5) en fait un Real";
      }
    }
    if (!l.empty()) return l;
    // Reached when the loop stopped at a literal or a sequence, or saw no wrong head: the
    // pattern's form is all that can be said.
    return debut + "ses arguments ne correspondent pas au motif de " + forme_de(d);
  }
  if (parmi(mots_quitter, nom))
    return nom + " : fonction inconnue, non evaluee ; " + pour_quitter();
  if (parmi(mots_aide, nom)) return nom + " : fonction inconnue, non evaluee ; " + pour_aide;
  for (const forme_console& f : formes_console())
    if (nom == f.nom) return citer(e) + " non evalue : la forme est " + f.forme;
  // No installed function has this name, and it is none of the console's own.
  std::string l = citer(nom, 60) + " : fonction inconnue, non evaluee";
  // A name far longer than any known one is near none (and its distance to
  // each would cost its length times theirs).
  auto proches =
      nom.size() > 64 ? std::vector<std::string>() : noms_proches(nom, noms_connus(definitions));
  if (proches.empty()) return l + " ; " + pour_aide;
  l += proches.size() > 1 ? " ; noms proches : " : " ; nom proche : ";
  for (size_t i = 0; i < proches.size(); ++i) l += (i ? ", " : "") + proches[i];
  return l;
}

// Works on the raw text of the line by plain searches, without parsing it. Lines over 2000 bytes
// get no hint.
std::optional<std::string> indice_syntaxe(std::string_view ligne) {
  if (ligne.size() > 2000) return std::nullopt;
  // Tracer[f.svg], Exporter[mesure.csv]: the name without its quotes.
  for (const char* f : {"Tracer[", "Exporter["}) {
    const size_t p = ligne.find(f);
    if (p == std::string_view::npos) continue;
    const size_t debut = p + std::string_view(f).size();
    // The name runs to the first comma or bracket, or to the end of an unclosed line, so that
    // options after it stay outside the added quotes: Exporter[m.csv, x] becomes Exporter["m.csv",
    // x].
    size_t fin = ligne.find_first_of(",]", debut);
    if (fin == std::string_view::npos) fin = ligne.size();
    // The dot marks a file name: Exporter[x] gets no hint here. A quote anywhere in the piece
    // means the name is already quoted, perhaps after a space.
    const std::string_view nom = ligne.substr(debut, fin - debut);
    if (!nom.empty() && nom.front() != '"' && nom.find('.') != std::string_view::npos &&
        nom.find('"') == std::string_view::npos)
      return "le nom du fichier va entre guillemets : " +
             citer(std::string(ligne.substr(0, debut)) + "\"" + std::string(nom) + "\"" +
                       std::string(ligne.substr(fin)),
                   100);
  }
  // Tried only after the file names, which have a more precise hint. Each single quote is
  // replaced, an apostrophe inside a text included.
  if (ligne.find('\'') != std::string_view::npos) {
    std::string l(ligne);
    for (char& c : l)
      if (c == '\'') c = '"';
    return "les textes vont entre guillemets doubles (\"), pas simples : " + citer(l, 100);
  }
  return std::nullopt;
}

// Pause(2) is read as a product, Times[Pause, 2]. When the first factor is a known function name,
// the other factors become its arguments and the message shows Pause[2]. A product such as x(2),
// with x unknown, is left alone.
std::optional<std::string> indice_parentheses(const std::vector<definition>& definitions,
                                              const expression& tape) {
  if (!tape.est_appel("Times") || tape.arguments().size() < 2) return std::nullopt;
  const expression& tete = tape.arguments()[0];
  if (tete.type != sorte::symbole) return std::nullopt;
  bool connu = false;
  for (const definition& d : definitions) connu = connu || d.nom == tete.texte;
  for (const forme_console& f : formes_console()) connu = connu || tete.texte == f.nom;
  if (!connu) return std::nullopt;
  std::vector<expression> arguments(tape.arguments().begin() + 1, tape.arguments().end());
  return "des parentheses ? les arguments vont entre crochets : " +
         citer(expression::appel(tete.texte, std::move(arguments)), 100);
}

std::string accueil() { return std::string(pour_aide) + " ; " + pour_quitter(); }

// Says how many points per channel the SP5 will keep when that differs from the number asked for,
// and why. None on another unit, before the inputs and the sampling are both configured, or when
// no channel is acquired.
std::optional<std::string> points_gardes(const configuration& c) {
  if (!c.sp5() || !c.entrees || !c.echantillonnage) return std::nullopt;
  const size_t n = c.voies_acquises().size();
  if (n == 0) return std::nullopt;
  const int64_t gardes = points_sp5(n, c.temps_us, c.nbpoints);
  if (gardes == c.nbpoints) return std::nullopt;
  std::string l =
      std::to_string(c.nbpoints) + " points demandes, " + std::to_string(gardes) + " gardes : ";
  // f is the number of points in one transfer. The request is first rounded down to whole
  // transfers, and only if that still exceeds the memory limit is memory given as the reason: with
  // f = 64, 1000 points round to 960, so a limit of 900 blames the memory and a limit of 2000 the
  // rounding.
  const int64_t f = trames_par_transfert_sp5(n, c.temps_us);
  const int64_t limite = points_max_sp5(n);
  char periode[32];
  // Ten digits: six (%g) said 1e+06 us for 999999.9 us.
  std::snprintf(periode, sizeof periode, "%.10g", c.periode_us());
  const std::string voies = pluriel(n, "voie");
  if (c.nbpoints < 0)
    l += "un nombre negatif ne garde rien";
  else if (c.nbpoints / f * f > limite)
    l += "la memoire de la SP5 (" + std::to_string(memoire_sp5) + " mesures) tient au plus " +
         std::to_string(limite) + " points par voie pour " + voies + ", en multiple de " +
         std::to_string(f) + " (transferts entiers a " + periode + " us)";
  else
    l += "la SP5 garde un multiple de " + std::to_string(f) + " points pour " + voies + " a " +
         periode + " us (transferts entiers)";
  if (gardes == 0) l += " ; l'acquisition ne gardera aucun point";
  return l;
}

// Warnings about a trigger setting that is accepted but would not act as asked. It must have its
// seven arguments, read here by position; one that is not an integer where an integer is read
// leaves out the checks that need it.
std::vector<std::string> avis_trigger(const configuration& c, const expression& appel) {
  std::vector<std::string> avis;
  const auto a = appel.arguments();
  if (!appel.est_appel("iCanConfigTrigger") || a.size() != 7) return avis;
  const auto externe = a[0].valeur_entiere(), voie = a[1].valeur_entiere(),
             montant = a[3].valeur_entiere(), pretrigger = a[4].valeur_entiere(),
             hysteresis = a[6].valeur_entiere();
  // Channel -1 ends the checks here, the register ranges below included.
  if (!voie || *voie == -1) return avis;
  // Stays 0 when the trigger's channel is not among those acquired, and the threshold check is
  // then skipped for want of a range to compare with.
  double pleine_echelle = 0;
  for (const voie_acquise& v : c.voies_acquises())
    if (v.numero == *voie) pleine_echelle = v.pleine_echelle;
  if (externe && *externe == 0 && a[2].type == sorte::reel && std::isfinite(a[2].reel) &&
      pleine_echelle > 0) {
    const double seuil = a[2].reel, s = pleine_echelle;
    // A threshold exactly at the end of the range counts as out: with s = 10, both 10 and 12 are
    // `haut`, -10 is `bas`.
    const bool haut = seuil >= s, bas = seuil <= -s;
    if (haut || bas) {
      // Only the lowest bit of the edge argument decides: 3 is rising, 2 is falling.
      const bool monte = montant && (*montant & 1);
      // The SP5 keeps the code at the end of its scale: the edge that goes
      // towards that end is seen when the input saturates, the other never
      // (it would have to come from beyond). The card compares volts read
      // within the range.
      const bool saturation =
          c.sp5() ? (haut && monte) || (bas && !monte) : std::fabs(seuil) == s && haut == monte;
      // With a range of 10 V, a rising edge at 12 V is seen at saturation on the SP5 and not at
      // all on the card; at exactly 10 V both see it at saturation. A falling edge at 10 V is
      // reached on neither.
      std::string l = "Attention : seuil " + nombre_court(seuil) + " V " +
                      (std::fabs(seuil) == s ? "au bout" : "hors") + " du calibre -" +
                      nombre_court(s) + " a " + nombre_court(s) + " V de la voie " +
                      std::to_string(*voie) + " : ";
      l += saturation ? "le front " + std::string(monte ? "montant" : "descendant") +
                            " n'y est vu que quand l'entree sature (seulement a saturation)"
                      : "il ne sera jamais atteint en front " +
                            std::string(monte ? "montant" : "descendant") +
                            ", l'acquisition attendrait sans fin";
      avis.push_back(l + " ; un seuil entre -" + nombre_court(s) + " et " + nombre_court(s) +
                     " V le place dans le calibre");
    }
  }
  // The threshold warning holds for both units, the two below for the SP5 alone. The conversion to
  // unsigned before the mask gives negative values their low bits: a pretrigger of -1 is kept as
  // 262143, and 262144 as 0.
  if (!c.sp5()) return avis;
  // The registers hold 18 and 8 bits: the unit keeps the low bits.
  if (pretrigger && (*pretrigger < 0 || *pretrigger > 262143))
    avis.push_back(
        "Attention : pretrigger " + std::to_string(*pretrigger) +
        " hors de 0 a 262143 : la SP5 n'en garde que les 18 bits de poids faible, soit " +
        std::to_string(static_cast<uint64_t>(*pretrigger) & 0x3FFFF) + " trames");
  // In the same way 256 is kept as 0 and 300 as 44.
  if (hysteresis && (*hysteresis < 0 || *hysteresis > 255))
    avis.push_back("Attention : hysteresis " + std::to_string(*hysteresis) +
                   " hors de 0 a 255 : la SP5 n'en garde que les 8 bits de poids faible, soit " +
                   std::to_string(static_cast<uint64_t>(*hysteresis) & 0xFF));
  return avis;
}

namespace {

// The number a remedy needs, from what the console followed.
std::string complement_remede(std::string_view texte, const configuration& c,
                              const expression* appel) {
  // The driver's texts are compared whole, so a change of wording there silently loses the added
  // number. An empty result leaves the remedy as it is.
  const size_t n = c.voies_acquises().size();
  if (texte == "Erreur : periode d'echantillonnage trop faible" && c.sp5() && c.entrees) {
    // Both inputs of a pair k, k+4 acquired single-ended share a converter.
    for (int k = 0; k < 4; ++k) {
      auto dans = [](const std::vector<int64_t>& l, int64_t v) {
        return std::find(l.begin(), l.end(), v) != l.end();
      };
      // Channels 1 and 5 both acquired give 2 us, unless 1 is in the differential list. The first
      // such pair is enough, the minimum being the same for each.
      if (dans(c.voies, k) && dans(c.voies, k + 4) && !dans(c.differentielles, k))
        return " Ici : au moins 2 us, les voies " + std::to_string(k) + " et " +
               std::to_string(k + 4) + " etant acquises toutes deux.";
    }
    return " Ici : au moins 0.1 us.";
  }
  if (texte == "Erreur : nombre de points incorrect" && c.echantillonnage) {
    std::string l = " Ici : la liste de la sortie 1 doit avoir " + std::to_string(c.nbpoints) +
                    " valeurs, autant que de points dans iCanConfigEchantillon";
    // The list as sent: its length beside the count asked for.
    if (appel && !appel->arguments().empty()) {
      // The list may be held as a packed array, whose length is read directly, or as an ordinary
      // List; for anything else the count is left out.
      const expression& liste = appel->arguments()[0];
      if (liste.tableau)
        l += " ; elle en a " + std::to_string(liste.tableau->longueur());
      else if (liste.est_appel("List"))
        l += " ; elle en a " + std::to_string(liste.arguments().size());
    }
    return l + ".";
  }
  if (texte == "Erreur : memoire insuffisante, trop de points en entree et/ou en sortie" &&
      c.sp5() && c.echantillonnage && n > 0) {
    // Counted with the points really kept after rounding, not those asked for: 2 channels of 1000
    // kept points take 2000 measures. What remains is held at 0 when the inputs alone exceed the
    // memory.
    const int64_t points = points_sp5(n, c.temps_us, c.nbpoints);
    const int64_t mesures = points * static_cast<int64_t>(n);
    return " Ici : " + pluriel(n, "voie") + " x " + std::to_string(points) +
           " points = " + std::to_string(mesures) + " mesures en entree ; il en reste " +
           std::to_string(std::max<int64_t>(memoire_sp5 - mesures, 0)) + " pour les sorties.";
  }
  return {};
}

}  // namespace

std::optional<std::string> ligne_remede(const std::string& reponse, const configuration& c,
                                        const expression* appel) {
  // The reply is still in its written form, with its opening quote; this cheap test spares parsing
  // each ordinary result. Parsing then removes the quotes, so that the remedy is looked up by the
  // bare text.
  if (reponse.rfind("\"Erreur", 0) != 0) return std::nullopt;
  auto e = lire_expression(reponse);
  if (!e || e->type != sorte::chaine) return std::nullopt;
  const remede* r = trouver_remede(e->texte);
  if (!r) return std::nullopt;
  // The wording meant for the console is preferred where the remedy has one; the general one
  // serves otherwise.
  return std::string("que faire : ") +
         (r->que_faire_console ? r->que_faire_console : r->que_faire) +
         complement_remede(e->texte, c, appel);
}

namespace {

// The driver's statuses and texts for a fault (link/fin_processus.h): in a
// unit's library, or anywhere else.
struct faute_pilote {
  int statut;
  const char* sens;
  const char* texte;  // the driver's, its name left as one character
};
// Each text must keep the shape trouver_remede recognises, or remede_fin_sur_faute finds nothing
// for that status.
constexpr faute_pilote FAUTES_PILOTE[] = {
    {4, "sur une faute dans la bibliotheque de l'unite",
     "Erreur : faute dans la bibliotheque de l'unite, le pilote s'arrete : ?"},
    {5, "sur une faute", "Erreur : faute dans le pilote, il s'arrete : ?"},
};

const faute_pilote* faute_de(int statut) {
  for (const faute_pilote& f : FAUTES_PILOTE)
    if (f.statut == statut) return &f;
  return nullptr;
}

}  // namespace

// The piece of sentence for an end with status 4 or 5; none for another status, which the caller
// must word itself.
std::optional<std::string> fin_sur_faute(int statut) {
  const faute_pilote* f = faute_de(statut);
  if (!f) return std::nullopt;
  return std::string(f->sens);
}

std::optional<std::string> remede_fin_sur_faute(int statut) {
  const faute_pilote* f = faute_de(statut);
  const remede* r = f ? trouver_remede(f->texte) : nullptr;
  if (!r) return std::nullopt;
  return std::string("que faire : ") + (r->que_faire_console ? r->que_faire_console : r->que_faire);
}

// Explains a $Failed by checking the call against the reference. Only the first faulty argument is
// named, where pourquoi_non_evalue lists them all. None when the reference lacks the function or
// finds no fault: the cause is then elsewhere.
std::optional<std::string> pourquoi_echec(const std::vector<definition>& definitions,
                                          const expression& appel) {
  if (appel.type != sorte::fonction) return std::nullopt;
  std::string nom = appel.nom_tete();
  std::vector<expression> args(appel.arguments().begin(), appel.arguments().end());
  // Taken before a CallPacket is opened up, so that the message quotes the call as it was sent.
  const std::string debut = citer(appel) + " -> $Failed : ";
  // CallPacket[3, {1, 2}] is checked as a call of function number 3 with the arguments 1 and 2:
  // nom and args are replaced by those of the inner call, then the common path goes on.
  if (nom == "CallPacket") {
    if (args.size() != 2) return std::nullopt;
    const definition* d = par_numero(definitions, args[0]);
    if (!d) return debut + "le pilote n'a pas de fonction numero " + ecrire(args[0]);
    if (!args[1].est_appel("List"))
      return debut + "les arguments d'un CallPacket forment une liste {...}";
    nom = d->nom;
    // Copied apart first: these arguments belong to args[1], which the assignment to args
    // destroys.
    std::vector<expression> dedans(args[1].arguments().begin(), args[1].arguments().end());
    args = std::move(dedans);
    // The count is checked only for a pattern with a fixed number of arguments.
    auto [minimum, maximum] = bornes(*d);
    if (maximum >= 0 && minimum == static_cast<size_t>(maximum) && args.size() != minimum)
      return debut + "la fonction " + ecrire(d->numero) + " (" + nom + ") attend " +
             pluriel(minimum, "argument") + ", pas " + std::to_string(args.size());
  }
  const fonction_reference* f = trouver_reference(nom);
  if (!f) return std::nullopt;
  for (size_t i = 0; i < args.size() && i < f->arguments.size(); ++i)
    if (auto pourquoi = defaut_argument(f->arguments[i], args[i]))
      return debut + "argument " + std::to_string(i + 1) + " (" + f->arguments[i].nom + ") " +
             *pourquoi;
  return std::nullopt;
}

}  // namespace console
