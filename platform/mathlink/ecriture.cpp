// Writing: tokens appended to the frame being built, sent at MLFlush and
// MLEndPacket (and when a frame grows past SEUIL_ENVOI).
#include <bit>

#include "interne.h"

using namespace mlk;

namespace {

// Encodes expressions as tagged tokens in the frame under construction and hands filled frames to
// the transport. A typical put call checks that the link can take a token, validates its
// arguments, reserves the token's full length through place, fills it in little-endian order and
// ends with jeton_ecrit. That last step maintains a_ecrire, the number of expressions still owed
// to open functions, which must be back at zero before MLEndPacket accepts the packet. An error
// set on the link makes later put calls return 0 until it is cleared.
bool symbole_valide(const char* s, std::size_t* n) {
  if (!s) return false;
  *n = std::strlen(s);
  return *n >= 1 && *n <= SYMBOLE_MAX;
}

// The link may take a new token now.
bool pret_a_ecrire(MLINK l) {
  if (!l || l->erreur) return false;
  if (l->chaine_ouverte) {
    poser_erreur(l, MLEPBTK);
    return false;
  }
  // An empty frame first receives room for its header, so tokens start after it and place can
  // subtract ENTETE to get the payload size.
  if (l->trame.taille == 0 && !l->trame.ajouter(ENTETE)) {
    poser_erreur(l, MLEMEM);
    return false;
  }
  return true;
}

// Room for a token of n bytes in the frame being built.
std::uint8_t* place(MLINK l, std::uint64_t n) {
  // Such a token would not fit even in an empty frame, so it is refused before anything is sent.
  if (n > TRAME_MAX) {
    poser_erreur(l, MLETOOBIG);
    return nullptr;
  }
  if (l->trame.taille - ENTETE + n > TRAME_MAX) {
    // Tokens never straddle frames: send what is there first.
    if (!connecter_si_besoin(l) || !clore_trame(l) || !envoyer_pret(l)) return nullptr;
  }
  // The pointer leads into the frame's own buffer: fill it before the frame grows again or is
  // closed.
  std::uint8_t* p = l->trame.ajouter(static_cast<std::size_t>(n));
  if (!p) poser_erreur(l, MLEMEM);
  return p;
}

// A whole expression token is in: count it against the open functions.
int jeton_ecrit(MLINK l, std::int64_t arguments) {
  // The token settles one owed expression, then adds its own arguments. A top-level function of 2
  // arguments takes the count from 0 to 2, and two integers bring it back to 0. The test keeps a
  // top-level token from making it negative.
  if (l->a_ecrire > 0) --l->a_ecrire;
  l->a_ecrire += arguments;
  // The token is already in the frame here, so a 0 from this branch reports a failed send, not a
  // token left out.
  if (l->trame.taille - ENTETE >= SEUIL_ENVOI) {
    if (!connecter_si_besoin(l) || !clore_trame(l) || !envoyer_pret(l)) return 0;
  }
  return 1;
}

// Tag, u32 length, then the bytes without a terminator: "abc" takes 8 bytes. Callers have already
// run pret_a_ecrire and bounded n.
int ecrire_texte(MLINK l, std::uint8_t etiquette, const void* s, std::size_t n) {
  std::uint8_t* p = place(l, 5 + std::uint64_t(n));
  if (!p) return 0;
  p[0] = etiquette;
  ecrire_u32(p + 1, static_cast<std::uint32_t>(n));
  if (n) std::memcpy(p + 5, s, n);
  return jeton_ecrit(l, 0);
}

int ecrire_nombre(MLINK l, std::uint8_t etiquette, std::uint64_t bits) {
  if (!pret_a_ecrire(l)) return 0;
  std::uint8_t* p = place(l, 9);
  if (!p) return 0;
  p[0] = etiquette;
  ecrire_u64(p + 1, bits);
  return jeton_ecrit(l, 0);
}

// Little-endian elements of 4 or 8 bytes, in one copy where the machine is
// little-endian already.
template <typename T>
void copier_le(std::uint8_t* dst, const T* src, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    // An empty list may come with a null pointer, which memcpy must not receive.
    if (n) std::memcpy(dst, src, n * sizeof(T));
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t v = 0;
      std::memcpy(&v, &src[k], sizeof(T));
      for (std::size_t b = 0; b < sizeof(T); ++b)
        dst[k * sizeof(T) + b] = std::uint8_t(v >> (8 * b));
    }
  }
}

}  // namespace

