// The one place where the program uses what our own link library offers
// beyond the host's calls. Everything else in the program calls only what
// the host's library is known to offer, so that it builds against that
// library too (cmake -DLIEN=DIR). LIEN_DU_PROJET, set by the build only when
// the program is linked with platform/mathlink, is the one switch; without
// it each piece falls back on the host's calls alone.
#ifndef LINK_COUTURE_H
#define LINK_COUTURE_H

#include <cstdint>

#include "mathlink.h"

namespace couture {

#if defined(LIEN_DU_PROJET)

// Our MLError reads what has arrived (a terminate message then reaches the
// handler) and says MLEDEAD or MLEGBAD once the host has gone: only those
// mean that no reply can reach it any more.
inline bool hote_parti_selon(int erreur) { return erreur == MLEDEAD || erreur == MLEGBAD; }

// A socket to sleep on, readable on a message, bytes or the host's end; -1
// when there is nothing to watch.
inline std::intptr_t descripteur_attente(MLINK lien) { return MLWaitDescriptor(lien); }

// One poll that reads nothing, safe beside the link's own thread.
inline bool pair_parti(MLINK lien) { return MLPeerClosed(lien) != 0; }

// Our MLError may be called from the watchdog while the link's thread sits
// in an operation (under the link's lock): it reads what has arrived and
// delivers the messages, so a terminate message sent during a call stuck in
// a unit's library is seen.
constexpr bool GARDE_LIT_LE_LIEN = true;

#else

// The host's MLError says only that the link is in error; during a
// command's wait (its arguments all read) any error means that the reply
// cannot go out.
inline bool hote_parti_selon(int erreur) { return erreur != 0; }

// Nothing to sleep on: the drivers sleep in bounded steps and ask.
inline std::intptr_t descripteur_attente(MLINK) { return -1; }

// Not known without reading: the loop sees it at its next read.
inline bool pair_parti(MLINK) { return false; }

// Nothing says that the host's library may be read from a second thread,
// nor that MLError reads: the watchdog keeps to the termination signals,
// the closed window and its grace.
constexpr bool GARDE_LIT_LE_LIEN = false;

#endif

}  // namespace couture

#endif
