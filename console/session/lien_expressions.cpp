/*
 * Carries expression trees over the MathLink link in both directions. On the way out,
 * transmissible judges a whole tree without touching the link, then envoyer_expression writes it
 * recursively, choosing a packed list where the array's shape allows it. On the way in,
 * recevoir_expression has parcourir read the tokens and drive constructeur, which rebuilds the
 * tree on a stack. Ending and flushing the packet stay with the caller, so an expression can be
 * written inside a larger one.
 */
#include "lien_expressions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace console {

// Run before the first write: a refusal found halfway through sending would leave a packet begun
// and not finished. Stops at the first part refused, whose reason goes to `erreur` unless that is
// null.
bool transmissible(const expression& e, std::string* erreur) {
  auto refus = [&](std::string quoi) {
    if (erreur) *erreur = std::move(quoi);
    return false;
  };
  switch (e.type) {
    case sorte::entier:
      return e.valeur_entiere().has_value() || refus("entier trop grand pour le lien : " + e.texte);
    case sorte::chaine:
      return e.texte.find('\0') == std::string::npos || refus("chaine avec un caractere nul");
    case sorte::reel:
    case sorte::symbole:
      return true;
    case sorte::fonction:
      break;
  }
  if (e.tableau) return true;  // machine numbers only
  if (e.tete().type != sorte::symbole)
    return refus("tete composee non transmissible : " + citer(e.tete()));
  for (const expression& a : e.arguments())
    if (!transmissible(a, erreur)) return false;
  return true;
}

// Writes one expression and no end of packet. A false return may come after some tokens have gone
// out, so the caller must not carry on as if nothing had been sent.
bool envoyer_expression(MLINK lien, const expression& e, std::string* erreur) {
  auto echec = [&](std::string quoi) {
    // The first reason wins: a nested call may already have said what failed, and the CallPacket
    // branch would otherwise cover it with the general message. The caller's string must therefore
    // start empty.
    if (erreur && erreur->empty()) *erreur = std::move(quoi);
    return false;
  };
  switch (e.type) {
    case sorte::entier: {
      auto v = e.valeur_entiere();
      if (!v) return echec("entier trop grand pour le lien : " + e.texte);
      return MLPutInteger64(lien, *v) != 0 || echec("ecriture impossible sur le lien");
    }
    case sorte::reel:
      return MLPutReal(lien, e.reel) != 0 || echec("ecriture impossible sur le lien");
    case sorte::chaine:
      // MLPutString takes a C string, so a nul inside would cut the text short without an error.
      if (e.texte.find('\0') != std::string::npos) return echec("chaine avec un caractere nul");
      return MLPutString(lien, e.texte.c_str()) != 0 || echec("ecriture impossible sur le lien");
    case sorte::symbole:
      return MLPutSymbol(lien, e.texte.c_str()) != 0 || echec("ecriture impossible sur le lien");
    case sorte::fonction:
      break;
  }
  if (e.est_appel("CallPacket") && e.arguments().size() == 2 && e.arguments()[1].tableau) {
    // The driver reads a call's arguments one by one off its argument list:
    // that list goes as a List of them, whatever was packed (a List among
    // the arguments may still go in one piece).
    const auto args = e.arguments()[1].arguments();
    // CallPacket[3, {1, 2}] goes out as head CallPacket with 2 arguments, 3, head List with 2
    // arguments, 1, 2.
    if (MLPutFunction(lien, "CallPacket", 2) == 0 ||
        !envoyer_expression(lien, e.arguments()[0], erreur) ||
        MLPutFunction(lien, "List", static_cast<int>(args.size())) == 0)
      return echec("ecriture impossible sur le lien");
    for (const expression& a : args)
      if (!envoyer_expression(lien, a, erreur)) return false;
    return true;
  }
  if (e.tableau && e.tableau->g == tableau_nombres::que_reels &&
      e.tableau->dimensions.size() == 1) {
    // A list of reals in one piece, as the host sends a packed list (what
    // the driver reads with MLGetRealList); a matrix goes row by row.
    const tableau_nombres& t = *e.tableau;
    return MLPutRealList(lien, t.reels.data(), static_cast<long>(t.reels.size())) != 0 ||
           echec("ecriture impossible sur le lien");
  }
  if (e.tableau && e.tableau->g == tableau_nombres::que_entiers &&
      e.tableau->dimensions.size() == 1) {
    // Integers in one piece too when they fit the link's packed integers
    // (channel lists); beyond 32 bits one by one, as 64-bit integers.
    const std::vector<int64_t>& v = e.tableau->entiers;
    // One large value decides for the whole list: {1, 2147483647} goes packed, {1, 2147483648}
    // falls through to the element-by-element path below.
    const bool courts = std::all_of(v.begin(), v.end(), [](int64_t x) {
      return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
    });
    if (courts) {
      std::vector<int> n(v.begin(), v.end());
      return MLPutIntegerList(lien, n.data(), static_cast<long>(n.size())) != 0 ||
             echec("ecriture impossible sur le lien");
    }
  }
  if (e.tete().type != sorte::symbole)
    return echec("tete composee non transmissible : " + citer(e));
  auto args = e.arguments();
  // The head announces its argument count, so exactly that many expressions must follow. Matrices
  // arrive here too, and their rows come back through the packed branches by recursion.
  if (MLPutFunction(lien, e.tete().texte.c_str(), static_cast<int>(args.size())) == 0)
    return echec("ecriture impossible sur le lien");
  for (const expression& a : args)
    if (!envoyer_expression(lien, a, erreur)) return false;
  return true;
}

