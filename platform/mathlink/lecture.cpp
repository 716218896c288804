// Reading: tokens parsed and checked inside the current data frame, the
// getters and their conversions, packets, and the transfer of an expression.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "interne.h"

using namespace mlk;

namespace mlk {
// Takes a token already in wire form. MLTransferExpression passes the argument count for a whole
// function and 0 for a token that opens no new level.
bool ecrire_brut(MLINK l, const std::uint8_t* octets, std::size_t n, std::int64_t arguments);
}

namespace {

constexpr int FIN = -1;  // virtual type of the end of a packet

struct paquet_connu {
  const char* tete;
  int type;
};
// ReturnPacket is listed although an unknown head also gives RETURNPKT: a listed head is consumed
// by MLNextPacket, while an unlisted one stays in the stream as part of the expression.
constexpr paquet_connu paquets[] = {
    {"CallPacket", CALLPKT},       {"EvaluatePacket", EVALUATEPKT}, {"ResumePacket", RESUMEPKT},
    {"SuspendPacket", SUSPENDPKT}, {"ReturnPacket", RETURNPKT},
};

// Checks one token at p (reste bytes left in the frame) and describes it.
bool analyser(const std::uint8_t* p, std::size_t reste, jeton* j) {
  if (reste < 1) return false;
  *j = jeton{};
  j->etiquette = p[0];
  switch (p[0]) {
    case J_FIN_PAQUET:
      j->taille = 1;
      return true;
    case J_ENTIER:
    case J_REEL:
      if (reste < 9) return false;
      j->donnees = p + 1;
      j->taille = 9;
      return true;
    case J_CHAINE:
    case J_SYMBOLE: {
      if (reste < 5) return false;
      std::uint32_t n = lire_u32(p + 1);
      std::uint32_t borne = p[0] == J_CHAINE ? CHAINE_MAX : SYMBOLE_MAX;
      // The subtraction cannot wrap, since at least 5 bytes were just required. An empty string is
      // accepted, an empty symbol is not. A string "abc" takes 5 + 3 = 8 bytes.
      if (n > borne || n > reste - 5 || (p[0] == J_SYMBOLE && n == 0)) return false;
      j->n = n;
      j->donnees = p + 5;
      j->taille = 5 + std::size_t(n);
      return true;
    }
    case J_FONCTION: {
      if (reste < 9) return false;
      std::uint32_t n = lire_u32(p + 1);
      std::uint32_t t = lire_u32(p + 5);
      // The count n is only bounded here, not compared with the bytes left: the arguments are
      // separate tokens that follow, possibly in later frames. The token itself ends after the
      // head name.
      if (n > ARGUMENTS_MAX || t == 0 || t > SYMBOLE_MAX || t > reste - 9) return false;
      j->n = n;
      j->tete = p + 9;
      j->taille_tete = t;
      j->taille = 9 + std::size_t(t);
      return true;
    }
    case J_LISTE_ENTIERS: {
      if (reste < 5) return false;
      std::uint32_t n = lire_u32(p + 1);
      // Dividing the space left avoids the overflow that 4 * n could cause in 32 bits. With 20
      // bytes left, (20 - 5) / 4 allows at most 3 elements.
      if (n > (reste - 5) / 4) return false;
      j->n = n;
      j->nb_elements = n;
      j->donnees = p + 5;
      j->taille = 5 + 4 * std::size_t(n);
      return true;
    }
    case J_TABLEAU_REELS: {
      if (reste < 5) return false;
      std::uint32_t profondeur = lire_u32(p + 1);
      if (profondeur < 1 || profondeur > PROFONDEUR_MAX) return false;
      std::size_t k = 5;
      // Room for the whole table of dimensions and for the flag byte after it, so that the loop
      // below and the read of avec_tetes need no test of their own.
      if (4 * std::size_t(profondeur) + 1 > reste - k) return false;
      j->dimensions = p + k;
      std::uint64_t nb = 1;
      for (std::uint32_t d = 0; d < profondeur; ++d) {
        std::uint32_t dim = lire_u32(p + k + 4 * d);
        if (dim > TRAME_MAX / 8) return false;
        // The product stays within 64 bits because both factors were held to TRAME_MAX / 8: with
        // frames of 256 MiB that is 2^25 each, so at most 2^50 before the next test. A zero
        // dimension makes the array empty, but later dimensions are still checked.
        nb *= dim;
        if (nb > TRAME_MAX / 8) return false;
      }
      k += 4 * std::size_t(profondeur);
      std::uint8_t avec_tetes = p[k++];
      if (avec_tetes > 1) return false;
      // Without the flag tetes stays null, which the readers take as List at each level. With it,
      // one length-prefixed name per dimension follows.
      if (avec_tetes) {
        j->tetes = p + k;
        for (std::uint32_t d = 0; d < profondeur; ++d) {
          // This test must come before the next two lines: it makes the length readable and keeps
          // reste - k - 4 from wrapping.
          if (reste - k < 4) return false;
          std::uint32_t t = lire_u32(p + k);
          if (t == 0 || t > SYMBOLE_MAX || t > reste - k - 4) return false;
          k += 4 + t;
        }
      }
      if (nb > (reste - k) / 8) return false;
      j->n = profondeur;
      j->nb_elements = nb;
      j->donnees = p + k;
      // A 2 by 3 array without heads takes 5 + 8 + 1 + 48 = 62 bytes: tag and depth, two
      // dimensions, the flag, six reals.
      j->taille = k + 8 * std::size_t(nb);
      return true;
    }
    default:
      return false;
  }
}

bool pret_a_lire(MLINK l) { return l && !l->erreur; }

// A function is one token on the wire but shows two faces: MLTKFUNC while etape is 0, then its
// head as MLTKSYM once consommer has set etape to 1. Unlike the other types, FIN must not reach
// the caller of the library; MLGetNext and MLGetType turn it into MLTKERROR.
int type_virtuel(MLINK l) {
  switch (l->j.etiquette) {
    case J_FONCTION:
      return l->etape == 0 ? MLTKFUNC : MLTKSYM;
    case J_CHAINE:
      return MLTKSTR;
    case J_SYMBOLE:
      return MLTKSYM;
    case J_ENTIER:
      return MLTKINT;
    case J_REEL:
      return MLTKREAL;
    case J_LISTE_ENTIERS:
      return MLTKPACKEDINT;
    case J_TABLEAU_REELS:
      return MLTKPACKEDREAL;
    default:
      return FIN;
  }
}

// The current token, or a clean failure (MLEGSEQ) when it is not of that type.
bool regarder_type(MLINK l, int voulu) {
  if (!pret_a_lire(l) || !regarder(l)) return false;
  if (type_virtuel(l) != voulu) {
    poser_erreur(l, MLEGSEQ);
    return false;
  }
  return true;
}

// Past the whole wire token, a function's head included.
void consommer_tout(MLINK l) {
  l->pos += l->j.taille;
  l->jeton_pret = false;
  l->etape = 0;
  l->entame = false;
}

// The text of the current string, symbol or head.
void texte(MLINK l, const std::uint8_t** p, std::size_t* n) {
  if (l->j.etiquette == J_FONCTION) {
    *p = l->j.tete;
    *n = l->j.taille_tete;
  } else {
    *p = l->j.donnees;
    *n = l->j.n;
  }
}

// Compares lengths before bytes because wire text has no final NUL. A null s matches nothing, so
// MLCheckFunction with a null head ends in MLEGSEQ.
bool egal(const std::uint8_t* p, std::size_t n, const char* s) {
  return s && std::strlen(s) == n && std::memcmp(p, s, n) == 0;
}

// The block comes from malloc and belongs to the caller, who gives it back through the MLDisown or
// MLRelease call that frees it. NUL bytes inside the text are copied as they are; the added one
// lies past the n bytes.
char* copie_texte(MLINK l, const std::uint8_t* p, std::size_t n) {
  char* s = static_cast<char*>(std::malloc(n + 1));
  if (!s) {
    poser_erreur(l, MLEMEM);
    return nullptr;
  }
  if (n) std::memcpy(s, p, n);
  s[n] = '\0';
  return s;
}

template <typename T>
T* allouer(MLINK l, std::uint64_t n) {
  // Never a zero-byte block: an empty list still gets a valid pointer.
  void* p = std::malloc(static_cast<std::size_t>(std::max<std::uint64_t>(n, 1) * sizeof(T)));
  if (!p) poser_erreur(l, MLEMEM);
  return static_cast<T*>(p);
}

std::int32_t element_entier(const std::uint8_t* p) {
  return static_cast<std::int32_t>(lire_u32(p));
}

double element_reel(const std::uint8_t* p) { return std::bit_cast<double>(lire_u64(p)); }

void copier_reels(double* dst, const std::uint8_t* src, std::uint64_t n) {
  // The wire order is little-endian, so such a machine can copy the block as it stands. Memcpy
  // also copes with a source that is not aligned for a double, which is common in the middle of a
  // frame.
  if constexpr (std::endian::native == std::endian::little) {
    if (n) std::memcpy(dst, src, static_cast<std::size_t>(n) * 8);
  } else {
    for (std::uint64_t k = 0; k < n; ++k) dst[k] = element_reel(src + 8 * k);
  }
}

void copier_entiers(int* dst, const std::uint8_t* src, std::uint64_t n) {
  if constexpr (std::endian::native == std::endian::little && sizeof(int) == 4) {
    if (n) std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
  } else {
    for (std::uint64_t k = 0; k < n; ++k) dst[k] = element_entier(src + 4 * k);
  }
}

// Walks the names without any bounds test: analyser has already checked each length against the
// frame.
bool tetes_de_liste(const jeton& j) {
  if (!j.tetes) return true;
  const std::uint8_t* q = j.tetes;
  for (std::uint32_t d = 0; d < j.n; ++d) {
    std::uint32_t t = lire_u32(q);
    if (!egal(q + 4, t, "List")) return false;
    q += 4 + t;
  }
  return true;
}

// A list of integers (reels false) or reals (reels true): packed, or a
// List[...] of plain numbers of the right kind.
template <typename T>
int lire_liste(MLINK l, T** liste, long* n, bool reels) {
  if (!liste || !n) {
    if (l) poser_erreur(l, MLEGSEQ);
    return 0;
  }
  if (!pret_a_lire(l) || !regarder(l)) return 0;
  const jeton& j = l->j;
  int type = type_virtuel(l);
  if (type == MLTKPACKEDINT) {
    T* r = allouer<T>(l, j.nb_elements);
    if (!r) return 0;
    // The choice is made at compile time: an int list takes the block copy, a double list widens
    // each 32-bit element, doubling the size in memory.
    if constexpr (sizeof(T) == 4) {
      copier_entiers(r, j.donnees, j.nb_elements);
    } else {
      for (std::uint64_t k = 0; k < j.nb_elements; ++k) r[k] = element_entier(j.donnees + 4 * k);
    }
    *liste = r;
    *n = static_cast<long>(j.nb_elements);
    consommer_tout(l);
    return 1;
  }
  // Several dimensions or a head other than List do not fit a plain list. Such an array falls
  // through to the MLEGSEQ below with its token kept, and MLGetRealArray can read it after
  // MLClearError.
  if (type == MLTKPACKEDREAL && reels && j.n == 1 && tetes_de_liste(j)) {
    T* r = allouer<T>(l, j.nb_elements);
    if (!r) return 0;
    if constexpr (sizeof(T) == 8) copier_reels(r, j.donnees, j.nb_elements);
    *liste = r;
    *n = static_cast<long>(j.nb_elements);
    consommer_tout(l);
    return 1;
  }
  if (type != MLTKFUNC || !egal(j.tete, j.taille_tete, "List")) {
    poser_erreur(l, MLEGSEQ);
    return 0;
  }
  // The count is copied because j refers to l->j, which the first regarder in the loop overwrites
  // with an element. From the next line on the head is gone: a failure leaves the link inside the
  // list, at the element it stopped on.
  std::uint32_t compte = j.n;
  consommer_tout(l);
  std::vector<T> valeurs;
  try {
    // The announced count may reach ARGUMENTS_MAX before a single element has been seen, so at
    // most 65536 places are reserved ahead. Beyond that the vector grows with what really arrives.
    valeurs.reserve(std::min<std::uint32_t>(compte, 1u << 16));
    for (std::uint32_t k = 0; k < compte; ++k) {
      if (!regarder(l)) return 0;
      int t = type_virtuel(l);
      if (t == MLTKINT) {
        std::int64_t v = static_cast<std::int64_t>(lire_u64(l->j.donnees));
        // Integer tokens carry 64 bits, so 2147483648 is refused for an int list. For a real list
        // the same token is converted to double instead.
        if (!reels && (v < INT_MIN || v > INT_MAX)) {
          poser_erreur(l, MLEGSEQ);
          return 0;
        }
        valeurs.push_back(static_cast<T>(v));
      } else if (t == MLTKREAL && reels) {
        valeurs.push_back(static_cast<T>(element_reel(l->j.donnees)));
      } else {
        poser_erreur(l, MLEGSEQ);
        return 0;
      }
      consommer_tout(l);
    }
  } catch (const std::bad_alloc&) {
    poser_erreur(l, MLEMEM);
    return 0;
  }
  T* r = allouer<T>(l, valeurs.size());
  if (!r) return 0;
  if (!valeurs.empty()) std::memcpy(r, valeurs.data(), valeurs.size() * sizeof(T));
  *liste = r;
  *n = static_cast<long>(valeurs.size());
  return 1;
}

}  // namespace

