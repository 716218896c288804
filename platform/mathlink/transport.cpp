// Frames on the socket: receiving and checking them, queueing data frames,
// handing messages to the handler, sending what was written, and the waits
// that call the yield function.
#include <algorithm>
#include <chrono>
#include <new>

#include "interne.h"

namespace mlk {

bool tampon::reserver(std::size_t n) {
  if (n <= capacite) return true;
  std::size_t c = capacite < 4096 ? 4096 : capacite;
  while (c < n) c = c > (SIZE_MAX / 2) ? n : c * 2;
  std::uint8_t* nouveau = new (std::nothrow) std::uint8_t[c];
  if (!nouveau) return false;
  if (taille) std::memcpy(nouveau, d.get(), taille);
  d.reset(nouveau);
  capacite = c;
  return true;
}

std::uint8_t* tampon::ajouter(std::size_t n) {
  if (n > SIZE_MAX - taille || !reserver(taille + n)) return nullptr;
  std::uint8_t* p = d.get() + taille;
  taille += n;
  return p;
}

void poser_erreur(MLINK l, int code) {
  if (!l->erreur) l->erreur = code;
}

void casser(MLINK l, int code) {
  if (!l->casse) {
    l->erreur = code;
    l->casse = true;
  }
}

void recycler(MLINK l, tampon&& t) {
  // Keep a couple of buffers for the next frames, unless they are huge.
  if (t.capacite && t.capacite <= (32u << 20) && l->recycles.size() < 2) {
    t.vider();
    l->recycles.push_back(std::move(t));
  }
  t.liberer();
}

namespace {

using horloge = std::chrono::steady_clock;

tampon tampon_neuf(MLINK l) {
  if (l->recycles.empty()) return tampon{};
  tampon t = std::move(l->recycles.back());
  l->recycles.pop_back();
  return t;
}

// Calls the yield function; true when it asks to give up.
bool ceder(MLINK l, horloge::time_point* dernier) {
  *dernier = horloge::now();
  if (!l->attente || l->dans_rappel) return false;
  l->dans_rappel = true;
  int r = l->attente(l, nullptr);
  l->dans_rappel = false;
  if (r) {
    poser_erreur(l, MLEABORT);
    return true;
  }
  return false;
}

bool temps_de_ceder(horloge::time_point dernier) {
  return horloge::now() - dernier >= std::chrono::milliseconds(PERIODE_MS);
}

void remettre_message(MLINK l, int code, int argument) {
  if (!l->messages || l->dans_rappel) return;
  l->dans_rappel = true;
  l->messages(l, code, argument);
  l->dans_rappel = false;
}

// A whole frame has arrived in l->charge.
bool frame_complete(MLINK l, std::vector<std::pair<int, int>>* messages) {
  std::uint32_t n = l->attendu;
  const std::uint8_t* p = l->charge.d.get();
  switch (l->type_trame) {
    case TRAME_BONJOUR:
      if (l->bonjour_recu || n != TAILLE_BONJOUR || std::memcmp(p, MAGIE, 4) != 0 ||
          lire_u32(p + 4) != VERSION) {
        casser(l, MLEGBAD);
        return false;
      }
      l->bonjour_recu = true;
      l->charge.vider();
      return true;
    case TRAME_MESSAGE:
      messages->emplace_back(static_cast<int>(lire_u32(p)), static_cast<int>(lire_u32(p + 4)));
      l->charge.vider();
      return true;
    case TRAME_DONNEES:
      l->octets_file += n;
      l->file.push_back(std::move(l->charge));
      l->charge = tampon_neuf(l);
      return true;
    default:
      casser(l, MLEGBAD);
      return false;
  }
}

// Takes a checked header; false when the stream is garbled.
bool entete_lu(MLINK l) {
  l->nb_entete = 0;
  l->type_trame = l->entete[0];
  l->attendu = lire_u32(l->entete + 1);
  bool bon;
  switch (l->type_trame) {
    case TRAME_BONJOUR:
      bon = l->attendu == TAILLE_BONJOUR;
      break;
    case TRAME_MESSAGE:
      bon = l->attendu == TAILLE_MESSAGE && l->bonjour_recu;
      break;
    case TRAME_DONNEES:
      bon = l->attendu <= TRAME_MAX && l->bonjour_recu;
      break;
    default:
      bon = false;
  }
  // The first frame must be the greeting: anything else is not our peer.
  if (!bon || (!l->bonjour_recu && l->type_trame != TRAME_BONJOUR)) {
    casser(l, MLEGBAD);
    return false;
  }
  l->charge.vider();
  if (l->attendu == 0) return true;  // an empty data frame carries nothing
  l->dans_charge = true;
  return true;
}

// Room for the next bytes of the payload: the buffer grows with what has
// actually arrived, so a hostile length costs nothing until it is sent.
std::uint8_t* place_charge(MLINK l, std::size_t* dispo) {
  std::size_t reste = l->attendu - l->charge.taille;
  // Up to SEUIL_ENVOI the whole payload is reserved at once (address space
  // only until bytes arrive): growing step by step would copy a matrix again
  // at each step. Beyond, the buffer grows with what arrives.
  std::size_t voulu =
      l->attendu <= SEUIL_ENVOI
          ? l->attendu
          : l->charge.taille +
                (reste < (256u << 10)
                     ? reste
                     : std::max<std::size_t>(256u << 10, std::min(reste, l->charge.taille)));
  if (!l->charge.reserver(voulu)) return nullptr;
  *dispo = std::min(reste, l->charge.capacite - l->charge.taille);
  return l->charge.d.get() + l->charge.taille;
}

// Frames the bytes of brut; false on a garbled stream or memory shortage.
bool decouper(MLINK l, std::vector<std::pair<int, int>>* messages) {
  while (l->brut_debut < l->brut_fin) {
    std::size_t dispo = l->brut_fin - l->brut_debut;
    const std::uint8_t* src = l->brut.data() + l->brut_debut;
    if (!l->dans_charge) {
      std::size_t k = std::min(dispo, ENTETE - l->nb_entete);
      std::memcpy(l->entete + l->nb_entete, src, k);
      l->nb_entete += k;
      l->brut_debut += k;
      if (l->nb_entete == ENTETE && !entete_lu(l)) return false;
      continue;
    }
    std::size_t place;
    std::uint8_t* dst = place_charge(l, &place);
    if (!dst) {
      casser(l, MLEMEM);
      return false;
    }
    std::size_t k = std::min(dispo, place);
    std::memcpy(dst, src, k);
    l->charge.taille += k;
    l->brut_debut += k;
    if (l->charge.taille == l->attendu) {
      l->dans_charge = false;
      if (!frame_complete(l, messages)) return false;
    }
  }
  l->brut_debut = l->brut_fin = 0;
  return true;
}

// One recv: >0 bytes taken, 0 nothing there, -1 end of stream or failure.
// With attendre, the recv itself waits up to PERIODE_MS for the first byte.
long lire_une_fois(MLINK l, bool attendre) {
  std::vector<std::pair<int, int>> messages;
  long r;
  if (l->dans_charge && l->attendu - l->charge.taille >= (64u << 10)) {
    // Bulk payload: straight into the frame's buffer, no intermediate copy.
    std::size_t place;
    std::uint8_t* dst = place_charge(l, &place);
    if (!dst) {
      casser(l, MLEMEM);
      return -1;
    }
    r = prise::recevoir(l->prise, dst, place, attendre);
    if (r > 0) {
      l->charge.taille += static_cast<std::size_t>(r);
      if (l->charge.taille == l->attendu) {
        l->dans_charge = false;
        if (!frame_complete(l, &messages)) return -1;
      }
    }
  } else {
    if (l->brut.size() < (64u << 10)) l->brut.resize(64u << 10);
    r = prise::recevoir(l->prise, l->brut.data(), l->brut.size(), attendre);
    if (r > 0) {
      l->brut_debut = 0;
      l->brut_fin = static_cast<std::size_t>(r);
      if (!decouper(l, &messages)) return -1;
    }
  }
  for (auto [code, argument] : messages) remettre_message(l, code, argument);
  // A message may change what the yield function answers (a terminate
  // message ends the wait): the next blocking wait asks it first, not a
  // receive timeout later.
  if (!messages.empty()) l->derniere_cession = INT64_MIN / 2;
  if (r == prise::BLOQUE) return 0;
  if (r == 0) {
    l->fin_flux = true;
    return -1;
  }
  if (r < 0) {
    l->fin_flux = true;
    return -1;
  }
  return r;
}

}  // namespace

bool connecter_si_besoin(MLINK l) {
  if (l->casse) return false;
  if (l->prise == prise::invalide) {
    if (l->prise_ecoute == prise::invalide) {
      casser(l, MLEDEAD);
      return false;
    }
    horloge::time_point dernier = horloge::now();
    for (;;) {
      prise::socket_t client;
      int r = prise::accepter(l->prise_ecoute, &client);
      if (r < 0) {
        casser(l, MLECONNECT);
        return false;
      }
      if (r > 0) {
        l->prise = client;
        break;
      }
      if (ceder(l, &dernier)) return false;
      prise::attendre(l->prise_ecoute, prise::LECTURE, PERIODE_MS);
    }
    // One peer only: nobody else may connect afterwards.
    prise::fermer(l->prise_ecoute);
    l->prise_ecoute = prise::invalide;
  }
  if (!l->bonjour_envoye) {
    std::uint8_t p[TAILLE_BONJOUR];
    std::memcpy(p, MAGIE, 4);
    ecrire_u32(p + 4, VERSION);
    ajouter_trame_controle(l, TRAME_BONJOUR, p, TAILLE_BONJOUR);
    if (l->erreur) return false;
    l->bonjour_envoye = true;
  }
  return true;
}

bool pomper(MLINK l, bool bloquant) {
  if (l->casse) return false;
  if (l->prise == prise::invalide) {
    // A listening link that nobody reached yet: only a blocking read waits.
    if (!bloquant) return true;
    if (!connecter_si_besoin(l)) return false;
  }
  // A blocking read lets the recv itself wait (one system call for an
  // awaited packet, as a raw blocking read). It yields first when PERIODE_MS
  // have passed since the link's last yield, so that calls following each
  // other closely still let the yield function run that often without
  // paying for it on every call; again after each empty wait, and at least
  // every PERIODE_MS while bytes trickle. That clock is the coarse one, which
  // costs nothing on the way of a call (a precise one cost 4 % of a round
  // trip on a virtual machine).
  bool attente_vide = false;
  for (;;) {
    if (bloquant && !l->file.empty()) return true;
    if (!bloquant && l->octets_file > FILE_MAX) return true;
    if (l->fin_flux) {
      if (!bloquant) return true;
      casser(l, MLEDEAD);
      return false;
    }
    if (bloquant && (attente_vide || prise::millisecondes() - l->derniere_cession >= PERIODE_MS)) {
      horloge::time_point quand;
      if (ceder(l, &quand)) return false;
      l->derniere_cession = prise::millisecondes();
      attente_vide = false;
    }
    long r = lire_une_fois(l, bloquant);
    if (l->casse) return false;
    if (r != 0) continue;  // bytes taken, or fin_flux set: handled above
    if (!bloquant) return true;
    attente_vide = true;
  }
}

void ajouter_trame_controle(MLINK l, std::uint8_t type, const std::uint8_t* p, std::uint32_t n) {
  if (l->pret_pos == l->pret.taille) {
    l->pret.vider();
    l->pret_pos = 0;
  }
  std::uint8_t* q = l->pret.ajouter(ENTETE + n);
  if (!q) {
    poser_erreur(l, MLEMEM);
    return;
  }
  q[0] = type;
  ecrire_u32(q + 1, n);
  std::memcpy(q + ENTETE, p, n);
}

bool clore_trame(MLINK l, std::size_t a_suivre) {
  if (l->trame.taille <= ENTETE && a_suivre == 0) return true;
  std::size_t n = l->trame.taille - ENTETE + a_suivre;
  l->trame.d[0] = TRAME_DONNEES;
  ecrire_u32(l->trame.d.get() + 1, static_cast<std::uint32_t>(n));
  if (l->pret_pos == l->pret.taille) {
    // Nothing waiting: the frame's own buffer goes out as it is.
    std::swap(l->pret, l->trame);
    l->pret_pos = 0;
  } else {
    std::uint8_t* q = l->pret.ajouter(l->trame.taille);
    if (!q) {
      poser_erreur(l, MLEMEM);
      return false;
    }
    std::memcpy(q, l->trame.d.get(), l->trame.taille);
  }
  l->trame.vider();
  std::uint8_t* h = l->trame.ajouter(ENTETE);
  if (!h) {
    poser_erreur(l, MLEMEM);
    return false;
  }
  return true;
}

namespace {

// Sends p[*fait..n); false when the peer is gone or the yield function gave
// up (*fait then tells how far it got).
bool envoyer_depuis(MLINK l, const std::uint8_t* p, std::size_t n, std::size_t* fait) {
  // The clock is read only once a send leaves something behind: a frame
  // that goes in one send (every call's reply) costs no clock read.
  horloge::time_point dernier{};
  bool date = false;
  while (*fait < n) {
    long r = prise::envoyer(l->prise, p + *fait, n - *fait);
    if (r > 0) {
      *fait += static_cast<std::size_t>(r);
      if (*fait == n) break;
      if (!date) {
        dernier = horloge::now();
        date = true;
      } else if (temps_de_ceder(dernier) && ceder(l, &dernier)) {
        return false;
      }
      continue;
    }
    if (r == prise::ECHEC) {
      casser(l, MLEDEAD);
      return false;
    }
    if (ceder(l, &dernier)) return false;
    date = true;
    // While the peer does not read, keep reading what it sends: its messages
    // reach us, and two peers writing at once cannot wait on each other.
    int pret = prise::attendre(l->prise, prise::LECTURE | prise::ECRITURE, PERIODE_MS);
    if ((pret & prise::LECTURE) && !l->fin_flux && l->octets_file <= FILE_MAX) {
      lire_une_fois(l, false);
      if (l->casse) return false;
    }
  }
  return true;
}

}  // namespace

bool envoyer_pret(MLINK l) {
  if (l->casse) return false;
  if (!envoyer_depuis(l, l->pret.d.get(), l->pret.taille, &l->pret_pos)) return false;
  l->pret.vider();
  l->pret_pos = 0;
  if (l->pret.capacite > (64u << 20)) l->pret.liberer();
  return true;
}

bool envoyer_a_la_suite(MLINK l, const std::uint8_t* octets, std::size_t n) {
  if (!envoyer_pret(l)) {
    if (l->casse) return false;
    // Still waiting for the peer: the bytes wait too, after the rest.
    std::uint8_t* q = l->pret.ajouter(n);
    if (!q) {
      casser(l, MLEMEM);  // the frame's header already counts them
      return false;
    }
    std::memcpy(q, octets, n);
    return false;
  }
  std::size_t fait = 0;
  if (envoyer_depuis(l, octets, n, &fait)) return true;
  if (l->casse) return false;
  // The yield function gave up halfway: what is left waits in the queue,
  // so that the stream stays whole for the next flush.
  std::uint8_t* q = l->pret.ajouter(n - fait);
  if (!q) {
    casser(l, MLEMEM);
    return false;
  }
  std::memcpy(q, octets + fait, n - fait);
  return false;
}

}  // namespace mlk
