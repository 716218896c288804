// A driver written for the console's tests: it installs a few definitions
// that exercise the console's reading of replies (packed arrays, special
// reals, escaped strings) and misbehaves on request. PILOTE_ESSAI picks how:
//   (unset)     installs, then answers calls until the link ends
//   muet        connects and never installs
//   incomplet   sends half an installation and leaves
//   sans_fin    never stops installing
//   sourd       installs, then ignores the terminate message and SIGTERM
//   unite       installs a unit's functions instead, accepts every name and
//               configuration (1), and answers CanTemps and CanEntrees with
//               two channels of four frames
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "mathlink.h"

namespace {

// The shared stop flag: the terminate message and SIGTERM set it, while the yield function and the
// loops in main read it. It is atomic because a signal can interrupt any of them.
std::atomic<bool> fin{false};
bool sourd = false;

void messages(MLINK, int message, int) {
  // In sourd mode nothing ever sets fin, since main also ignores SIGTERM there.
  if (message == MLTerminateMessage && !sourd) fin = true;
}
// A nonzero return makes the library abandon the call it is blocked in, so a waiting MLNextPacket
// comes back once fin is set.
int attente(MLINK, MLYieldParameters) { return fin ? 1 : 0; }
void signal_fin(int) { fin = true; }

void definir(MLINK l, const char* motif, const char* modele, int n) {
  MLPutFunction(l, "DefineExternal", 3);
  MLPutString(l, motif);
  MLPutString(l, modele);
  MLPutInteger(l, n);
}

void installer(MLINK l) {
  definir(l, "echo[x___]", "{x}", 0);
  // Not every item sent is a DefineExternal: this bare string comes between two definitions, and
  // Autre[1] comes just before End.
  MLPutString(l, "echo::usage = \"echo[x...] renvoie ses arguments\"");
  definir(l, "tableau[n_Integer,m_Integer]", "{n,m}", 1);
  definir(l, "reels[]", "{}", 2);
  definir(l, "texte[]", "{}", 3);
  definir(l, "entiers[]", "{}", 4);
  definir(l, "mourir[]", "{}", 5);
  definir(l, "motif[x_?NumberQ]", "{x}", 6);
  // Number 0 is shared with echo, so the same reply serves both. The template has already swapped
  // the arguments, and inverse[1, "a"] comes back as {"a", 1}.
  definir(l, "inverse[a_Integer,b_String]", "{b,a}", 0);
  definir(l, "cube[]", "{}", 8);
  MLPutFunction(l, "Autre", 1);
  MLPutInteger(l, 1);
  MLPutSymbol(l, "End");
  MLFlush(l);
}

void installer_unite(MLINK l) {
  // These numbers start at 20, clear of the 0 to 8 used by installer, because repondre answers
  // both sets from one switch.
  definir(l, "iCanOuvrir[nom_String]", "{nom}", 20);
  definir(l, "iCanConfigEntrees[v_List,m_List,d_List]", "{v,m,d}", 21);
  definir(l, "iCanConfigEchantillon[t_Real,n_Integer]", "{t,n}", 22);
  definir(l,
          "iCanConfigTrigger[a_Integer,b_Integer,c_Real,d_Integer,e_Integer,f_Integer,g_Integer]",
          "{a,b,c,d,e,f,g}", 23);
  definir(l, "iCanAcquerir[]", "{}", 24);
  definir(l, "CanTemps[]", "{}", 25);
  definir(l, "CanEntrees[]", "{}", 26);
  MLPutSymbol(l, "End");
  MLFlush(l);
}

// On entry the packet number has been read and the argument list is next on the link. Replies that
// do not need the arguments call MLNewPacket first to discard them; tableau and echo read theirs
// before that.
void repondre(MLINK l, int n) {
  switch (n) {
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      MLNewPacket(l);
      MLPutInteger(l, 1);
      return;
    case 25:
    case 26: {
      MLNewPacket(l);
      const double temps[] = {0, 1e-4, 2e-4, 3e-4, 0, 1e-4, 2e-4, 3e-4};
      const double tensions[] = {-1, 0.5, 2, 3.5, 4, -4, 0.25, 0};
      // The values run row after row: the first four belong to the first channel, the last four to
      // the second.
      long dims[2] = {2, 4};
      MLPutRealArray(l, n == 25 ? temps : tensions, dims, nullptr, 2);
      return;
    }
    case 1: {
      int lignes = 0, colonnes = 0;
      MLCheckFunction(l, "List", nullptr);
      MLGetInteger(l, &lignes);
      MLGetInteger(l, &colonnes);
      MLNewPacket(l);
      // Tested before the allocation. With both sizes at most 10000, the index i * colonnes + j
      // stays below 100000000 and fits an int.
      if (lignes < 0 || colonnes < 0 || lignes > 10000 || colonnes > 10000) {
        MLPutSymbol(l, "$Failed");
        return;
      }
      std::string valeurs;
      // Row i, column j holds i + j / 10, so tableau[2, 3] gives {0, 0.1, 0.2} and {1, 1.1, 1.2}.
      double* d = new double[static_cast<size_t>(lignes) * static_cast<size_t>(colonnes) + 1];
      for (int i = 0; i < lignes; ++i)
        for (int j = 0; j < colonnes; ++j) d[i * colonnes + j] = i + j / 10.0;
      long dims[2] = {lignes, colonnes};
      MLPutRealArray(l, d, dims, nullptr, 2);
      delete[] d;
      return;
    }
    case 2: {
      MLNewPacket(l);
      const double r[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -0.0,
                          1e-7,
                          123456789.0,
                          0.1,
                          -1.5};
      MLPutRealList(l, r, 8);
      return;
    }
    case 3:
      MLNewPacket(l);
      MLPutString(l, "a\"b\\c\nd");
      return;
    case 4: {
      MLNewPacket(l);
      const int e[] = {1, -2, 2147483647};
      MLPutIntegerList(l, e, 3);
      return;
    }
    case 5: {
      // The status a dying driver ends with (PILOTE_STATUT, 3 unset).
      const char* statut = std::getenv("PILOTE_STATUT");
      // _exit ends the process at once, without closing the link or answering the call.
      _exit(statut ? std::atoi(statut) : 3);
    }
    case 8: {
      MLNewPacket(l);
      const double d[] = {1, 2, 3, 4, 5, 6, 7, 8};
      long dims[3] = {2, 2, 2};
      MLPutRealArray(l, d, dims, nullptr, 3);
      return;
    }
    default:
      // echo: the argument list as it came.
      MLTransferExpression(l, l);
      MLNewPacket(l);
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode_env = std::getenv("PILOTE_ESSAI");
  std::string mode = mode_env ? mode_env : "";
  sourd = mode == "sourd";
  if (sourd)
    std::signal(SIGTERM, SIG_IGN);
  else
    std::signal(SIGTERM, signal_fin);

  MLENV env = MLInitialize(nullptr);
  int erreur = 0;
  MLINK l = MLOpenArgcArgv(env, argc, argv, &erreur);
  if (!l) return 1;
  MLSetMessageHandler(l, messages);
  MLSetYieldFunction(l, attente);
  if (!MLConnect(l)) return 1;

  if (mode == "muet") {
    while (!fin) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
  }
  if (mode == "incomplet") {
    definir(l, "echo[x___]", "{x}", 0);
    MLFlush(l);
    MLClose(l);
    return 2;
  }
  if (mode == "sans_fin") {
    // The link's error is tested as well as fin: once the other end is gone, writes fail and the
    // loop has to stop without waiting for a signal.
    for (int i = 0; !fin && MLError(l) == MLEOK; ++i) {
      definir(l, "echo[x___]", "{x}", i);
      MLFlush(l);
    }
    return 2;
  }
  if (mode == "unite")
    installer_unite(l);
  else
    installer(l);
  for (;;) {
    if (fin) break;
    int paquet = MLNextPacket(l);
    if (paquet == CALLPKT) {
      int n = -1;
      MLGetInteger(l, &n);
      repondre(l, n);
      MLEndPacket(l);
      // Without the flush the reply could stay in the buffer while the console waits for it.
      MLFlush(l);
    } else if (paquet == RESUMEPKT) {
      // The expression that follows the RESUMEPKT is sent back wrapped in EvaluatePacket; the
      // packets that then arrive are dropped until SUSPENDPKT, or 0 when the read fails.
      MLPutFunction(l, "EvaluatePacket", 1);
      MLTransferExpression(l, l);
      MLEndPacket(l);
      MLFlush(l);
      int p;
      while ((p = MLNextPacket(l)) != 0 && p != SUSPENDPKT) MLNewPacket(l);
      // The loop stops on SUSPENDPKT without discarding it, so that is done here.
      MLNewPacket(l);
    } else if (sourd && paquet == 0 && MLError(l) != MLEDEAD) {
      // The error has to be cleared before reading again, otherwise it would stay set and the next
      // reads would fail too.
      MLClearError(l);
    } else if (sourd && paquet == 0) {
      // Even with its link gone it stays, until it is killed.
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
      // Reached on a packet of another type, or on a failed read outside sourd mode.
      break;
    }
  }
  // Copied before the link closes, so a signal arriving during MLClose cannot change the status: 0
  // if the stop was requested, 1 if the link ended without it.
  bool demande = fin;
  MLClose(l);
  MLDeinitialize(env);
  return demande ? 0 : 1;
}
