// Loopback TCP on POSIX.
#include "prise.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace prise {

namespace {

#if defined(MSG_NOSIGNAL)
constexpr int drapeaux_envoi = MSG_NOSIGNAL;
#else
constexpr int drapeaux_envoi = 0;
#endif

int descripteur(socket_t s) { return static_cast<int>(s); }

#if defined(MSG_DONTWAIT)
constexpr int sans_attente = MSG_DONTWAIT;
#else
#error "MSG_DONTWAIT is needed: every send and every non-waiting receive asks for it"
#endif

// Close-on-exec: the driver we start must not inherit the host's sockets.
bool sans_heritage(int fd) {
  int f = fcntl(fd, F_GETFD);
  return f >= 0 && fcntl(fd, F_SETFD, f | FD_CLOEXEC) >= 0;
}

// The listening socket never blocks: accept is tried, then waited for with
// poll().
bool preparer_ecoute(int fd) {
  if (!sans_heritage(fd)) return false;
  int g = fcntl(fd, F_GETFL);
  return g >= 0 && fcntl(fd, F_SETFL, g | O_NONBLOCK) >= 0;
}

// A connected socket stays blocking, with a receive timeout of ATTENTE_MS:
// a receive that must wait is then one system call, like a raw blocking
// read, and still returns every ATTENTE_MS so that the yield function runs.
// Sends and the receives that must not wait say so with MSG_DONTWAIT.
bool preparer(int fd) {
  if (!sans_heritage(fd)) return false;
  int g = fcntl(fd, F_GETFL);
  if (g < 0 || fcntl(fd, F_SETFL, g & ~O_NONBLOCK) < 0) return false;
  timeval delai{};
  delai.tv_sec = 0;
  delai.tv_usec = ATTENTE_MS * 1000;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai) != 0) return false;
#if defined(SO_NOSIGPIPE)
  int un = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &un, sizeof un);
#endif
  return true;
}

void sans_delai(int fd) {
  int un = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
}

sockaddr_in adresse(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

}  // namespace

bool initialiser() { return true; }
void terminer() {}

socket_t ecouter(std::uint16_t port, std::uint16_t* port_reel, std::string* detail) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *detail = "socket refusee par le systeme";
    return invalide;
  }
  int un = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  sockaddr_in a = adresse(INADDR_LOOPBACK, port);
  if (!preparer_ecoute(fd) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, 1) != 0) {
    *detail = errno == EADDRINUSE ? "port deja utilise" : "ecoute impossible sur ce port";
    close(fd);
    return invalide;
  }
  socklen_t taille = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &taille) != 0) {
    *detail = "port d'ecoute inconnu";
    close(fd);
    return invalide;
  }
  *port_reel = ntohs(a.sin_port);
  return fd;
}

int accepter(socket_t ecoute, socket_t* client) {
  int fd = accept(descripteur(ecoute), nullptr, nullptr);
  if (fd < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
      return 0;
    return -1;
  }
  if (!preparer(fd)) {
    close(fd);
    return -1;
  }
  sans_delai(fd);
  *client = fd;
  return 1;
}

socket_t connecter(std::uint32_t ip, std::uint16_t port, std::string* detail) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *detail = "socket refusee par le systeme";
    return invalide;
  }
  sans_heritage(fd);
  sockaddr_in a = adresse(ip, port);
  // A loopback connect completes or is refused at once: no need to wait
  // non-blocking for it.
  int r;
  do {
    r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    *detail = errno == ECONNREFUSED ? "connexion refusee (personne n'ecoute sur ce port)"
                                    : "connexion impossible";
    close(fd);
    return invalide;
  }
  if (!preparer(fd)) {
    *detail = "socket inutilisable";
    close(fd);
    return invalide;
  }
  sans_delai(fd);
  return fd;
}

long envoyer(socket_t s, const void* octets, std::size_t n) {
  for (;;) {
    ssize_t r = send(descripteur(s), octets, n, drapeaux_envoi | sans_attente);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return BLOQUE;
    return ECHEC;
  }
}

long recevoir(socket_t s, void* octets, std::size_t n, bool attendre) {
  for (;;) {
    ssize_t r = recv(descripteur(s), octets, n, attendre ? 0 : sans_attente);
    if (r >= 0) return static_cast<long>(r);
    // A signal during a wait goes back to the caller, whose yield function
    // may have something to say about it (SIGTERM asks the driver to end).
    if (errno == EINTR) {
      if (attendre) return BLOQUE;
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return BLOQUE;
    return ECHEC;
  }
}

int attendre(socket_t s, int quoi, int delai_ms) {
  pollfd p{};
  p.fd = descripteur(s);
  if (quoi & LECTURE) p.events |= POLLIN;
  if (quoi & ECRITURE) p.events |= POLLOUT;
  int r = poll(&p, 1, delai_ms);
  if (r <= 0) return 0;  // timeout, or EINTR: the caller loops anyway
  int pret = 0;
  // An error or hang-up is reported as ready so that the next recv/send
  // sees it and says so.
  if (p.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) pret |= quoi & LECTURE;
  if (p.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) pret |= quoi & ECRITURE;
  return pret;
}

bool fermee_en_face(socket_t s) {
  pollfd p{};
  p.fd = descripteur(s);
#if defined(POLLRDHUP)
  // Linux says so even when bytes the peer sent before it went are still
  // unread, as when the host died with a call on its way.
  p.events = POLLIN | POLLRDHUP;
#else
  p.events = POLLIN;
#endif
  if (poll(&p, 1, 0) <= 0) return false;
#if defined(POLLRDHUP)
  if (p.revents & POLLRDHUP) return true;
#endif
  if (p.revents & (POLLERR | POLLHUP)) return true;
  if (!(p.revents & POLLIN)) return false;
  char octet;
  const ssize_t r = recv(descripteur(s), &octet, 1, MSG_PEEK | sans_attente);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::int64_t millisecondes() {
  timespec t{};
#if defined(CLOCK_MONOTONIC_COARSE)
  // Read from memory the kernel keeps up to date: no time counter to read
  // (on a virtual machine that read is what costs).
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
  clock_gettime(CLOCK_MONOTONIC, &t);
#endif
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void fermer(socket_t s) {
  if (s == invalide) return;
  shutdown(descripteur(s), SHUT_WR);
  close(descripteur(s));
}

void alerter(const char* texte) {
  std::fprintf(stderr, "%s\n", texte);
  std::fflush(stderr);
}

}  // namespace prise
