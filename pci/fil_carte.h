// Every call into SYSAMPCI.dll made on one thread of its own, the card's,
// while the calling thread (the link's) keeps looking at its window and its
// link.
//
// AcquerirTable returns only when the whole acquisition is in, seconds or
// minutes later. Made on the link's thread, that thread would take no
// message meanwhile: Windows would call the icon window "not responding",
// and its closing would not be seen until the end. So the card's calls run
// on the card's thread, started at the first call and kept for the life of
// the process: the library is still called by one thread at a time, and
// always by the same one, as it would be from the link's thread alone (a
// library that keeps per-thread state, and the recorder's traces, see no
// difference). The caller waits, and for a call that lasts asks
// resultat_attendu every REGARD_PENDANT_APPEL, which on the link's thread
// dispatches the window's messages and reads what has arrived on the link:
// a closed window or a terminate message sets the end, and the watchdog
// ends the program if the call still does not return. The wait itself goes
// on until the call returns, since the card writes into the caller's table
// until then. Without a thread to be had, the call is made in place.
#ifndef PCI_FIL_CARTE_H
#define PCI_FIL_CARTE_H

#include <chrono>
#include <type_traits>

#include "point_entree.h"

namespace sysampci {

// Windows calls a window "not responding" after 5 s without a look, and a
// closed window must be seen well within the watchdog's 2 s.
inline constexpr std::chrono::milliseconds REGARD_PENDANT_APPEL{50};

// Runs travail(donnees) on the card's thread and returns once it has.
void sur_le_fil_de_la_carte(void (*travail)(void*), void* donnees);

// An entry point of the card's library, called on the card's thread.
template <class Signature>
class appel_carte;

template <class R, class... A>
class appel_carte<R(A...)> {
 public:
  constexpr appel_carte() = default;
  explicit appel_carte(void (*adresse)()) : point_(adresse) {}

  explicit operator bool() const { return static_cast<bool>(point_); }

  R operator()(A... a) const {
    if constexpr (std::is_void_v<R>) {
      auto appel = [&] { point_(a...); };
      sur_le_fil_de_la_carte(&lancer<decltype(appel)>, &appel);
    } else {
      R resultat{};
      auto appel = [&] { resultat = point_(a...); };
      sur_le_fil_de_la_carte(&lancer<decltype(appel)>, &appel);
      return resultat;
    }
  }

 private:
  template <class L>
  static void lancer(void* appel) {
    (*static_cast<L*>(appel))();
  }

  unite::point_entree<R(A...)> point_;
};

}  // namespace sysampci

#endif
