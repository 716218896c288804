// A child process stuck in a simulated entry point told never to return:
// what the unit journalled, and whether the child is still inside the call.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace essai {

struct appel_sans_retour {
  std::string journal;  // what the unit wrote before the call that never returns
  bool rendu = false;   // the child came back from the call after all
};

// Waits (at most 2 s) for the journal line of the stuck call, gives the call
// 0.2 s more to come back, then ends the child whatever it did.
inline appel_sans_retour attendre_sans_retour(pid_t enfant, const std::string& journal) {
  appel_sans_retour r;
  for (int i = 0; i < 400 && r.journal.find("Sans_retour") == std::string::npos; ++i) {
    usleep(5000);
    std::ifstream f(journal);
    r.journal.assign(std::istreambuf_iterator<char>(f), {});
  }
  usleep(200000);
  int etat = 0;
  r.rendu = waitpid(enfant, &etat, WNOHANG) != 0;
  kill(enfant, SIGKILL);
  waitpid(enfant, &etat, 0);
  return r;
}

}  // namespace essai
