// The library behind a variant of the host's header: our own link library,
// its calls renamed notre_NAME in its archive, and each call of the variant
// defined here with the variant's very types (taken from its declarations),
// passed on through accord.h the other way round: the variant's types joined
// to the contract's. So each variant runs with a library that matches it, as
// a host's kit would, whatever widths or convention it declares.
//
// The variant is read as C, so that its calls keep plain names even when it
// says no extern "C" (a C library's, as the host's is).
extern "C" {
#include "mathlink.h"
}

// Our library as the contract declares it, renamed; its handles are the
// variant's (same structures).
namespace contrat {
#include "contrat.h"
}

#include "accord.h"

#ifndef MLAPI
#define MLAPI
#endif

#define PONT_TYPES(nom) using type_##nom = decltype(&::nom);
#define PONT_R(nom) accord::resultat_t<type_##nom>
#define PONT_A(nom, i) accord::argument_t<i, type_##nom>
#define PONT_APPEL(nom, ...) return accord::appeler<&contrat::notre_##nom, PONT_R(nom)>(__VA_ARGS__);

#define PONT1(nom)                              \
  PONT_TYPES(nom)                               \
  PONT_R(nom) MLAPI nom(PONT_A(nom, 0) a0) {    \
    static_assert(accord::signature<type_##nom>::arite == 1); \
    PONT_APPEL(nom, a0)                         \
  }
#define PONT2(nom)                                               \
  PONT_TYPES(nom)                                                \
  PONT_R(nom) MLAPI nom(PONT_A(nom, 0) a0, PONT_A(nom, 1) a1) {  \
    static_assert(accord::signature<type_##nom>::arite == 2);    \
    PONT_APPEL(nom, a0, a1)                                      \
  }
#define PONT3(nom)                                                                \
  PONT_TYPES(nom)                                                                 \
  PONT_R(nom) MLAPI nom(PONT_A(nom, 0) a0, PONT_A(nom, 1) a1, PONT_A(nom, 2) a2) { \
    static_assert(accord::signature<type_##nom>::arite == 3);                     \
    PONT_APPEL(nom, a0, a1, a2)                                                   \
  }
#define PONT4(nom)                                                                        \
  PONT_TYPES(nom)                                                                         \
  PONT_R(nom) MLAPI nom(PONT_A(nom, 0) a0, PONT_A(nom, 1) a1, PONT_A(nom, 2) a2,          \
                        PONT_A(nom, 3) a3) {                                              \
    static_assert(accord::signature<type_##nom>::arite == 4);                             \
    PONT_APPEL(nom, a0, a1, a2, a3)                                                       \
  }

PONT1(MLInitialize)
PONT1(MLDeinitialize)
PONT4(MLOpenArgcArgv)
PONT2(MLErrorString)
PONT2(MLAlert)
PONT1(MLName)
PONT2(MLSetYieldFunction)
PONT2(MLSetMessageHandler)
PONT1(MLError)
PONT1(MLClearError)
PONT1(MLConnect)
PONT1(MLFlush)
PONT1(MLClose)
PONT1(MLNextPacket)
PONT1(MLNewPacket)
PONT1(MLEndPacket)
PONT3(MLPutFunction)
PONT2(MLPutString)
PONT2(MLPutSymbol)
PONT2(MLPutInteger)
PONT2(MLPutNext)
PONT4(MLPut8BitCharacters)
PONT2(MLTransferExpression)
PONT2(MLGetInteger)
PONT2(MLGetReal)
PONT2(MLGetString)
PONT3(MLGetIntegerList)
PONT3(MLGetRealList)
PONT3(MLCheckFunction)
PONT2(MLDisownString)
PONT3(MLDisownIntegerList)
PONT3(MLDisownRealList)

// Five arguments, and arrays: by hand.
PONT_TYPES(MLScanString)
PONT_R(MLScanString) MLAPI MLScanString(PONT_A(MLScanString, 0) a0, PONT_A(MLScanString, 1) a1,
                                        PONT_A(MLScanString, 2) a2, PONT_A(MLScanString, 3) a3,
                                        PONT_A(MLScanString, 4) a4) {
  PONT_APPEL(MLScanString, a0, a1, a2, a3, a4)
}

// The dimensions copied at the contract's width; no heads (the program
// sends none).
PONT_TYPES(MLPutRealArray)
PONT_R(MLPutRealArray) MLAPI MLPutRealArray(PONT_A(MLPutRealArray, 0) a0, PONT_A(MLPutRealArray, 1) a1,
                                            PONT_A(MLPutRealArray, 2) a2, PONT_A(MLPutRealArray, 3),
                                            PONT_A(MLPutRealArray, 4) a4) {
  using Element = std::remove_pointer_t<PONT_A(MLPutRealArray, 2)>;
  const std::size_t taille = a4 > 0 ? static_cast<std::size_t>(a4) : 0;
  PONT_APPEL(MLPutRealArray, a0, a1, accord::tableau<Element>{a2, taille}, nullptr, a4)
}
