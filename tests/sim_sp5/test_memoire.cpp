// The sample memory that owes a constant acquisition's words instead of
// writing them: whatever the order of acquisitions, loads and reads, every
// read gives what eager writes would have left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "memoire.h"

namespace {

using sp5_simule::masque_adresse;
using sp5_simule::memoire_echantillons;
using sp5_simule::taille_memoire;

// Eager writes, word by word: what the memory must look like.
struct modele {
  // The parentheses select the count-and-value constructor; braces would be read as a list of two
  // elements. Words never written are expected to be 0.
  std::vector<std::uint16_t> mots = std::vector<std::uint16_t>(taille_memoire, 0);
  void devoir(std::uint32_t base, std::uint64_t indice, std::uint32_t n, const std::uint16_t* trame,
              int nb_voies) {
    // The address and the channel both follow from the index within the acquisition, not from the
    // place in the transfer: with 8 channels, a transfer starting at index 100 begins with
    // `trame[4]`.
    for (std::uint64_t i = indice; i < indice + n; ++i)
      mots[(base + i) & masque_adresse] = trame[i % static_cast<std::uint64_t>(nb_voies)];
  }
  void copier(std::uint32_t adresse, const std::uint16_t* m, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) mots[(adresse + k) & masque_adresse] = m[k];
  }
};

// Holds the memory under test beside its model. Any write made directly to one must be made to the
// other, or the comparison means nothing.
struct paire {
  memoire_echantillons memoire;
  modele attendu;
  // It tells the memory which acquisition the words belong to, so it must change when a new one
  // starts and stay the same while one goes on.
  std::uint64_t numero = 0;  // of the acquisition under way
  void devoir(std::uint32_t base, std::uint64_t indice, std::uint32_t n, const std::uint16_t* trame,
              int nb_voies) {
    memoire.devoir(numero, base, indice, n, trame, nb_voies);
    attendu.devoir(base, indice, n, trame, nb_voies);
  }
  // Words [debut, debut + mots) of the acquisition under way, in transfers
  // of `taille` words.
  void suite(std::uint32_t base, std::uint64_t debut, std::uint64_t mots, std::uint32_t taille,
             const std::uint16_t* trame, int nb_voies) {
    // The last transfer is cut to what remains: 262140 words by 100 end with one of 40. When
    // `taille` is not a multiple of `nb_voies`, transfers start in mid-frame: by 256 with 3
    // channels, the second begins with `trame[1]`.
    for (std::uint64_t i = debut; i < debut + mots; i += taille)
      devoir(base, i, static_cast<std::uint32_t>(std::min<std::uint64_t>(taille, debut + mots - i)),
             trame, nb_voies);
  }
  // A new acquisition's words from index 0.
  void acquisition(std::uint32_t base, std::uint64_t mots, std::uint32_t taille,
                   const std::uint16_t* trame, int nb_voies) {
    ++numero;
    suite(base, 0, mots, taille, trame, nb_voies);
  }
  void tout_comparer() {
    // The ASSERT leaves this helper at the first wrong address, which avoids one message per word.
    for (std::uint32_t a = 0; a < taille_memoire; ++a)
      ASSERT_EQ(memoire.lire(a), attendu.mots[a]) << "address " << a;
  }
};

// The two frames share no value and contain no zero, so a stale, misplaced or unwritten word shows
// up in the comparison.
constexpr std::array<std::uint16_t, 8> trame_a{0x1230, 0x4560, 0x7890, 0xABC0,
                                               0xDEF0, 0x1110, 0x2220, 0x3330};
constexpr std::array<std::uint16_t, 8> trame_b{0x0010, 0x0020, 0x0030, 0x0040,
                                               0x0050, 0x0060, 0x0070, 0x0080};