namespace {

// A packed array, level by level, as nested lists of reals.
template <class V>
void tableau(V& v, const double*& p, const long* dimensions, char** tetes, long nb, long niveau) {
  const char* tete = tetes != nullptr && tetes[niveau] != nullptr ? tetes[niveau] : "List";
  v.debut(tete, dimensions[niveau]);
  // `p` is a reference shared by all levels, so each real read moves it on for the whole walk.
  // With dimensions {2, 3}, the outer level opens two inner lists, which take reals 0 to 2, then 3
  // to 5.
  for (long i = 0; i < dimensions[niveau]; ++i) {
    if (niveau + 1 == nb)
      v.reel(*p++);
    else
      tableau(v, p, dimensions, tetes, nb, niveau + 1);
  }
  v.fin();
}

// Walks the next expression on the link and hands each piece to a visitor
// (the tree built by constructeur).
template <class V>
bool parcourir(MLINK lien, V& v, int profondeur) {
  // Bounds the recursion, since the nesting is decided by what the link delivers.
  if (profondeur > profondeur_max) return false;
  switch (MLGetNext(lien)) {
    case MLTKINT: {
      int64_t n = 0;
      if (!MLGetInteger64(lien, &n)) return false;
      v.entier(n);
      return true;
    }
    case MLTKREAL: {
      double x = 0;
      if (!MLGetReal(lien, &x)) return false;
      v.reel(x);
      return true;
    }
    case MLTKSTR: {
      const char* s = nullptr;
      if (!MLGetString(lien, &s)) return false;
      v.chaine(s);
      MLDisownString(lien, s);
      return true;
    }
    case MLTKSYM: {
      const char* s = nullptr;
      if (!MLGetSymbol(lien, &s)) return false;
      v.symbole(s);
      MLDisownSymbol(lien, s);
      return true;
    }
    case MLTKFUNC: {
      long n = 0;
      const char* tete = nullptr;
      // The head is read as a symbol, so an expression whose head is itself a call ends the
      // reading with false.
      if (!MLGetArgCount(lien, &n) || n < 0 || !MLGetSymbol(lien, &tete)) return false;
      v.debut(tete, n);
      MLDisownSymbol(lien, tete);
      for (long i = 0; i < n; ++i)
        if (!parcourir(lien, v, profondeur + 1)) return false;
      v.fin();
      return true;
    }
    case MLTKPACKEDINT: {
      int* liste = nullptr;
      long n = 0;
      if (!MLGetIntegerList(lien, &liste, &n)) return false;
      v.entiers(liste, n);
      MLDisownIntegerList(lien, liste, n);
      return true;
    }
    case MLTKPACKEDREAL: {
      double* donnees = nullptr;
      long* dimensions = nullptr;
      char** tetes = nullptr;
      long nb_dimensions = 0;
      if (!MLGetRealArray(lien, &donnees, &dimensions, &tetes, &nb_dimensions)) return false;
      const double* p = donnees;
      // The array counts as nested lists: the innermost sits at profondeur + nb_dimensions - 1,
      // which must not pass profondeur_max.
      bool ok = nb_dimensions >= 1 && profondeur + nb_dimensions <= profondeur_max + 1;
      bool listes = true, vide = false;
      // The packed form receives no heads, so a head other than List must go through tableau or be
      // lost. An empty dimension goes there too: {3, 0} becomes three empty lists.
      for (long k = 0; ok && k < nb_dimensions; ++k) {
        listes = listes && (tetes == nullptr || tetes[k] == nullptr ||
                            std::string_view(tetes[k]) == "List");
        vide = vide || dimensions[k] <= 0;
      }
      if (ok && listes && !vide)
        v.reels(donnees, dimensions, nb_dimensions);
      else if (ok)
        tableau(v, p, dimensions, tetes, nb_dimensions, 0);
      // Reached whether or not the shape was accepted, which is why `ok` is carried along instead
      // of returning early.
      MLDisownRealArray(lien, donnees, dimensions, tetes, nb_dimensions);
      return ok;
    }
    default:
      return false;
  }
}

// For f[1, g[2]]: debut opens f, 1 joins it, debut opens g, 2 joins g, fin closes g[2] into f, and
// the last fin finds the stack empty and sets `resultat`.
struct constructeur {
  struct cadre {
    std::string tete;
    std::vector<expression> args;
  };
  std::vector<cadre> pile;
  std::optional<expression> resultat;