namespace mlk {

// Makes l->j describe the token at pos, parsing it once and keeping it until it is consumed. A
// parsed token is returned even when an error is set, which is why the public calls test
// pret_a_lire first.
bool regarder(MLINK l) {
  if (l->jeton_pret) return true;
  if (l->erreur) return false;
  for (;;) {
    if (l->pos < l->courante.taille) {
      // Only the rest of the current frame is passed on, so a token cannot run over into the next
      // one. A failure breaks the link through casser, where a wrong type only sets an error that
      // MLClearError lifts.
      if (!analyser(l->courante.d.get() + l->pos, l->courante.taille - l->pos, &l->j)) {
        casser(l, MLEGBAD);
        return false;
      }
      l->jeton_pret = true;
      l->etape = 0;
      return true;
    }
    // Reached when the current frame is used up; an empty frame just goes round the loop again. A
    // true result from pomper must mean that the queue holds a frame, since front() is called
    // without a further test.
    if (l->file.empty() && !pomper(l, true)) return false;
    recycler(l, std::move(l->courante));
    l->courante = std::move(l->file.front());
    l->file.pop_front();
    // octets_file counts the queued frames only, and MLWaitDescriptor compares it with FILE_MAX.
    // The frame leaves the count as it becomes current, not when it has been read.
    l->octets_file -= l->courante.taille;
    l->pos = 0;
  }
}

// For f[x, y] the first call only uncovers the head f as a symbol; pos does not move. The second
// call steps over the whole function token, which brings x next.
void consommer(MLINK l) {
  if (l->j.etiquette == J_FONCTION && l->etape == 0) {
    l->etape = 1;  // the head comes next, as a symbol
  } else {
    l->pos += l->j.taille;
    l->jeton_pret = false;
    l->etape = 0;
  }
  l->entame = false;
}

}  // namespace mlk