TEST(MemoireEchantillons, SuitesDAcquisitionsPuisLecture) {
  struct cas {
    const char* nom;
    std::function<void(paire&)> faire;
  };
  const std::vector<cas> tous = {
      {"repeated full memory, one channel",
       [](paire& p) {
         for (int k = 0; k < 3; ++k) p.acquisition(0, 262100, 100, trame_a.data(), 1);
       }},
      {"a longer acquisition, then a shorter one over its start",
       [](paire& p) {
         p.acquisition(5, 262140, 100, trame_a.data(), 4);
         // Covers addresses 5 to 1004 only. From 1005 on, the words of the first acquisition must
         // remain, still in step with its 4 channels.
         p.acquisition(5, 1000, 100, trame_b.data(), 2);
       }},
      {"more words than the memory holds, wrapping over itself",
       [](paire& p) { p.acquisition(262000, 600000, 256, trame_a.data(), 3); }},
      {"three acquisitions at different bases",
       [](paire& p) {
         p.acquisition(100, 5000, 100, trame_a.data(), 1);
         p.acquisition(4000, 3000, 96, trame_b.data(), 8);
         p.acquisition(262143, 2000, 100, trame_a.data(), 5);
       }},
      {"words dropped in the middle (the index jumps)",
       [](paire& p) {
         p.acquisition(7, 700, 100, trame_a.data(), 7);
         // Indices 700 to 1399 are skipped under the same acquisition number, so addresses 707 to
         // 1406 must keep their zeros.
         p.suite(7, 1400, 700, 100, trame_a.data(), 7);
         p.acquisition(7, 300, 100, trame_b.data(), 7);
       }},
  };
  for (const cas& c : tous) {
    // Names the case in a failure, since the assertion itself sits in a shared helper.
    SCOPED_TRACE(c.nom);
    paire p;
    c.faire(p);
    p.tout_comparer();
  }
}

TEST(MemoireEchantillons, ChargementsEtLecturesEntreLesAcquisitions) {
  paire p;
  p.acquisition(0, 262100, 100, trame_a.data(), 2);
  // A load over part of it: the owed words under it are written first.
  const std::vector<std::uint16_t> forme = {1, 2, 3, 4, 5, 6, 7};
  p.memoire.copier(262140, forme.data(), 7);
  p.attendu.copier(262140, forme.data(), 7);
  // Address 10 lies among the words owed by the first acquisition.
  p.memoire.ecrire(10, 0xFFFF);
  p.attendu.mots[10] = 0xFFFF;
  p.acquisition(262100, 100, 100, trame_b.data(), 1);
  // A read between acquisitions: the last one covered the loaded word here, so 0x0010 is expected
  // and not 2.
  EXPECT_EQ(p.memoire.lire(262141), p.attendu.mots[262141]);
  // Covers addresses 3 to 52, so address 10 ends as index 7 of 3 channels, `trame_a[1]`, and no
  // longer 0xFFFF.
  p.acquisition(3, 50, 10, trame_a.data(), 3);
  p.tout_comparer();
}

TEST(MemoireEchantillons, AuHasard) {
  // The fixed seed gives the same sequence on each run, so a failing step can be replayed.
  std::mt19937 alea(12345);
  paire p;
  auto tirer = [&](std::uint32_t n) { return static_cast<std::uint32_t>(alea() % n); };
  std::uint32_t base = 0;
  std::uint64_t indice = 0;
  int voies = 1;
  const std::uint16_t* trame = trame_a.data();
  for (int pas = 0; pas < 4000; ++pas) {
    // A new acquisition, a load and a read each have one chance in ten; the other seven continue
    // the current acquisition.
    switch (tirer(10)) {
      case 0:  // a new acquisition
        ++p.numero;
        base = tirer(taille_memoire);
        // One acquisition in four starts at a later index, which shifts both its first address and
        // its first channel.
        indice = tirer(4) == 0 ? tirer(1u << 20) : 0;
        voies = 1 + static_cast<int>(tirer(8));
        trame = tirer(2) ? trame_a.data() : trame_b.data();
        break;
      case 1: {
        // The size may be 0, and an empty load must change nothing.
        std::vector<std::uint16_t> m(tirer(300));
        for (auto& w : m) w = static_cast<std::uint16_t>(alea());
        const std::uint32_t a = tirer(taille_memoire);
        p.memoire.copier(a, m.data(), static_cast<std::uint32_t>(m.size()));
        p.attendu.copier(a, m.data(), static_cast<std::uint32_t>(m.size()));
        break;
      }
      case 2: {
        const std::uint32_t a = tirer(taille_memoire);
        ASSERT_EQ(p.memoire.lire(a), p.attendu.mots[a]) << "step " << pas;
        break;
      }
      default: {  // the acquisition goes on, sometimes by a long stretch
        const std::uint32_t n = tirer(20) == 0 ? 100000 : 1 + tirer(256);
        p.suite(base, indice, n, 256, trame, voies);
        indice += n;
      }
    }
  }
  // Checks the words that no random read happened to reach.
  p.tout_comparer();
}

}  // namespace
