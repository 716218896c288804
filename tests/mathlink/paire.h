// Two ends of one real loopback link in the same test process: `hote` (the
// host's side, listening) and `prog` (the program's side, connected with the
// arguments the driver gets). Every wait is bounded by a yield function that
// gives up after a few seconds, so a broken test fails instead of hanging.
#ifndef TESTS_MATHLINK_PAIRE_H
#define TESTS_MATHLINK_PAIRE_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <string>
#include <vector>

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

// An argv built from strings, for MLOpenArgcArgv.
struct arguments {
  std::vector<std::string> textes;
  std::vector<char*> v;
  explicit arguments(std::vector<std::string> t) : textes(std::move(t)) {
    for (auto& a : textes) v.push_back(a.data());
    v.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(textes.size()); }
  char** argv() { return v.data(); }
};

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

// The next expression of the link, written out in full form: integers in
// decimal, reals with 17 digits, strings in quotes, f[a, b], packed lists and
// arrays as {..}. "ERREUR" when the link fails.
inline std::string lire_expression(MLINK l, int profondeur = 0) {
  if (profondeur > 200) return "ERREUR";
  char tampon[64];
  switch (MLGetNext(l)) {
    case MLTKINT: {
      int64_t v;
      if (!MLGetInteger64(l, &v)) return "ERREUR";
      return std::to_string(v);
    }
    case MLTKREAL: {
      double v;
      if (!MLGetReal(l, &v)) return "ERREUR";
      std::snprintf(tampon, sizeof tampon, "%.17g", v);
      return tampon;
    }
    case MLTKSTR: {
      const char* s;
      if (!MLGetString(l, &s)) return "ERREUR";
      std::string r = "\"" + std::string(s) + "\"";
      MLDisownString(l, s);
      return r;
    }
    case MLTKSYM: {
      const char* s;
      if (!MLGetSymbol(l, &s)) return "ERREUR";
      std::string r = s;
      MLDisownSymbol(l, s);
      return r;
    }
    case MLTKFUNC: {
      long n;
      if (!MLGetArgCount(l, &n)) return "ERREUR";
      std::string r = lire_expression(l, profondeur + 1) + "[";
      for (long k = 0; k < n; ++k) {
        if (MLError(l)) return "ERREUR";
        r += (k ? ", " : "") + lire_expression(l, profondeur + 1);
      }
      return r + "]";
    }
    case MLTKPACKEDINT: {
      int* v;
      long n;
      if (!MLGetIntegerList(l, &v, &n)) return "ERREUR";
      std::string r = "{";
      for (long k = 0; k < n; ++k) r += (k ? ", " : "") + std::to_string(v[k]);
      MLDisownIntegerList(l, v, n);
      return r + "}";
    }
    case MLTKPACKEDREAL: {
      double* d;
      long* dims;
      char** tetes;
      long prof;
      if (!MLGetRealArray(l, &d, &dims, &tetes, &prof)) return "ERREUR";
      long i = 0;
      auto niveau = [&](auto&& soi, long k) -> std::string {
        std::string t = std::string(tetes[k]) == "List" ? "{" : std::string(tetes[k]) + "[";
        for (long e = 0; e < dims[k]; ++e) {
          if (e) t += ", ";
          if (k + 1 < prof) {
            t += soi(soi, k + 1);
          } else {
            std::snprintf(tampon, sizeof tampon, "%.17g", d[i++]);
            t += tampon;
          }
        }
        return t + (std::string(tetes[k]) == "List" ? "}" : "]");
      };
      std::string r = niveau(niveau, 0);
      MLDisownRealArray(l, d, dims, tetes, prof);
      return r;
    }
    default:
      return "ERREUR";
  }
}

}  // namespace essai

#endif
