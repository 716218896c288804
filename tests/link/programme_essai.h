// The program run in a thread of the test, through executer_programme (all
// of WinMain but the end of the process), against a host
// side that listens on loopback in the test's own thread. Every wait is
// bounded; a program that does not end is told to (fin_demandee) and its
// link is closed, so a failing test never hangs.
#ifndef TESTS_LINK_PROGRAMME_ESSAI_H
#define TESTS_LINK_PROGRAMME_ESSAI_H

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mathlink.h"

namespace essai {

// The next expression on the link, in full form (Head[a, b], strings quoted,
// reals with 17 digits); nothing when it cannot be read.
std::optional<std::string> lire_expression(MLINK lien);

class programme {
 public:
  programme();
  ~programme();

  // Starts executer_programme with the link arguments to our port; then waits for the
  // program's connection.
  bool demarrer();
  // Reads the installation: every expression up to and including End.
  std::vector<std::string> lire_installation();

  // Writes a packet with `ecrire` and ends it.
  bool envoyer(const std::function<bool(MLINK)>& ecrire);
  // CallPacket[n, List[...]] whose arguments `arguments` writes.
  bool appeler(int n, int nb_arguments, const std::function<bool(MLINK)>& arguments = nullptr);
  // The next packet: its type and its expression (for a bare reply, the
  // expression itself; for a named packet, what follows its head).
  std::pair<int, std::string> reponse();

  // The program's exit status, or -1 when it did not end in time.
  int statut(double delai_s = 10);

  // Closes the host's side without a message.
  void fermer();

  MLINK hote() const { return hote_; }

 private:
  MLENV env_ = nullptr;
  MLINK hote_ = nullptr;
  std::thread fil_;
  std::future<int> resultat_;
  int statut_ = -1;
};

}  // namespace essai

#endif
