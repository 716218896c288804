// Inside the link library: the link record, the frame buffers and the wire
// constants shared by the files of this folder. README.md describes the wire.
#ifndef PLATFORM_MATHLINK_INTERNE_H
#define PLATFORM_MATHLINK_INTERNE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mathlink.h"
#include "prise.h"

namespace mlk {

// ---- wire ----
constexpr std::size_t ENTETE = 5;  // frame header: kind (1 byte), payload length (u32 LE)
constexpr std::uint8_t TRAME_BONJOUR = 'H';
constexpr std::uint8_t TRAME_DONNEES = 'D';
constexpr std::uint8_t TRAME_MESSAGE = 'M';
constexpr std::uint32_t TAILLE_BONJOUR = 8;
constexpr std::uint32_t TAILLE_MESSAGE = 8;
constexpr char MAGIE[4] = {'A', 'C', 'Q', 'L'};
constexpr std::uint32_t VERSION = 1;

// Token tags inside data frames.
constexpr std::uint8_t J_FONCTION = 'F';
constexpr std::uint8_t J_CHAINE = 'S';
constexpr std::uint8_t J_SYMBOLE = 'Y';
constexpr std::uint8_t J_ENTIER = 'I';
constexpr std::uint8_t J_REEL = 'R';
constexpr std::uint8_t J_LISTE_ENTIERS = 'i';
constexpr std::uint8_t J_TABLEAU_REELS = 'r';
constexpr std::uint8_t J_FIN_PAQUET = 'E';

// Bounds (README.md): every count read is checked against these and against
// what is left of the frame.
constexpr std::uint32_t TRAME_MAX = MLK_TRAME_MAX;
constexpr std::uint32_t CHAINE_MAX = MLK_CHAINE_MAX;
constexpr std::uint32_t SYMBOLE_MAX = MLK_SYMBOLE_MAX;
constexpr std::uint32_t ARGUMENTS_MAX = MLK_ARGUMENTS_MAX;
constexpr std::uint32_t PROFONDEUR_MAX = MLK_PROFONDEUR_MAX;

// A frame being built is sent once it holds this much, at a call boundary.
constexpr std::size_t SEUIL_ENVOI = 16u << 20;
// A packed array of at least this many bytes is sent from the caller's
// memory instead of being copied into the frame.
constexpr std::size_t ENVOI_DIRECT = 256u << 10;
// Data frames read ahead while the program is busy elsewhere stop here.
constexpr std::size_t FILE_MAX = 64u << 20;
// Poll period of blocking waits; the yield function runs at least this often.
constexpr int PERIODE_MS = 40;

// ---- little-endian helpers ----
inline std::uint32_t lire_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline std::uint64_t lire_u64(const std::uint8_t* p) {
  return std::uint64_t(lire_u32(p)) | std::uint64_t(lire_u32(p + 4)) << 32;
}
inline void ecrire_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}
inline void ecrire_u64(std::uint8_t* p, std::uint64_t v) {
  ecrire_u32(p, std::uint32_t(v));
  ecrire_u32(p + 4, std::uint32_t(v >> 32));
}

// A byte buffer that grows without zero-filling (a million reals must cost
// one copy, not a memset and a copy). Allocation failure is reported, never
// thrown.
struct tampon {
  std::unique_ptr<std::uint8_t[]> d;
  std::size_t taille = 0;
  std::size_t capacite = 0;

  bool reserver(std::size_t n);
  // Room for n more bytes at the end; null when memory is short.
  std::uint8_t* ajouter(std::size_t n);
  void vider() { taille = 0; }
  void liberer() {
    d.reset();
    taille = capacite = 0;
  }
};

