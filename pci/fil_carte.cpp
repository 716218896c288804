// The card's thread (see fil_carte.h).
#include "fil_carte.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "can_etat.h"

namespace sysampci {

namespace {

struct fil_carte {
  std::mutex verrou;
  std::condition_variable demande;  // a call is there for the card's thread
  std::condition_variable rendu;    // the call has returned
  void (*travail)(void*) = nullptr;
  void* donnees = nullptr;
  std::uint64_t demandes = 0;  // calls handed over
  std::uint64_t rendus = 0;    // calls returned
  bool demarre = false;
  bool impossible = false;  // no thread could be had: calls are made in place

  void boucle() {
    std::unique_lock<std::mutex> garde(verrou);
    for (;;) {
      demande.wait(garde, [this] { return rendus != demandes; });
      void (*t)(void*) = travail;
      void* d = donnees;
      garde.unlock();
      t(d);
      garde.lock();
      rendus = demandes;
      rendu.notify_all();
    }
  }
};

// Made once and never destroyed: the thread waits on it for the life of the
// process, which ends without tearing it down (or with a call stuck inside
// the library).
fil_carte& fil() {
  static fil_carte* f = new fil_carte;
  return *f;
}

}  // namespace

void sur_le_fil_de_la_carte(void (*travail)(void*), void* donnees) {
  fil_carte& f = fil();
  std::unique_lock<std::mutex> garde(f.verrou);
  if (!f.demarre && !f.impossible) {
    try {
      std::thread([&f] { f.boucle(); }).detach();
      f.demarre = true;
    } catch (const std::system_error&) {
      f.impossible = true;
    }
  }
  if (f.impossible) {
    garde.unlock();
    travail(donnees);
    return;
  }
  f.travail = travail;
  f.donnees = donnees;
  const std::uint64_t numero = ++f.demandes;
  f.demande.notify_one();
  const auto rendu = [&] { return f.rendus >= numero; };
  while (!f.rendu.wait_for(garde, REGARD_PENDANT_APPEL, rendu)) {
    garde.unlock();
    static_cast<void>(resultat_attendu());
    garde.lock();
  }
}

}  // namespace sysampci