extern "C" {

int MLGetNext(MLINK l) {
  if (!pret_a_lire(l)) return MLTKERROR;
  // entame tells that the token was reported but not yet read by a getter, which would have
  // cleared it. On f[1], three calls in a row therefore give MLTKFUNC, MLTKSYM and MLTKINT.
  if (l->entame && l->jeton_pret) consommer(l);
  if (!regarder(l)) return MLTKERROR;
  int t = type_virtuel(l);
  // The end marker is left in place for MLNewPacket or MLNextPacket to take. MLGetType, by
  // contrast, returns MLTKERROR here without setting an error.
  if (t == FIN) {
    poser_erreur(l, MLEGSEQ);
    return MLTKERROR;
  }
  l->entame = true;
  return t;
}

int MLGetType(MLINK l) {
  if (!pret_a_lire(l) || !regarder(l)) return MLTKERROR;
  int t = type_virtuel(l);
  return t == FIN ? MLTKERROR : t;
}

int MLGetArgCount(MLINK l, long* n) {
  if (!regarder_type(l, MLTKFUNC)) return 0;
  if (n) *n = static_cast<long>(l->j.n);
  consommer(l);
  return 1;
}

int MLGetInteger64(MLINK l, std::int64_t* v) {
  if (!regarder_type(l, MLTKINT)) return 0;
  if (v) *v = static_cast<std::int64_t>(lire_u64(l->j.donnees));
  consommer(l);
  return 1;
}

int MLGetInteger(MLINK l, int* v) {
  if (!regarder_type(l, MLTKINT)) return 0;
  std::int64_t x = static_cast<std::int64_t>(lire_u64(l->j.donnees));
  // The token is kept on failure: after MLClearError, MLGetInteger64 can still read the value.
  if (x < INT_MIN || x > INT_MAX) {
    poser_erreur(l, MLEGSEQ);
    return 0;
  }
  if (v) *v = static_cast<int>(x);
  consommer(l);
  return 1;
}

int MLGetReal(MLINK l, double* v) {
  if (!pret_a_lire(l) || !regarder(l)) return 0;
  int t = type_virtuel(l);
  double x;
  if (t == MLTKREAL) {
    x = element_reel(l->j.donnees);
  } else if (t == MLTKINT) {
    // An integer beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    x = static_cast<double>(static_cast<std::int64_t>(lire_u64(l->j.donnees)));
  } else {
    poser_erreur(l, MLEGSEQ);
    return 0;
  }
  if (v) *v = x;
  consommer(l);
  return 1;
}

namespace {

// A C string cannot hold a NUL: cut there, "SysamSP5\0x" would read as
// "SysamSP5". Each NUL is written as the four characters \000 instead, so
// the text stays whole and a string that holds one never equals one that
// holds no backslash.
char* copie_c(MLINK l, const std::uint8_t* p, std::size_t n) {
  const std::size_t nuls = static_cast<std::size_t>(std::count(p, p + n, std::uint8_t{0}));
  if (nuls == 0) return copie_texte(l, p, n);
  char* s = static_cast<char*>(std::malloc(n + 3 * nuls + 1));
  if (!s) {
    poser_erreur(l, MLEMEM);
    return nullptr;
  }
  char* q = s;
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k] != 0) {
      *q++ = static_cast<char>(p[k]);
      continue;
    }
    std::memcpy(q, "\\000", 4);
    q += 4;
  }
  *q = '\0';
  return s;
}

}  // namespace

