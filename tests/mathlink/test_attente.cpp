// Waiting: messages that arrive while the program blocks or between calls,
// a yield function that stops a wait, the peer going away.
#if !defined(_WIN32)
#include <poll.h>
#endif

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "paire.h"

using essai::lire_expression;
using essai::paire;

namespace {

// What the program's handler and yield function saw.
std::atomic<int> dernier_message{0};
std::atomic<int> nb_messages{0};
std::atomic<bool> fin_demandee{false};
std::atomic<int> nb_attentes{0};

void gestionnaire(MLINK, int message, int) {
  dernier_message = message;
  ++nb_messages;
  if (message == MLTerminateMessage) fin_demandee = true;
}

// Like the driver's: gives up once termination was asked.
int attente_driver(MLINK l, MLYieldParameters p) {
  ++nb_attentes;
  return fin_demandee || essai::attente_bornee(l, p) ? 1 : 0;
}

struct paire_driver : paire {
  paire_driver() {
    dernier_message = 0;
    nb_messages = 0;
    fin_demandee = false;
    nb_attentes = 0;
    MLSetMessageHandler(prog, gestionnaire);
    MLSetYieldFunction(prog, attente_driver);
  }
};

struct cas_message {
  int code;
  bool met_fin;
};

// The program waits for a packet; the host sends a message: it reaches the
// handler during the wait. Terminate ends the wait (MLEABORT); interrupt
// and abort do not, and the call that follows is read as usual.
TEST(Messages, PendantUneAttente) {
  const cas_message cas[] = {
      {MLTerminateMessage, true}, {MLInterruptMessage, false}, {MLAbortMessage, false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.code);
    paire_driver p;
    ASSERT_TRUE(p.bonne());
    std::atomic<int> type{-1};
    std::thread programme([&] { type = MLNextPacket(p.prog); });
    while (nb_attentes < 2) std::this_thread::yield();  // it is blocked now
    ASSERT_TRUE(MLPutMessage(p.hote, c.code));
    if (!c.met_fin) {
      while (nb_messages == 0) std::this_thread::yield();
      ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 0));
      ASSERT_TRUE(MLEndPacket(p.hote));
    }
    programme.join();
    EXPECT_EQ(dernier_message, c.code);
    EXPECT_EQ(nb_messages, 1);
    if (c.met_fin) {
      EXPECT_EQ(type, ILLEGALPKT);
      EXPECT_EQ(MLError(p.prog), MLEABORT);
    } else {
      EXPECT_EQ(type, CALLPKT);
      EXPECT_EQ(MLError(p.prog), MLEOK);
    }
  }
}

// A message sent while the program is busy reaches the handler at its next
// MLError or MLReady, before the packet that came first is read.
TEST(Messages, EntreDeuxAppels) {
  for (int par_error : {1, 0}) {
    paire_driver p;
    ASSERT_TRUE(p.bonne());
    ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 0));
    ASSERT_TRUE(MLEndPacket(p.hote));
    ASSERT_TRUE(MLPutMessage(p.hote, MLTerminateMessage));
    // The bytes are on their way over loopback; the calls below read what
    // has arrived without blocking, so ask until the handler ran.
    for (int k = 0; k < 2000 && nb_messages == 0; ++k) {
      if (par_error)
        EXPECT_EQ(MLError(p.prog), MLEOK);
      else
        EXPECT_TRUE(MLReady(p.prog));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dernier_message, MLTerminateMessage);
    EXPECT_TRUE(fin_demandee);
    // The packet sent before the message is still there to read.
    fin_demandee = false;
    EXPECT_EQ(MLNextPacket(p.prog), CALLPKT);
  }
}

