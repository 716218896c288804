// How a reader takes a call's arguments off the link: one line per argument,
// each string or list held by an object that gives it back to the link
// library when the reader returns. Objects are destroyed in the reverse
// order of their construction, so whatever path the reader takes, what it
// obtained is released in the reverse order of reading.
//
// `L` names the link calls (lien_ml below for the product); tests pass a
// recording stand-in to see the order of the calls.
#ifndef CORE_LECTURE_H
#define CORE_LECTURE_H

#include <cstring>

#include "commandes.h"
#include "mathlink.h"

struct lien_ml {
  static int get_integer(MLINK l, int* v) { return MLGetInteger(l, v); }
  static int get_real(MLINK l, double* v) { return MLGetReal(l, v); }
  // A C string: the link library must not let a NUL inside a name cut it
  // short (ours writes it out as an escape), so its length is the name's.
  static int get_string(MLINK l, const char** v, int* n) {
    if (MLGetString(l, v) == 0) return 0;
    *n = static_cast<int>(std::strlen(*v));
    return 1;
  }
  static int get_list(MLINK l, int** v, long* n) { return MLGetIntegerList(l, v, n); }
  static int get_list(MLINK l, double** v, long* n) { return MLGetRealList(l, v, n); }
  static void disown_string(MLINK l, const char* v) { MLDisownString(l, v); }
  static void disown_list(MLINK l, int* v, long n) { MLDisownIntegerList(l, v, n); }
  static void disown_list(MLINK l, double* v, long n) { MLDisownRealList(l, v, n); }
  static int new_packet(MLINK l) { return MLNewPacket(l); }
};

template <class L>
bool lire_entier(MLINK lien, int& valeur) {
  return L::get_integer(lien, &valeur) != 0;
}

template <class L>
bool lire_reel(MLINK lien, double& valeur) {
  return L::get_real(lien, &valeur) != 0;
}

template <class L>
class chaine_lue {
 public:
  explicit chaine_lue(MLINK lien) : lien_(lien) {
    if (L::get_string(lien, &texte_, &longueur_) == 0) texte_ = nullptr;
  }
  ~chaine_lue() {
    if (texte_ != nullptr) L::disown_string(lien_, texte_);
  }
  chaine_lue(const chaine_lue&) = delete;
  chaine_lue& operator=(const chaine_lue&) = delete;

  explicit operator bool() const { return texte_ != nullptr; }
  const char* texte() const { return texte_; }
  std::size_t longueur() const { return longueur_ < 0 ? 0 : static_cast<std::size_t>(longueur_); }

 private:
  MLINK lien_;
  const char* texte_ = nullptr;
  int longueur_ = 0;
};

// A list of int or double. It is usable only when its count fits the int
// the operations take and stays within MAX_ELEMENTS_LISTE; otherwise the
// reader fails as for an unreadable list (but the list is still released).
template <class L, class T>
class liste_lue {
 public:
  explicit liste_lue(MLINK lien) : lien_(lien) {
    obtenue_ = L::get_list(lien, &elements_, &nombre_) != 0;
    valide_ = obtenue_ && nombre_ >= 0 && nombre_ <= MAX_ELEMENTS_LISTE &&
              (elements_ != nullptr || nombre_ == 0);
  }
  ~liste_lue() {
    if (obtenue_) L::disown_list(lien_, elements_, nombre_);
  }
  liste_lue(const liste_lue&) = delete;
  liste_lue& operator=(const liste_lue&) = delete;

  explicit operator bool() const { return valide_; }
  const T* elements() const { return elements_; }
  int nombre() const { return static_cast<int>(nombre_); }

 private:
  MLINK lien_;
  T* elements_ = nullptr;
  long nombre_ = 0;
  bool obtenue_ = false;
  bool valide_ = false;
};

template <class L>
using liste_entiers = liste_lue<L, int>;
template <class L>
using liste_reels = liste_lue<L, double>;

