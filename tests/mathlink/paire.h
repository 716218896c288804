// Two ends of one real loopback link in the same test process: `hote` (the
// host's side, listening) and `prog` (the program's side, connected with the
// arguments the driver gets). Every wait is bounded by a yield function that
// gives up after a few seconds, so a broken test fails instead of hanging.
#ifndef TESTS_MATHLINK_PAIRE_H
#define TESTS_MATHLINK_PAIRE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "hote.h"
#include "mathlink.h"

namespace essai {

// Deadline shared by the yield functions of the test's links.
inline std::atomic<long long> limite_ns{0};

inline long long maintenant_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void borner(double secondes) {
  limite_ns = maintenant_ns() + static_cast<long long>(secondes * 1e9);
}

inline int attente_bornee(MLINK, MLYieldParameters) { return maintenant_ns() > limite_ns ? 1 : 0; }

struct paire {
  MLENV env = nullptr;
  MLINK hote = nullptr;
  MLINK prog = nullptr;

  paire() {
    borner(10);
    env = MLInitialize(nullptr);
    int e = 0;
    hote = hote::ecouter(env, &e);
    if (!hote) return;
    std::string nom = std::to_string(hote::port(hote)) + "@127.0.0.1";
    char a0[] = "acquisition", a1[] = "-linkmode", a2[] = "connect", a3[] = "-linkname",
         a5[] = "-linkprotocol", a6[] = "TCPIP";
    char* argv[] = {a0, a1, a2, a3, nom.data(), a5, a6};
    prog = MLOpenArgcArgv(env, 7, argv, &e);
    if (!prog) return;
    MLSetYieldFunction(hote, attente_bornee);
    MLSetYieldFunction(prog, attente_bornee);
    MLConnect(hote);
  }
  ~paire() {
    MLClose(prog);
    MLClose(hote);
    MLDeinitialize(env);
  }
  bool bonne() const { return hote && prog && !MLError(hote) && !MLError(prog); }
};

}  // namespace essai

#endif