// One token of the incoming stream, parsed and checked, its bytes inside the
// current frame.
struct jeton {
  std::uint8_t etiquette = 0;          // J_...
  std::size_t taille = 0;              // bytes of the whole token on the wire
  std::uint32_t n = 0;                 // argument count, string length, element count, depth
  const std::uint8_t* tete = nullptr;  // J_FONCTION: head name
  std::uint32_t taille_tete = 0;
  const std::uint8_t* donnees = nullptr;     // text, number, elements
  std::uint64_t nb_elements = 0;             // packed: product of the dimensions
  const std::uint8_t* dimensions = nullptr;  // J_TABLEAU_REELS: n x u32
  const std::uint8_t* tetes = nullptr;       // J_TABLEAU_REELS: heads, or null
};

}  // namespace mlk

struct ml_environnement {
  // Why the last MLOpenArgcArgv failed, for MLErrorString.
  long code_detail = 0;
  std::string detail;
};

struct ml_lien {
  MLENV env = nullptr;
  std::string nom;
  bool ecoute = false;  // listen mode
  std::uint16_t port = 0;
  prise::socket_t prise_ecoute = prise::invalide;
  prise::socket_t prise = prise::invalide;

  int erreur = MLEOK;
  bool casse = false;  // the stream can no longer be trusted: errors stay
  MLYieldFunctionObject attente = nullptr;
  MLMessageHandlerObject messages = nullptr;
  bool dans_rappel = false;  // a yield function or handler is running
  // When a blocking read last called the yield function (prise::millisecondes;
  // far in the past: never).
  std::int64_t derniere_cession = INT64_MIN / 2;

  // ---- reception ----
  std::vector<std::uint8_t> brut;  // bytes read, not yet framed
  std::size_t brut_debut = 0, brut_fin = 0;
  std::uint8_t entete[mlk::ENTETE] = {};
  std::size_t nb_entete = 0;
  bool dans_charge = false;
  std::uint8_t type_trame = 0;
  std::uint32_t attendu = 0;
  mlk::tampon charge;  // payload of the frame being received
  bool bonjour_recu = false;
  bool fin_flux = false;         // the peer closed its side
  std::deque<mlk::tampon> file;  // complete data frames waiting
  std::size_t octets_file = 0;
  std::vector<mlk::tampon> recycles;

  mlk::tampon courante;  // the data frame being read
  std::size_t pos = 0;
  bool jeton_pret = false;
  mlk::jeton j;
  int etape = 0;        // 1: a function's count was read, its head comes next
  bool entame = false;  // MLGetNext/MLGetType stand on the current token
  bool dans_paquet = false;

  // ---- emission ----
  mlk::tampon trame;  // frame being built: header then tokens
  mlk::tampon pret;   // whole frames waiting to be sent
  std::size_t pret_pos = 0;
  std::int64_t a_ecrire = 0;  // expressions still owed to open functions
  bool chaine_ouverte = false;
  std::uint8_t type_chaine = 0;
  std::string morceaux;
  bool bonjour_envoye = false;
};

namespace mlk {

// transport.cpp
void poser_erreur(MLINK l, int code);  // clearable
void casser(MLINK l, int code);        // final
bool connecter_si_besoin(MLINK l);     // listen mode: accept now
bool pomper(MLINK l, bool bloquant);   // read the socket, frame, dispatch messages
bool envoyer_pret(MLINK l);            // send the waiting frames
// The frame being built becomes waiting; its length counts a_suivre more
// bytes that envoyer_a_la_suite sends straight after it.
bool clore_trame(MLINK l, std::size_t a_suivre = 0);
// Sends what waits, then n bytes from the caller's memory without copying
// them (a bulk array): false when the link failed or the yield function
// gave up (then the bytes not sent are queued, and the stream stays whole).
bool envoyer_a_la_suite(MLINK l, const std::uint8_t* octets, std::size_t n);
void ajouter_trame_controle(MLINK l, std::uint8_t type, const std::uint8_t* p, std::uint32_t n);
void recycler(MLINK l, tampon&& t);

// lecture.cpp
bool regarder(MLINK l);  // the current token, parsed (blocks for it)
void consommer(MLINK l);

}  // namespace mlk

#endif