  void poser(expression e) {
    if (pile.empty())
      resultat = std::move(e);
    else
      pile.back().args.push_back(std::move(e));
  }
  void entier(int64_t n) { poser(expression::entier(n)); }
  void reel(double x) { poser(expression::nombre_reel(x)); }
  // A packed token becomes a packed array in one copy.
  void entiers(const int* liste, long n) {
    if (n <= 0) {
      poser(expression::liste({}));
      return;
    }
    auto t = std::make_shared<tableau_nombres>();
    t->g = tableau_nombres::que_entiers;
    t->dimensions = {static_cast<size_t>(n)};
    t->entiers.assign(liste, liste + n);
    poser(expression::emballe(std::move(t)));
  }
  void reels(const double* donnees, const long* dimensions, long nb) {
    auto t = std::make_shared<tableau_nombres>();
    size_t total = 1;
    // Dimensions must all be positive here, as parcourir ensures: their product is the number of
    // reals copied.
    for (long k = 0; k < nb; ++k) {
      t->dimensions.push_back(static_cast<size_t>(dimensions[k]));
      total *= static_cast<size_t>(dimensions[k]);
    }
    t->reels.assign(donnees, donnees + total);
    poser(expression::emballe(std::move(t)));
  }
  void chaine(const char* s) { poser(expression::chaine(s)); }
  void symbole(const char* s) { poser(expression::symbole(s)); }
  void debut(const char* tete, long n) {
    pile.push_back({tete, {}});
    // The count comes from the link: reserve only what a real expression needs.
    pile.back().args.reserve(static_cast<size_t>(std::min(n, 4096L)));
  }
  void fin() {
    // The frame leaves the stack before poser runs, otherwise the finished call would be added to
    // its own arguments.
    cadre c = std::move(pile.back());
    pile.pop_back();
    poser(expression::appel(std::move(c.tete), std::move(c.args)));
  }
};

}  // namespace

// Reads a single expression. A failure partway gives nullopt and drops the partial tree, but the
// tokens already read are gone from the link.
std::optional<expression> recevoir_expression(MLINK lien) {
  constructeur c;
  if (!parcourir(lien, c, 0) || !c.resultat) return std::nullopt;
  return std::move(c.resultat);
}

// Gives the head name matching a packet code, or an empty string for a type not listed.
std::string nom_paquet(int type) {
  switch (type) {
    case RETURNPKT:
      return "ReturnPacket";
    case CALLPKT:
      return "CallPacket";
    case EVALUATEPKT:
      return "EvaluatePacket";
    case SUSPENDPKT:
      return "SuspendPacket";
    case RESUMEPKT:
      return "ResumePacket";
    default:
      return {};
  }
}

}  // namespace console
