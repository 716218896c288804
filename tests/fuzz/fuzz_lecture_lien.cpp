// libFuzzer: the link's reading side fed bytes by a peer. Each input goes
// down a real loopback socket to a fresh program-side link, which reads it
// the way the driver and a host do, until the link fails (the peer closes
// after the bytes, so every read ends). First byte: bit 0 sends our
// greeting before the rest (so that the fuzzer reaches the frames), bits 1-2
// choose how the packets are read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "mathlink.h"

namespace {

int ecoute = -1;
sockaddr_in adresse{};
MLENV env = nullptr;

bool preparer() {
  env = MLInitialize(nullptr);
  ecoute = socket(AF_INET, SOCK_STREAM, 0);
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t t = sizeof adresse;
  return env && ecoute >= 0 &&
         bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 &&
         listen(ecoute, 4) == 0 &&
         getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &t) == 0;
}

// Any expression, token by token, bounded in depth and count.
void lire_tout(MLINK l, int profondeur, long* budget) {
  if (profondeur > 64 || --*budget < 0) return;
  const char* s;
  switch (MLGetNext(l)) {
    case MLTKINT: {
      std::int64_t v;
      MLGetInteger64(l, &v);
      return;
    }
    case MLTKREAL: {
      double v;
      MLGetReal(l, &v);
      return;
    }
    case MLTKSTR: {
      const unsigned char* b;
      int n;
      if (MLGetByteString(l, &b, &n, 0)) MLReleaseByteString(l, b, n);
      return;
    }
    case MLTKSYM:
      if (MLGetSymbol(l, &s)) MLDisownSymbol(l, s);
      return;
    case MLTKFUNC: {
      long n;
      if (!MLGetArgCount(l, &n)) return;
      lire_tout(l, profondeur + 1, budget);
      for (long k = 0; k < n && !MLError(l) && *budget > 0; ++k)
        lire_tout(l, profondeur + 1, budget);
      return;
    }
    case MLTKPACKEDINT: {
      int* v;
      long n;
      if (MLGetIntegerList(l, &v, &n)) MLDisownIntegerList(l, v, n);
      return;
    }
    case MLTKPACKEDREAL: {
      double* d;
      long* dims;
      char** tetes;
      long prof;
      if (MLGetRealArray(l, &d, &dims, &tetes, &prof)) MLDisownRealArray(l, d, dims, tetes, prof);
      return;
    }
    default:
      return;
  }
}

// A call as the driver's dispatcher and readers take it.
void lire_appel(MLINK l) {
  int n;
  long k;
  if (!MLGetInteger(l, &n) || !MLCheckFunction(l, "List", &k)) return;
  const char* s;
  int* ei;
  double* er;
  long m;
  double r;
  switch (static_cast<unsigned>(n) % 5) {
    case 0: {
      const unsigned char* b;
      int t;
      if (MLGetByteString(l, &b, &t, 0)) MLReleaseByteString(l, b, t);
      break;
    }
    case 1:
      if (MLGetIntegerList(l, &ei, &m)) MLDisownIntegerList(l, ei, m);
      if (MLGetRealList(l, &er, &m)) MLDisownRealList(l, er, m);
      break;
    case 2:
      MLGetReal(l, &r);
      MLGetInteger(l, &n);
      break;
    case 3:
      if (MLGetString(l, &s)) MLDisownString(l, s);
      break;
    default:
      break;
  }
  MLNewPacket(l);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static bool pret = preparer();
  if (!pret || taille == 0) return 0;
  const std::uint8_t choix = donnees[0];
  std::string nom = std::to_string(ntohs(adresse.sin_port)) + "@127.0.0.1";
  char a0[] = "-linkmode", a1[] = "connect", a2[] = "-linkname", a4[] = "-linkprotocol",
       a5[] = "TCPIP";
  char* argv[] = {a0, a1, a2, nom.data(), a4, a5};
  int e;
  MLINK l = MLOpenArgcArgv(env, 6, argv, &e);
  if (!l) return 0;
  int pair = accept(ecoute, nullptr, nullptr);
  if (pair < 0) {
    MLClose(l);
    return 0;
  }
  if (choix & 1) {
    const std::uint8_t bonjour[] = {'H', 8, 0, 0, 0, 'A', 'C', 'Q', 'L', 1, 0, 0, 0};
    send(pair, bonjour, sizeof bonjour, MSG_NOSIGNAL);
  }
  // The inputs stay small (libFuzzer's max_len): the socket takes them whole.
  send(pair, donnees + 1, taille - 1, MSG_NOSIGNAL);
  close(pair);

  long budget = 100000;
  for (int paquets = 0; paquets < 1000 && budget > 0; ++paquets) {
    const int type = MLNextPacket(l);
    if (type == ILLEGALPKT) break;
    switch ((choix >> 1) & 3) {
      case 0:
        if (type == CALLPKT)
          lire_appel(l);
        else
          lire_tout(l, 0, &budget);
        break;
      case 1:
        lire_tout(l, 0, &budget);
        break;
      case 2:
        MLTransferExpression(l, l);
        break;
      default:
        MLReady(l);
        break;
    }
    if (MLError(l) != MLEOK && !MLClearError(l)) break;
  }
  MLClose(l);
  return 0;
}
