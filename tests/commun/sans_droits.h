// What only a user without rights sees (a folder or a file it may not write)
// is never seen by root, which writes anything, and the tests often run as
// root. `sans_droits::ici()` at the top of such a test: as root, it runs the
// same test again in a child that has become `nobody` (the test program
// started anew, that one test alone) and returns false, the child's verdict
// being the test's; as any other user, or in that child, it returns true and
// the test goes on where it is. Where root cannot drop its rights (no
// setuid in this container) the test is skipped, saying so.
//
//   TEST(Droits, DossierEnLectureSeule) {
//     if (!sans_droits::ici()) return;
//     ...  // runs as a user without rights
//   }
#ifndef TESTS_COMMUN_SANS_DROITS_H
#define TESTS_COMMUN_SANS_DROITS_H

namespace sans_droits {

bool ici();

}  // namespace sans_droits

#endif
