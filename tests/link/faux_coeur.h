// Stand-ins for the core's readers, so that the dispatch can be watched:
// each reader notes its call and answers 100 + its number, reader 0 answers
// "lu:" and the string it read, reader 11 the integer it read plus 1000.
// Reader 5 waits for `liberer_lecteur_5()` before it answers, inside the
// stretch of a unit's operation (debut_operation, fin_operation).
#ifndef TESTS_LINK_FAUX_COEUR_H
#define TESTS_LINK_FAUX_COEUR_H

#include <vector>

#include "mathlink.h"

namespace faux_coeur {

struct appel {
  int numero;
  bool lien_courant_pose;  // lien_courant was the reader's link
};

void oublier();  // forgets the calls and every setting below
std::vector<appel> appels();
// The reader of this number fails (answers nothing, returns 0).
void faire_echouer(int numero);
// Reader 5 has started and waits.
bool attendre_lecteur_5(double delai_s);
void liberer_lecteur_5();

}  // namespace faux_coeur

#endif
