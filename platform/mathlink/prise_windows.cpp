// Loopback TCP on Windows (Winsock2).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // WSAPoll
#endif
#include "prise.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <string>

namespace prise {

namespace {

SOCKET natif(socket_t s) { return static_cast<SOCKET>(s); }
// INVALID_SOCKET is mapped explicitly, so callers compare with invalide alone and never see a
// Winsock constant.
socket_t notre(SOCKET s) { return s == INVALID_SOCKET ? invalide : static_cast<socket_t>(s); }

// Needed on connected sockets too: envoyer, recevoir and fermee_en_face pass no per-call flag, so
// without this mode their send or recv could block.
bool non_bloquant(SOCKET s) {
  u_long un = 1;
  return ioctlsocket(s, FIONBIO, &un) == 0;
}

void sans_delai(SOCKET s) {
  BOOL un = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&un), sizeof un);
}

// Sockets are not inherited by a process we start.
void non_heritable(SOCKET s) {
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

sockaddr_in adresse(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

}  // namespace

bool initialiser() {
  // Winsock counts successful startups, so each one needs its own terminer.
  WSADATA donnees;
  return WSAStartup(MAKEWORD(2, 2), &donnees) == 0;
}

void terminer() { WSACleanup(); }

socket_t ecouter(std::uint16_t port, std::uint16_t* port_reel, std::string* detail) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    *detail = "socket refusee par le systeme";
    return invalide;
  }
  non_heritable(s);
  // Exclusive use: no other program may bind the same port beside us.
  BOOL un = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&un), sizeof un);
  sockaddr_in a = adresse(INADDR_LOOPBACK, port);
  if (!non_bloquant(s) || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s, 1) != 0) {
    *detail =
        WSAGetLastError() == WSAEADDRINUSE ? "port deja utilise" : "ecoute impossible sur ce port";
    // Closed only after WSAGetLastError was read, since closesocket may replace the code.
    closesocket(s);
    return invalide;
  }
  // With port 0 the system chose the port during bind; getsockname writes it into a, still in
  // network byte order.
  int taille = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &taille) != 0) {
    *detail = "port d'ecoute inconnu";
    closesocket(s);
    return invalide;
  }
  *port_reel = ntohs(a.sin_port);
  return notre(s);
}

int accepter(socket_t ecoute, socket_t* client) {
  SOCKET s = accept(natif(ecoute), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    int e = WSAGetLastError();
    // WSAECONNRESET means a client connected and left before it was accepted; the listening socket
    // still works, so the caller goes on waiting.
    if (e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAECONNRESET) return 0;
    return -1;
  }
  non_heritable(s);
  if (!non_bloquant(s)) {
    closesocket(s);
    return -1;
  }
  sans_delai(s);
  *client = notre(s);
  return 1;
}

socket_t connecter(std::uint32_t ip, std::uint16_t port, std::string* detail) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    *detail = "socket refusee par le systeme";
    return invalide;
  }
  non_heritable(s);
  sockaddr_in a = adresse(ip, port);
  // Connects while the socket still blocks, so the result is final. Made non-blocking earlier,
  // connect would return WSAEWOULDBLOCK and be taken for a failure.
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *detail = WSAGetLastError() == WSAECONNREFUSED
                  ? "connexion refusee (personne n'ecoute sur ce port)"
                  : "connexion impossible";
    closesocket(s);
    return invalide;
  }
  if (!non_bloquant(s)) {
    *detail = "socket inutilisable";
    closesocket(s);
    return invalide;
  }
  sans_delai(s);
  return notre(s);
}

long envoyer(socket_t s, const void* octets, std::size_t n) {
  // Winsock takes an int length. A request of 0x60000000 bytes is cut to 0x40000000; the returned
  // count tells the caller where to resume, as after any partial send.
  int morceau = n > 0x40000000u ? 0x40000000 : static_cast<int>(n);
  int r = send(natif(s), static_cast<const char*>(octets), morceau, 0);
  if (r != SOCKET_ERROR) return r;
  return WSAGetLastError() == WSAEWOULDBLOCK ? BLOQUE : ECHEC;
}