int MLGetString(MLINK l, const char** s) {
  if (!regarder_type(l, MLTKSTR)) return 0;
  char* c = copie_c(l, l->j.donnees, l->j.n);
  if (!c) return 0;
  if (s)
    *s = c;
  else
    std::free(c);
  consommer(l);
  return 1;
}

int MLGetByteString(MLINK l, const unsigned char** s, int* n, long) {
  if (!regarder_type(l, MLTKSTR)) return 0;
  // A string is bounded by CHAINE_MAX (64 MiB): its length fits an int.
  char* c = copie_texte(l, l->j.donnees, l->j.n);
  if (!c) return 0;
  if (n) *n = static_cast<int>(l->j.n);
  if (s)
    *s = reinterpret_cast<const unsigned char*>(c);
  else
    std::free(c);
  consommer(l);
  return 1;
}

int MLGetSymbol(MLINK l, const char** s) {
  if (!regarder_type(l, MLTKSYM)) return 0;
  const std::uint8_t* p;
  std::size_t n;
  texte(l, &p, &n);
  char* c = copie_texte(l, p, n);
  if (!c) return 0;
  if (s)
    *s = c;
  else
    std::free(c);
  // Serves both a plain symbol and a head uncovered by MLGetArgCount or MLGetNext: in either case
  // the whole wire token is done with, and the first argument comes next.
  consommer_tout(l);
  return 1;
}

