// A child process stuck in a simulated entry point told never to return:
// what the unit journalled, and whether the child is still inside the call.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Runs `appel(journal)` in a child process, `journal` a fresh file of its own
// made from `prefixe` for the unit to journal into, and waits for the child
// as above; the journal is removed once read. The child ends at once should
// the call come back.
template <class Appel>
appel_sans_retour sans_retour_dans_un_enfant(const std::string& prefixe, Appel appel) {
  std::string journal = "/tmp/" + prefixe + "_XXXXXX";
  const int fd = mkstemp(journal.data());
  if (fd < 0) {
    ADD_FAILURE() << "no journal " << journal << ": " << std::strerror(errno);
    return {};
  }
  close(fd);
  appel_sans_retour r;
  const pid_t enfant = fork();
  if (enfant == 0) {
    appel(journal);
    _exit(0);
  }
  if (enfant < 0)
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  else
    r = attendre_sans_retour(enfant, journal);
  std::remove(journal.c_str());
  return r;
}

}  // namespace essai
