// The seam's fallback, compiled as the program is against the host's header
// (tests/lien_hote/mathlink.h, the calls the contract names and no error
// code): that header says only that the link is in error, so during a
// command's wait every error code, whatever its value, means that the reply
// cannot reach the host; none means it still can. Nothing to sleep on, no
// poll of the peer, and the watchdog does not read the link.
#include <gtest/gtest.h>

#include <climits>

#include "couture.h"

#if defined(LIEN_DU_PROJET) || defined(MLEDEAD)
#error "built against our own library's header: this test is of the fallback"
#endif

namespace {

TEST(CoutureHote, TouteErreurDuLienDitLHoteParti) {
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, -1, INT_MIN, INT_MAX})
    EXPECT_TRUE(couture::hote_parti_selon(code)) << code;
  EXPECT_FALSE(couture::hote_parti_selon(0));
  EXPECT_EQ(couture::descripteur_attente(nullptr), -1);
  EXPECT_FALSE(couture::pair_parti(nullptr));
  EXPECT_FALSE(couture::GARDE_LIT_LE_LIEN);
}

}  // namespace