namespace mlk {

// A token copied as it came from another link (MLTransferExpression).
bool ecrire_brut(MLINK l, const std::uint8_t* octets, std::size_t n, std::int64_t arguments) {
  // The bytes are not parsed here: the caller must pass one whole token, with its true argument
  // count, or a_ecrire no longer matches the stream.
  if (!pret_a_ecrire(l)) return false;
  std::uint8_t* p = place(l, n);
  if (!p) return false;
  std::memcpy(p, octets, n);
  return jeton_ecrit(l, arguments) != 0;
}

}  // namespace mlk

extern "C" {

int MLPutFunction(MLINK l, const char* tete, int nb_arguments) {
  if (!pret_a_ecrire(l)) return 0;
  std::size_t n;
  // The sign is tested before the cast, which would turn a negative count into a large positive
  // one.
  if (!symbole_valide(tete, &n) || nb_arguments < 0 ||
      static_cast<std::uint32_t>(nb_arguments) > ARGUMENTS_MAX) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  // Tag, argument count, name length, name: a head of 4 letters takes 13 bytes.
  std::uint8_t* p = place(l, 9 + std::uint64_t(n));
  if (!p) return 0;
  p[0] = J_FONCTION;
  ecrire_u32(p + 1, static_cast<std::uint32_t>(nb_arguments));
  ecrire_u32(p + 5, static_cast<std::uint32_t>(n));
  std::memcpy(p + 9, tete, n);
  return jeton_ecrit(l, nb_arguments);
}

int MLPutString(MLINK l, const char* s) {
  if (!pret_a_ecrire(l)) return 0;
  if (!s) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  std::size_t n = std::strlen(s);
  if (n > CHAINE_MAX) {
    poser_erreur(l, MLETOOBIG);
    return 0;
  }
  return ecrire_texte(l, J_CHAINE, s, n);
}

int MLPutSymbol(MLINK l, const char* s) {
  if (!pret_a_ecrire(l)) return 0;
  std::size_t n;
  if (!symbole_valide(s, &n)) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  return ecrire_texte(l, J_SYMBOLE, s, n);
}

// Integers have a single wire form of 64 bits, so an int is sign-extended first.
int MLPutInteger(MLINK l, int v) { return MLPutInteger64(l, v); }

int MLPutInteger64(MLINK l, std::int64_t v) {
  return ecrire_nombre(l, J_ENTIER, static_cast<std::uint64_t>(v));
}

// The bit pattern travels unchanged, so NaN and negative zero are kept.
int MLPutReal(MLINK l, double v) {
  return ecrire_nombre(l, J_REEL, std::bit_cast<std::uint64_t>(v));
}

// Opens a text sent in pieces. The pieces gather in morceaux, outside the frame, and until the
// last one pret_a_ecrire rejects any other token.
int MLPutNext(MLINK l, int type) {
  if (!pret_a_ecrire(l)) return 0;
  if (type != MLTKSTR && type != MLTKSYM) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  l->chaine_ouverte = true;
  l->type_chaine = type == MLTKSTR ? J_CHAINE : J_SYMBOLE;
  l->morceaux.clear();
  return 1;
}

// restants is what will still follow this piece: "abcde" sent as 3 then 2 bytes passes 2, then 0,
// and the 0 completes the token. pret_a_ecrire cannot be used on entry, since it rejects an open
// text.
int MLPut8BitCharacters(MLINK l, long restants, const unsigned char* s, long n) {
  if (!l || l->erreur) return 0;
  if (!l->chaine_ouverte || restants < 0 || n < 0 || (n > 0 && !s)) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  // Counting the announced bytes too refuses an oversized text at once, not after most of it has
  // been gathered.
  std::uint64_t total = l->morceaux.size() + std::uint64_t(n) + std::uint64_t(restants);
  std::uint32_t borne = l->type_chaine == J_CHAINE ? CHAINE_MAX : SYMBOLE_MAX;
  if (total > borne) {
    // Closed before the error is set, so that clearing the error leaves the link ready for a new
    // token.
    l->chaine_ouverte = false;
    poser_erreur(l, MLETOOBIG);
    return 0;
  }
  try {
    if (restants > 0 && l->morceaux.capacity() < total)
      l->morceaux.reserve(static_cast<std::size_t>(total));
    l->morceaux.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    l->chaine_ouverte = false;
    poser_erreur(l, MLEMEM);
    return 0;
  }
  if (restants > 0) return 1;
  // Must come before pret_a_ecrire below, which would otherwise reject the very text being
  // finished.
  l->chaine_ouverte = false;
  if (l->type_chaine == J_SYMBOLE && l->morceaux.empty()) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  if (!pret_a_ecrire(l)) return 0;
  int r = ecrire_texte(l, l->type_chaine, l->morceaux.data(), l->morceaux.size());
  l->morceaux.clear();
  // One long text should not hold more than 1 MiB for the rest of the link's life.
  if (l->morceaux.capacity() > (1u << 20)) l->morceaux.shrink_to_fit();
  return r;
}

int MLPutIntegerList(MLINK l, const int* liste, long n) {
  if (!pret_a_ecrire(l)) return 0;
  if (n < 0 || (n > 0 && !liste)) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  // Three integers take 17 bytes. The list counts as one expression, whatever its length.
  std::uint64_t octets = 5 + 4 * std::uint64_t(n);
  std::uint8_t* p = place(l, octets);
  if (!p) return 0;
  p[0] = J_LISTE_ENTIERS;
  ecrire_u32(p + 1, static_cast<std::uint32_t>(n));
  copier_le(p + 5, liste, static_cast<std::size_t>(n));
  return jeton_ecrit(l, 0);
}

int MLPutRealList(MLINK l, const double* liste, long n) {
  long dimensions[1] = {n};
  return MLPutRealArray(l, liste, dimensions, nullptr, 1);
}

// One token holds the tag, depth, dimensions, a flag for heads, the heads if needed, then the
// elements. A 2 by 3 array without heads takes 1 + 4 + 8 + 1 + 48 = 62 bytes.
int MLPutRealArray(MLINK l, const double* donnees, const long* dimensions, const char** tetes,
                   long profondeur) {
  if (!pret_a_ecrire(l)) return 0;
  if (profondeur < 1 || static_cast<unsigned long>(profondeur) > PROFONDEUR_MAX || !dimensions) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  std::uint64_t nb = 1;
  for (long k = 0; k < profondeur; ++k) {
    if (dimensions[k] < 0) {
      poser_erreur(l, MLEPBTK);
      return 0;
    }
    // Bounding each dimension before the multiplication keeps the 64-bit product from overflowing.
    if (static_cast<std::uint64_t>(dimensions[k]) > TRAME_MAX / 8) {
      poser_erreur(l, MLETOOBIG);
      return 0;
    }
    nb *= static_cast<std::uint64_t>(dimensions[k]);
    if (nb > TRAME_MAX / 8) {
      poser_erreur(l, MLETOOBIG);
      return 0;
    }
  }
  if (nb > 0 && !donnees) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  // Heads other than List travel with the array; plain lists carry none.
  bool avec_tetes = false;
  std::uint64_t octets_tetes = 0;
  if (tetes) {
    for (long k = 0; k < profondeur; ++k) {
      std::size_t n;
      if (!symbole_valide(tetes[k], &n)) {
        poser_erreur(l, MLEPBTK);
        return 0;
      }
      // A single other head is enough for all of them to be written, the List ones included.
      if (std::strcmp(tetes[k], "List") != 0) avec_tetes = true;
      octets_tetes += 4 + n;
    }
  }
  std::uint64_t octets =
      1 + 4 + 4 * std::uint64_t(profondeur) + 1 + (avec_tetes ? octets_tetes : 0) + 8 * nb;
  // A bulk array goes out from the caller's memory, straight after the
  // frame that holds its header: no copy into the frame.
  const bool direct = std::endian::native == std::endian::little && 8 * nb >= ENVOI_DIRECT;
  // A listening link accepts its peer before the header is written, so a failure here leaves no
  // half array in the frame.
  if (direct && !connecter_si_besoin(l)) return 0;
  // Room is judged with the elements included, because the frame's length will count them, while
  // place is asked only for the header.
  if (direct && l->trame.taille - ENTETE + octets > TRAME_MAX) {
    if (!clore_trame(l) || !envoyer_pret(l)) return 0;
  }
  std::uint8_t* p = place(l, direct ? octets - 8 * nb : octets);
  if (!p) return 0;
  std::uint8_t* q = p;
  *q++ = J_TABLEAU_REELS;
  ecrire_u32(q, static_cast<std::uint32_t>(profondeur));
  q += 4;
  for (long k = 0; k < profondeur; ++k, q += 4)
    ecrire_u32(q, static_cast<std::uint32_t>(dimensions[k]));
  *q++ = avec_tetes ? 1 : 0;
  if (avec_tetes) {
    for (long k = 0; k < profondeur; ++k) {
      std::size_t n = std::strlen(tetes[k]);
      ecrire_u32(q, static_cast<std::uint32_t>(n));
      std::memcpy(q + 4, tetes[k], n);
      q += 4 + n;
    }
  }
  if (direct) {
    const auto n = static_cast<std::size_t>(8 * nb);
    // The closed frame announces n bytes still to come, so the elements must be the next thing
    // sent.
    if (!clore_trame(l, n)) {
      casser(l, MLEMEM);  // the array's header is written, its elements cannot follow
      return 0;
    }
    // The token is whole on the wire (or queued whole) even when this fails.
    const bool envoye = envoyer_a_la_suite(l, reinterpret_cast<const std::uint8_t*>(donnees), n);
    // Counted whatever the send returned: a_ecrire follows what the stream holds.
    const int compte = jeton_ecrit(l, 0);
    return envoye ? compte : 0;
  }
  copier_le(q, donnees, static_cast<std::size_t>(nb));
  return jeton_ecrit(l, 0);
}

int MLEndPacket(MLINK l) {
  if (!pret_a_ecrire(l)) return 0;
  // A function of 2 arguments followed by one integer leaves 1 here, and the packet is refused.
  if (l->a_ecrire != 0) {
    poser_erreur(l, MLEPBTK);
    return 0;
  }
  // The end mark is no expression, so it bypasses jeton_ecrit.
  std::uint8_t* p = place(l, 1);
  if (!p) return 0;
  *p = J_FIN_PAQUET;
  return MLFlush(l);
}

// Open functions are no obstacle: the tokens written so far leave now and the rest follow in later
// frames.
int MLFlush(MLINK l) {
  if (!l || l->erreur) return 0;
  if (!connecter_si_besoin(l) || !clore_trame(l) || !envoyer_pret(l)) return 0;
  return 1;
}

// The message gets a control frame of its own and does not close the frame being built, so it can
// overtake tokens still held there.
int MLPutMessage(MLINK l, int message) {
  if (!l || l->casse) return 0;
  if (!connecter_si_besoin(l)) return 0;
  std::uint8_t p[TAILLE_MESSAGE];
  ecrire_u32(p, static_cast<std::uint32_t>(message));
  ecrire_u32(p + 4, 0);
  // ajouter_trame_controle returns nothing; a changed error code is how its failure shows.
  int avant = l->erreur;
  ajouter_trame_controle(l, TRAME_MESSAGE, p, TAILLE_MESSAGE);
  if (l->erreur != avant) return 0;
  // Sent even while the link holds a clearable error: it is out of band.
  int garde = l->erreur;
  // The older error is hidden during the send, then put back unless the send raised its own.
  l->erreur = MLEOK;
  bool bon = envoyer_pret(l);
  if (!l->casse && l->erreur == MLEOK) l->erreur = garde;
  return bon ? 1 : 0;
}

}  // extern "C"