// Takes the count and the head in one call, so it needs the function still whole. After
// MLGetArgCount the token counts as a symbol and this call gives MLEGSEQ.
int MLGetFunction(MLINK l, const char** tete, long* n) {
  if (!regarder_type(l, MLTKFUNC)) return 0;
  char* c = copie_texte(l, l->j.tete, l->j.taille_tete);
  if (!c) return 0;
  if (tete)
    *tete = c;
  else
    std::free(c);
  if (n) *n = static_cast<long>(l->j.n);
  consommer_tout(l);
  return 1;
}

int MLCheckFunction(MLINK l, const char* tete, long* n) {
  if (!regarder_type(l, MLTKFUNC)) return 0;
  if (!egal(l->j.tete, l->j.taille_tete, tete)) {
    poser_erreur(l, MLEGSEQ);
    return 0;
  }
  if (n) *n = static_cast<long>(l->j.n);
  consommer_tout(l);
  return 1;
}

int MLGetIntegerList(MLINK l, int** liste, long* n) { return lire_liste<int>(l, liste, n, false); }

int MLGetRealList(MLINK l, double** liste, long* n) {
  return lire_liste<double>(l, liste, n, true);
}

int MLGetRealArray(MLINK l, double** donnees, long** dimensions, char*** tetes, long* profondeur) {
  if (!donnees || !dimensions || !profondeur) {
    if (l) poser_erreur(l, MLEGSEQ);
    return 0;
  }
  if (!pret_a_lire(l) || !regarder(l)) return 0;
  const jeton& j = l->j;
  int type = type_virtuel(l);
  double* d = nullptr;
  long nb_dims = 1;
  long* dims = nullptr;
  if (type == MLTKPACKEDREAL) {
    nb_dims = static_cast<long>(j.n);
    d = allouer<double>(l, j.nb_elements);
    dims = allouer<long>(l, j.n);
    // Both allocations are tried before the test; free accepts null, so whichever succeeded is
    // released. The token has not been consumed at this point.
    if (!d || !dims) {
      std::free(d);
      std::free(dims);
      return 0;
    }
    copier_reels(d, j.donnees, j.nb_elements);
    for (std::uint32_t k = 0; k < j.n; ++k)
      dims[k] = static_cast<long>(lire_u32(j.dimensions + 4 * k));
  } else if (type == MLTKPACKEDINT || type == MLTKFUNC) {
    long n = 0;
    // lire_liste consumes the tokens itself, unlike the packed branch. A flat list of n numbers is
    // returned as one dimension of size n with the head List.
    if (!lire_liste<double>(l, &d, &n, true)) return 0;
    dims = allouer<long>(l, 1);
    if (!dims) {
      std::free(d);
      return 0;
    }
    dims[0] = n;
  } else {
    poser_erreur(l, MLEGSEQ);
    return 0;
  }
  // The heads: one block, the pointers first, then the names.
  std::vector<std::string> noms(static_cast<std::size_t>(nb_dims), "List");
  // The type is tested first because lire_liste may have replaced l->j, to which j refers, by an
  // element of the list.
  if (type == MLTKPACKEDREAL && j.tetes) {
    const std::uint8_t* q = j.tetes;
    for (long k = 0; k < nb_dims; ++k) {
      std::uint32_t t = lire_u32(q);
      noms[static_cast<std::size_t>(k)].assign(reinterpret_cast<const char*>(q + 4), t);
      q += 4 + t;
    }
  }
  // Pointers come first so that they are aligned, and a single free releases everything. Two heads
  // "List" with 8-byte pointers take 2 * 8 + 2 * 5 = 26 bytes.
  std::size_t octets = sizeof(char*) * noms.size();
  for (const auto& s : noms) octets += s.size() + 1;
  char** bloc = static_cast<char**>(std::malloc(octets));
  if (!bloc) {
    std::free(d);
    std::free(dims);
    poser_erreur(l, MLEMEM);
    return 0;
  }
  char* texte_tetes = reinterpret_cast<char*>(bloc + noms.size());
  for (std::size_t k = 0; k < noms.size(); ++k) {
    bloc[k] = texte_tetes;
    std::memcpy(texte_tetes, noms[k].c_str(), noms[k].size() + 1);
    texte_tetes += noms[k].size() + 1;
  }
  // Done last for a packed array, because its dimensions, heads and values were read from the
  // frame until now.
  if (type == MLTKPACKEDREAL) consommer_tout(l);
  *donnees = d;
  *dimensions = dims;
  *profondeur = nb_dims;
  if (tetes)
    *tetes = bloc;
  else
    std::free(bloc);
  return 1;
}

