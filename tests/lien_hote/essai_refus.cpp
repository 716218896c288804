// A header whose integer lists are of another width than the contract's int:
// the list is the library's own memory, which no conversion may stand for.
// This must not compile, and the compiler's text names the detail.
#include "accord.h"

extern "C" int MLGetIntegerList(void*, long long** elements, long* n);

int essai(void* lien) {
  int* elements = nullptr;
  long n = 0;
  return accord::appeler<&MLGetIntegerList, int>(lien, &elements, &n);
}