// A yield function that says stop: the wait fails with MLEABORT after the
// function was called more than once; the link is usable again once
// cleared.
TEST(Attente, LaFonctionDAttenteArrete) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  static std::atomic<int> appels{0};
  appels = 0;
  MLSetYieldFunction(p.prog, [](MLINK, MLYieldParameters) { return ++appels >= 4 ? 1 : 0; });
  EXPECT_EQ(MLNextPacket(p.prog), ILLEGALPKT);
  EXPECT_EQ(MLError(p.prog), MLEABORT);
  EXPECT_GE(appels, 4);
  ASSERT_TRUE(MLClearError(p.prog));
  MLSetYieldFunction(p.prog, essai::attente_bornee);
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 1));
  ASSERT_TRUE(MLPutInteger(p.hote, 5));
  ASSERT_TRUE(MLEndPacket(p.hote));
  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n;
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  EXPECT_EQ(n, 5);
}

// The yield function is called over and over while a read waits: a half
// frame that never completes is waited for, never a hang.
TEST(Attente, TrameInacheveeAttendueSansBloquer) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 1));
  ASSERT_TRUE(MLFlush(p.hote));  // the packet head, its argument never comes
  std::thread programme([&] {
    EXPECT_EQ(MLNextPacket(p.prog), CALLPKT);
    int n;
    EXPECT_FALSE(MLGetInteger(p.prog, &n));
  });
  while (nb_attentes < 3) std::this_thread::yield();
  fin_demandee = true;
  programme.join();
  EXPECT_EQ(MLError(p.prog), MLEABORT);
}

// The host goes away in the middle of a packet: the read fails with MLEDEAD
// at once, and the link stays dead. Writing to it then fails too, without a
// signal killing the process.
TEST(Fermeture, PairPartiAuMilieuDUnPaquet) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 2));
  ASSERT_TRUE(MLPutInteger(p.hote, 3));
  ASSERT_TRUE(MLPutFunction(p.hote, "List", 7));
  ASSERT_TRUE(MLPutInteger(p.hote, 0));
  ASSERT_TRUE(MLFlush(p.hote));
  MLClose(p.hote);
  p.hote = nullptr;
  ASSERT_EQ(MLNextPacket(p.prog), CALLPKT);
  int n;
  long k;
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  ASSERT_TRUE(MLCheckFunction(p.prog, "List", &k));
  ASSERT_TRUE(MLGetInteger(p.prog, &n));
  EXPECT_FALSE(MLGetInteger(p.prog, &n));
  EXPECT_EQ(MLError(p.prog), MLEDEAD);
  EXPECT_FALSE(MLClearError(p.prog));
  EXPECT_EQ(MLError(p.prog), MLEDEAD);
  EXPECT_FALSE(MLNewPacket(p.prog));
  EXPECT_EQ(MLNextPacket(p.prog), ILLEGALPKT);
  EXPECT_FALSE(MLPutInteger(p.prog, 1));
  EXPECT_FALSE(MLEndPacket(p.prog));
  EXPECT_EQ(nb_messages, 0);
}

// Writing to a peer that has gone: the first writes may still be taken by
// the system, then they fail with MLEDEAD; the process lives on.
TEST(Fermeture, EcrireVersUnPairParti) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLConnect(p.prog));
  MLClose(p.hote);
  p.hote = nullptr;
  std::vector<double> v(100000, 1.0);
  bool echoue = false;
  for (int k = 0; k < 50 && !echoue; ++k)
    echoue = !(MLPutRealList(p.prog, v.data(), static_cast<long>(v.size())) && MLEndPacket(p.prog));
  EXPECT_TRUE(echoue);
  EXPECT_EQ(MLError(p.prog), MLEDEAD);
}

// The peer closes between packets: MLError reports the link dead, so the
// answer loop ends at once instead of waiting.
TEST(Fermeture, EntreDeuxPaquets) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLPutFunction(p.hote, "CallPacket", 0));
  ASSERT_TRUE(MLEndPacket(p.hote));
  MLClose(p.hote);
  p.hote = nullptr;
  EXPECT_EQ(MLNextPacket(p.prog), CALLPKT);  // what came before the close is read
  ASSERT_TRUE(MLNewPacket(p.prog));
  int e = MLEOK;
  for (int k = 0; k < 2000 && e == MLEOK; ++k) {
    e = MLError(p.prog);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(e, MLEDEAD);
  EXPECT_EQ(MLNextPacket(p.prog), ILLEGALPKT);
}