// The flag is called attente because a parameter named attendre would hide the function called
// below. A closed or broken socket counts as readable there, so the wait ends early and recv
// reports 0 or ECHEC.
long recevoir(socket_t s, void* octets, std::size_t n, bool attente) {
  // Winsock has no per-call flag for it: a wait is a poll, then the receive.
  if (attente && !(attendre(s, LECTURE, ATTENTE_MS) & LECTURE)) return BLOQUE;
  int morceau = n > 0x40000000u ? 0x40000000 : static_cast<int>(n);
  int r = recv(natif(s), static_cast<char*>(octets), morceau, 0);
  if (r != SOCKET_ERROR) return r;
  return WSAGetLastError() == WSAEWOULDBLOCK ? BLOQUE : ECHEC;
}

int attendre(socket_t s, int quoi, int delai_ms) {
  WSAPOLLFD p{};
  p.fd = natif(s);
  if (quoi & LECTURE) p.events |= POLLRDNORM;
  if (quoi & ECRITURE) p.events |= POLLWRNORM;
  int r = WSAPoll(&p, 1, delai_ms);
  // A failure of WSAPoll gives 0 just like a timeout.
  if (r <= 0) return 0;
  int pret = 0;
  // Errors and hang-ups count as ready, masked by what was asked: POLLHUP gives 3 for LECTURE |
  // ECRITURE, but 1 for LECTURE alone.
  if (p.revents & (POLLRDNORM | POLLERR | POLLHUP | POLLNVAL)) pret |= quoi & LECTURE;
  if (p.revents & (POLLWRNORM | POLLERR | POLLHUP | POLLNVAL)) pret |= quoi & ECRITURE;
  return pret;
}

bool fermee_en_face(socket_t s) {
  // The socket does not block: the peek answers at once, and leaves what
  // has arrived where it is.
  char octet;
  const int r = recv(natif(s), &octet, 1, MSG_PEEK);
  if (r == 0) return true;
  if (r != SOCKET_ERROR) return false;
  const int e = WSAGetLastError();
  // WSAEWOULDBLOCK is not listed: it means an open connection with nothing to read, hence false.
  return e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAENOTCONN || e == WSAESHUTDOWN ||
         e == WSAENETRESET;
}

// The 64-bit count does not wrap after 49.7 days as the 32-bit one does, so differences stay
// valid.
std::int64_t millisecondes() { return static_cast<std::int64_t>(GetTickCount64()); }

void fermer(socket_t s) {
  // Lets a caller close a socket it never opened.
  if (s == invalide) return;
  shutdown(natif(s), SD_SEND);
  closesocket(natif(s));
}

void alerter(const char* texte) {
  std::fprintf(stderr, "%s\n", texte);
  std::fflush(stderr);
  // A program started with a standard error (the console, a script, a
  // test) has someone to read that line, and a box would stop it until a
  // click. A GUI program started from the desktop has none: only a box
  // reaches its user.
  const HANDLE erreurs = GetStdHandle(STD_ERROR_HANDLE);
  if (erreurs != nullptr && erreurs != INVALID_HANDLE_VALUE &&
      GetFileType(erreurs) != FILE_TYPE_UNKNOWN)
    return;
  // The title is the program's file name, folder and extension left out,
  // as the icon window's.
  char chemin[MAX_PATH] = "";
  const DWORD n = GetModuleFileNameA(nullptr, chemin, MAX_PATH);
  std::string titre(chemin, n < MAX_PATH ? n : 0);
  titre = titre.substr(titre.find_last_of("\\/") + 1);
  if (const auto point = titre.rfind('.'); point != std::string::npos && point > 0)
    titre.resize(point);
  MessageBoxA(nullptr, texte, titre.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace prise