void MLDisownString(MLINK, const char* s) { std::free(const_cast<char*>(s)); }
void MLReleaseByteString(MLINK, const unsigned char* s, int) {
  std::free(const_cast<unsigned char*>(s));
}
void MLDisownSymbol(MLINK, const char* s) { std::free(const_cast<char*>(s)); }
void MLDisownIntegerList(MLINK, int* liste, long) { std::free(liste); }
void MLDisownRealList(MLINK, double* liste, long) { std::free(liste); }
void MLDisownRealArray(MLINK, double* donnees, long* dimensions, char** tetes, long) {
  std::free(donnees);
  std::free(dimensions);
  std::free(tetes);
}

// Skips token by token up to the end marker, whatever the nesting, so no depth is counted.
// Clearing etape is enough for a function whose head was pending: its token is dropped whole. The
// skipped tokens are still parsed, so a garbled one breaks the link here.
int MLNewPacket(MLINK l) {
  if (!pret_a_lire(l)) return 0;
  l->entame = false;
  l->etape = 0;
  while (l->dans_paquet) {
    if (!regarder(l)) return 0;
    if (l->j.etiquette == J_FIN_PAQUET) l->dans_paquet = false;
    consommer_tout(l);
  }
  return 1;
}

int MLNextPacket(MLINK l) {
  if (!pret_a_lire(l)) return ILLEGALPKT;
  // dans_paquet stays true even after the last expression was read, until the end marker itself is
  // taken. In that case this call removes just the marker.
  if (l->dans_paquet && !MLNewPacket(l)) return ILLEGALPKT;
  l->entame = false;
  for (;;) {
    if (!regarder(l)) return ILLEGALPKT;
    if (l->j.etiquette == J_FIN_PAQUET) {  // an empty packet, or a stray end
      consommer_tout(l);
      continue;
    }
    l->dans_paquet = true;
    if (l->j.etiquette == J_FONCTION && l->etape == 0) {
      for (const auto& p : paquets) {
        if (egal(l->j.tete, l->j.taille_tete, p.tete)) {
          consommer_tout(l);
          return p.type;
        }
      }
    }
    return RETURNPKT;  // a bare expression: left to be read whole
  }
}