#if !defined(_WIN32)
bool lisible(std::intptr_t descripteur, int delai_ms) {
  pollfd p{static_cast<int>(descripteur), POLLIN, 0};
  return poll(&p, 1, delai_ms) > 0;
}

// The descriptor a wait watches: readable when a message arrives and quiet
// again once MLError has taken it; readable at the host's end, and -1 once
// that end is seen, so that a wait watching it never wakes for nothing.
TEST(Attente, LeDescripteurAttenduSeTaitUneFoisLuEtDisparaitALaFin) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_EQ(MLError(p.prog), MLEOK);
  const std::intptr_t d = MLWaitDescriptor(p.prog);
  ASSERT_GE(d, 0);
  EXPECT_FALSE(lisible(d, 0));
  ASSERT_TRUE(MLPutMessage(p.hote, MLInterruptMessage));
  ASSERT_TRUE(MLFlush(p.hote));
  EXPECT_TRUE(lisible(d, 5000));
  EXPECT_EQ(MLError(p.prog), MLEOK);
  EXPECT_EQ(dernier_message.load(), MLInterruptMessage);
  EXPECT_FALSE(lisible(d, 0)) << "taken by MLError";
  EXPECT_EQ(MLWaitDescriptor(p.prog), d);
  MLClose(p.hote);
  p.hote = nullptr;
  EXPECT_TRUE(lisible(d, 5000));
  EXPECT_EQ(MLError(p.prog), MLEDEAD);
  EXPECT_EQ(MLWaitDescriptor(p.prog), -1);
}
#endif

// A big array goes out from the caller's memory: when the host does not
// read and the yield function gives up halfway, the write fails with
// MLEABORT, yet nothing is lost or cut: once cleared, a flush sends the
// rest, and the host reads the whole array and what follows it. The
// caller's array may be gone by then.
TEST(Attente, TableauInterrompuPuisEnvoye) {
  paire_driver p;
  ASSERT_TRUE(p.bonne());
  ASSERT_TRUE(MLConnect(p.prog));
  static std::atomic<int> appels{0};
  appels = 0;
  MLSetYieldFunction(p.prog, [](MLINK, MLYieldParameters) { return ++appels >= 3 ? 1 : 0; });
  const long n = 4000000;  // 32 MB: more than the sockets hold
  {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (long k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = static_cast<double>(k);
    EXPECT_FALSE(MLPutRealList(p.prog, v.data(), n));
    EXPECT_EQ(MLError(p.prog), MLEABORT);
    std::fill(v.begin(), v.end(), -1.0);  // the link must not read it any more
  }
  ASSERT_TRUE(MLClearError(p.prog));
  MLSetYieldFunction(p.prog, essai::attente_bornee);
  std::thread hote([&] {
    ASSERT_EQ(MLNextPacket(p.hote), RETURNPKT);
    double* d;
    long m;
    ASSERT_TRUE(MLGetRealList(p.hote, &d, &m));
    ASSERT_EQ(m, n);
    long faux = 0;
    for (long k = 0; k < n; ++k) faux += d[k] != static_cast<double>(k);
    EXPECT_EQ(faux, 0);
    MLDisownRealList(p.hote, d, m);
    int r = 0;
    ASSERT_TRUE(MLGetInteger(p.hote, &r));
    EXPECT_EQ(r, 7);
  });
  ASSERT_TRUE(MLPutInteger(p.prog, 7));
  ASSERT_TRUE(MLEndPacket(p.prog));
  hote.join();
}

}  // namespace