// The readers, one per host function. Each returns 1 when its command ran
// (the command wrote the reply), 0 when a read failed (nothing written).
namespace lecteurs {

template <class L, int (*commande)()>
int sans_argument(MLINK lien) {
  if (L::new_packet(lien) == 0) return 0;
  commande();
  return 1;
}

template <class L>
int ouvrir(MLINK lien) {
  chaine_lue<L> nom(lien);
  if (!nom || L::new_packet(lien) == 0) return 0;
  can_ouvrir(nom.texte(), nom.longueur());
  return 1;
}

template <class L>
int config_entrees(MLINK lien) {
  liste_entiers<L> voies(lien);
  if (!voies) return 0;
  liste_reels<L> max_tensions(lien);
  if (!max_tensions) return 0;
  liste_entiers<L> differentielles(lien);
  if (!differentielles || L::new_packet(lien) == 0) return 0;
  can_config_entrees(voies.elements(), voies.nombre(), max_tensions.elements(),
                     max_tensions.nombre(), differentielles.elements(), differentielles.nombre());
  return 1;
}

template <class L>
int config_trigger(MLINK lien) {
  int externe, voie, montant, pretrigger, pretrigger_souple, hysteresis;
  double seuil;
  if (!lire_entier<L>(lien, externe) || !lire_entier<L>(lien, voie) || !lire_reel<L>(lien, seuil) ||
      !lire_entier<L>(lien, montant) || !lire_entier<L>(lien, pretrigger) ||
      !lire_entier<L>(lien, pretrigger_souple) || !lire_entier<L>(lien, hysteresis) ||
      L::new_packet(lien) == 0) {
    return 0;
  }
  can_config_trigger(externe, voie, seuil, montant, pretrigger, pretrigger_souple, hysteresis);
  return 1;
}

template <class L>
int config_echantillon(MLINK lien) {
  double temps;
  int nbpoints;
  if (!lire_reel<L>(lien, temps) || !lire_entier<L>(lien, nbpoints) || L::new_packet(lien) == 0) {
    return 0;
  }
  can_config_echantillon(temps, nbpoints);
  return 1;
}

template <class L, int (*commande)(const double*, int, const double*, int)>
int deux_listes_reelles(MLINK lien) {
  liste_reels<L> s1(lien);
  if (!s1) return 0;
  liste_reels<L> s2(lien);
  if (!s2 || L::new_packet(lien) == 0) return 0;
  commande(s1.elements(), s1.nombre(), s2.elements(), s2.nombre());
  return 1;
}

template <class L>
int paquet(MLINK lien) {
  int p;
  if (!lire_entier<L>(lien, p) || L::new_packet(lien) == 0) return 0;
  can_paquet(p);
  return 1;
}

template <class L>
int config_sortie(MLINK lien) {
  int nsortie, repetition;
  double te;
  if (!lire_entier<L>(lien, nsortie) || !lire_reel<L>(lien, te)) return 0;
  liste_reels<L> valeurs(lien);
  if (!valeurs || !lire_entier<L>(lien, repetition) || L::new_packet(lien) == 0) return 0;
  can_config_sortie(nsortie, te, valeurs.elements(), valeurs.nombre(), repetition);
  return 1;
}

template <class L, int (*commande)(int, int)>
int deux_entiers(MLINK lien) {
  int s1, s2;
  if (!lire_entier<L>(lien, s1) || !lire_entier<L>(lien, s2) || L::new_packet(lien) == 0) {
    return 0;
  }
  commande(s1, s2);
  return 1;
}

template <class L>
int activer_lecture(MLINK lien) {
  liste_entiers<L> voies(lien);
  int latch;
  if (!voies || !lire_entier<L>(lien, latch) || L::new_packet(lien) == 0) return 0;
  can_activer_lecture(voies.elements(), voies.nombre(), latch);
  return 1;
}

template <class L>
int ecrire(MLINK lien) {
  int s1, s2;
  double tension1, tension2;
  if (!lire_entier<L>(lien, s1) || !lire_reel<L>(lien, tension1) || !lire_entier<L>(lien, s2) ||
      !lire_reel<L>(lien, tension2) || L::new_packet(lien) == 0) {
    return 0;
  }
  can_ecrire(s1, tension1, s2, tension2);
  return 1;
}

}  // namespace lecteurs

#endif