// reste counts the expressions still to copy, so no recursion is needed. For f[1, g[2]] it goes 1,
// then 2 after f, 1 after the integer, 1 after g and 0 after the last integer. A failure midway
// leaves the tokens already copied in the destination.
int MLTransferExpression(MLINK destination, MLINK source) {
  if (!pret_a_lire(source) || !destination || destination->erreur) return 0;
  source->entame = false;
  std::uint64_t reste = 1;
  while (reste > 0) {
    if (!regarder(source)) return 0;
    const jeton& j = source->j;
    int t = type_virtuel(source);
    if (t == FIN) {
      poser_erreur(source, MLEGSEQ);
      return 0;
    }
    const std::uint8_t* debut = source->courante.d.get() + source->pos;
    bool bon;
    if (t == MLTKFUNC) {
      bon = ecrire_brut(destination, debut, j.taille, j.n);
      reste += j.n;
    } else if (j.etiquette == J_FONCTION) {
      // Only the head is left: it goes as a symbol.
      bon = MLPutSymbol(
                destination,
                std::string(reinterpret_cast<const char*>(j.tete), j.taille_tete).c_str()) != 0;
    } else {
      bon = ecrire_brut(destination, debut, j.taille, 0);
    }
    if (!bon) return 0;
    // Only after the write, since debut and j describe bytes of the current frame. When the write
    // fails, the source still stands on this token.
    consommer_tout(source);
    --reste;
  }
  return 1;
}

}  // extern "C"
