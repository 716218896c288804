// The seam's reading of the link's error codes during a command's wait: with
// our library, only the codes that mean the host is gone (the link dead, the
// stream garbled) end the wait; any other error of the link (a read out of
// sequence, a yield that gave up, memory, ...) does not. The fallback's
// reading, built against the host's header alone, is in
// test_couture_hote.cpp.
#include <gtest/gtest.h>

#include <climits>

#include "couture.h"

namespace {

TEST(Couture, NotreBibliothequeNeDitLHotePartiQuePourUnLienMortOuIlisible) {
  struct cas {
    int code;
    bool parti;
  };
  const cas table[] = {
      {MLEOK, false},      {MLEDEAD, true},        {MLEGBAD, true},     {MLEGSEQ, false},
      {MLEPBTK, false},    {MLEABORT, false},      {MLEMEM, false},     {MLEARGV, false},
      {MLECONNECT, false}, {MLEINIT, false},       {MLEUNKNOWN, false}, {MLETOOBIG, false},
      {-1, false},         {MLETOOBIG + 1, false}, {INT_MIN, false},    {INT_MAX, false},
  };
  for (const cas& c : table) EXPECT_EQ(couture::hote_parti_selon(c.code), c.parti) << c.code;
  EXPECT_TRUE(couture::GARDE_LIT_LE_LIEN);
}

}  // namespace
