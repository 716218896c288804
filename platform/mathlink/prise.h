// The only OS-specific part of the link library: TCP sockets on loopback.
// prise_posix.cpp serves POSIX, prise_windows.cpp serves Winsock2. Every
// socket this file hands out is close-on-exec and (when connected) without
// Nagle's delay; no call of this file ever blocks longer than its own
// bound (ATTENTE_MS for a receive that waits, the given delay for attendre).
#ifndef PLATFORM_MATHLINK_PRISE_H
#define PLATFORM_MATHLINK_PRISE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace prise {

using socket_t = std::intptr_t;
constexpr socket_t invalide = -1;

// Winsock needs WSAStartup; POSIX needs nothing (sends use MSG_NOSIGNAL or
// SO_NOSIGPIPE, so a dead peer never raises SIGPIPE).
bool initialiser();
void terminer();

// A socket listening on 127.0.0.1:port (0: a free port), backlog 1.
// *port_reel gets the port actually bound. invalide on failure, with a text.
socket_t ecouter(std::uint16_t port, std::uint16_t* port_reel, std::string* detail);
// 1 accepted (*client set), 0 nobody yet, -1 failure.
int accepter(socket_t ecoute, socket_t* client);
// Connects to ip (host byte order):port. invalide on failure, with a text.
socket_t connecter(std::uint32_t ip, std::uint16_t port, std::string* detail);

// Results of envoyer/recevoir.
constexpr long BLOQUE = -1;  // would block
constexpr long ECHEC = -2;   // the connection is broken
// Bytes sent (> 0), BLOQUE or ECHEC. Never raises SIGPIPE.
long envoyer(socket_t s, const void* octets, std::size_t n);
// Bytes received (> 0), 0 when the peer closed, BLOQUE or ECHEC. With
// attendre, waits at most ATTENTE_MS for the first byte (BLOQUE when none
// came, or when a signal cut the wait short) in as few system calls as the
// OS allows: on POSIX the receive itself waits, as a plain blocking read
// would, so a packet that is awaited costs one call.
constexpr int ATTENTE_MS = 40;
long recevoir(socket_t s, void* octets, std::size_t n, bool attendre = false);

// Waits at most delai_ms for the socket to become readable (LECTURE) and/or
// writable (ECRITURE); returns the bits that are ready, 0 on timeout.
constexpr int LECTURE = 1;
constexpr int ECRITURE = 2;
int attendre(socket_t s, int quoi, int delai_ms);

// Whether the peer has closed its side or the connection is broken, seen
// without reading anything and without waiting: the bytes that have arrived
// stay for the next receive. Safe from another thread than the one that
// reads the socket. Where the system cannot tell an end behind bytes not
// read yet (Winsock), only an end with nothing left to read counts.
bool fermee_en_face(socket_t s);

// A monotonic count of milliseconds from a clock that costs next to nothing
// to read, for periods of tens of milliseconds: its step may be coarse (a
// few milliseconds on Linux, about 16 on Windows).
std::int64_t millisecondes();

// Stops sending (the peer then sees the end of the stream) and closes.
void fermer(socket_t s);

// MLAlert's text shown to the user: one line on standard error; on Windows,
// when the program has no standard error (a GUI program started from the
// desktop), a message box titled with the program's name.
void alerter(const char* texte);

}  // namespace prise

#endif
