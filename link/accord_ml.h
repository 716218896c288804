// The link calls the program makes, with the contract's types, met with the
// host's mathlink.h whatever way it declares them (accord.h). Included by the
// build (cmake/lien.cmake) right after the host's header when the program is
// built with -DLIEN, so that every file of the program that includes
// "mathlink.h" gets both; with our own library the program calls it directly.
//
// Each call keeps its name: after this file, `MLGetString(lien, &texte)` is
// `accord_ml::MLGetString`, which passes the call on (at no cost when the
// header's types are the contract's) or joins the types, or does not compile
// and says which detail of the header it cannot serve.
#ifndef LINK_ACCORD_ML_H
#define LINK_ACCORD_ML_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <utility>

#include "accord.h"

namespace accord_ml {

template <auto F, class R, class... A>
R appel(A&&... a) {
  return accord::appeler<F, R>(std::forward<A>(a)...);
}

#if defined(__i386__) && defined(__GNUC__)
// On 32-bit x86 a library built stdcall behind a header that declares no
// convention (or the reverse) links when its names are plain, and then each
// call leaves the stack off by its arguments' size: the program crashes far
// from the cause. The first call, MLInitialize, is made here in assembly,
// which puts the stack back itself and measures what the library took off
// it. Two words are pushed whatever the function takes: a cdecl function
// leaves them, a stdcall one takes its own.
// The called function may use every register its convention lets it.
#if defined(__SSE__)
#define ACCORD_ML_XMM , "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#else
#define ACCORD_ML_XMM
#endif
template <class R, class Fonction, class A1, class A2>
R appel_mesure(Fonction fonction, A1 a1, A2 a2, unsigned& depile) {
  using Registre = std::conditional_t<std::is_void_v<R>, std::uintptr_t, R>;
  static_assert(sizeof(Fonction) == 4 && sizeof(A1) == 4 && sizeof(A2) == 4 && sizeof(Registre) == 4,
                "accord_ml: the measured call carries words");
  Registre resultat;
  std::uintptr_t ecx;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "andl $-16, %%esp\n\t"
      "subl $8, %%esp\n\t"
      "pushl %%ecx\n\t"
      "pushl %%edx\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%edi, %%edx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(resultat), "=d"(depile), "=c"(ecx)
      : "b"(fonction), "d"(a1), "c"(a2)
      : "esi", "edi", "memory", "cc" ACCORD_ML_XMM);
  static_cast<void>(ecx);
  if constexpr (!std::is_void_v<R>) return resultat;
}

// A template (P is never used) so that the branch the header's declaration
// rules out is discarded, not compiled.
template <class P>
MLENV initialiser_sonde() {
  using Initialiser = decltype(&::MLInitialize);
  using Sig = accord::signature<Initialiser>;
  if constexpr (Sig::arite != 1 || std::string_view(Sig::convention) == "fastcall") {
    return appel<&::MLInitialize, MLENV>(nullptr);
  } else {
    unsigned depile = 0;
    MLENV env = appel_mesure<MLENV>(&::MLInitialize, accord::argument_t<0, Initialiser>{}, 0, depile);
    if (depile == Sig::depile) return env;
    char texte[200];
    std::snprintf(texte, sizeof texte,
                  "Erreur : la bibliotheque de liens ne suit pas la convention d'appel de son en-tete mathlink.h (MLInitialize a retire %d octets de la pile au lieu de %d)",
                  static_cast<int>(depile), static_cast<int>(Sig::depile));
    // Both calls measured too, so whatever the library's convention they
    // leave the stack as it was.
    if (env != nullptr) {
      unsigned ignore = 0;
      appel_mesure<void>(&::MLAlert, env, static_cast<const char*>(texte), ignore);
      appel_mesure<void>(&::MLDeinitialize, env, 0, ignore);
    } else {
      std::fprintf(stderr, "%s\n", texte);
    }
    return nullptr;
  }
}
#endif

#if defined(__i386__) && defined(__GNUC__)
// The program's first call into the library is MLScanString, before
// MLInitialize: the measure is taken at that first call, and the
// environment it made is the one MLInitialize then gives.
struct sonde {
  bool faite = false;
  bool sure = false;
  MLENV environnement = nullptr;
};
inline sonde& sonde_convention() {
  static sonde s;
  return s;
}
inline bool convention_sure() {
  sonde& s = sonde_convention();
  if (!s.faite) {
    s.faite = true;
    s.environnement = initialiser_sonde<void>();
    s.sure = s.environnement != nullptr;
  }
  return s.sure;
}
#else
// One calling convention only: nothing to measure.
inline bool convention_sure() { return true; }
#endif

// ---- the link's life ----
// A library that cannot be called safely gets no argument to read, and the
// program then ends at MLInitialize.
inline char** MLScanString(char** argv, char*** argv_fin, char** ligne, char** tampon, char* tampon_fin) {
  if (!convention_sure()) {
    *argv_fin = argv;
    return argv;
  }
  return appel<&::MLScanString, char**>(argv, argv_fin, ligne, tampon, tampon_fin);
}
inline MLENV MLInitialize(std::nullptr_t) {
  if (!convention_sure()) return nullptr;
#if defined(__i386__) && defined(__GNUC__)
  if (MLENV deja = sonde_convention().environnement) {
    sonde_convention().environnement = nullptr;
    return deja;
  }
#endif
  return appel<&::MLInitialize, MLENV>(nullptr);
}
inline void MLDeinitialize(MLENV env) { appel<&::MLDeinitialize, void>(env); }
inline MLINK MLOpenArgcArgv(MLENV env, int argc, char** argv, int* erreur) {
  return appel<&::MLOpenArgcArgv, MLINK>(env, argc, argv, erreur);
}
inline const char* MLErrorString(MLENV env, long erreur) {
  return appel<&::MLErrorString, const char*>(env, erreur);
}
inline int MLAlert(MLENV env, const char* texte) { return appel<&::MLAlert, int>(env, texte); }
inline const char* MLName(MLINK l) { return appel<&::MLName, const char*>(l); }
inline int MLSetYieldFunction(MLINK l, int (*attente)(MLINK, MLYieldParameters)) {
  return appel<&::MLSetYieldFunction, int>(l, attente);
}
inline int MLSetMessageHandler(MLINK l, void (*gestionnaire)(MLINK, int, int)) {
  return appel<&::MLSetMessageHandler, int>(l, gestionnaire);
}
inline int MLError(MLINK l) { return appel<&::MLError, int>(l); }
inline int MLClearError(MLINK l) { return appel<&::MLClearError, int>(l); }
inline int MLConnect(MLINK l) { return appel<&::MLConnect, int>(l); }
inline int MLFlush(MLINK l) { return appel<&::MLFlush, int>(l); }
inline void MLClose(MLINK l) { appel<&::MLClose, void>(l); }

// ---- packets ----
inline int MLNextPacket(MLINK l) { return appel<&::MLNextPacket, int>(l); }
inline int MLNewPacket(MLINK l) { return appel<&::MLNewPacket, int>(l); }
inline int MLEndPacket(MLINK l) { return appel<&::MLEndPacket, int>(l); }

// ---- writing ----
inline int MLPutFunction(MLINK l, const char* tete, int n) { return appel<&::MLPutFunction, int>(l, tete, n); }
inline int MLPutString(MLINK l, const char* texte) { return appel<&::MLPutString, int>(l, texte); }
inline int MLPutSymbol(MLINK l, const char* symbole) { return appel<&::MLPutSymbol, int>(l, symbole); }
inline int MLPutInteger(MLINK l, int valeur) { return appel<&::MLPutInteger, int>(l, valeur); }
inline int MLPutNext(MLINK l, int type) { return appel<&::MLPutNext, int>(l, type); }
inline int MLPut8BitCharacters(MLINK l, long restants, const unsigned char* caracteres, long n) {
  return appel<&::MLPut8BitCharacters, int>(l, restants, caracteres, n);
}
// The program sends no heads: a null for them, whatever their type.
inline int MLPutRealArray(MLINK l, const double* donnees, const long* dimensions, std::nullptr_t,
                          long profondeur) {
  const std::size_t taille = profondeur > 0 ? static_cast<std::size_t>(profondeur) : 0;
  return appel<&::MLPutRealArray, int>(l, donnees, accord::tableau<const long>{dimensions, taille}, nullptr,
                                       profondeur);
}
inline int MLTransferExpression(MLINK destination, MLINK source) {
  return appel<&::MLTransferExpression, int>(destination, source);
}

// ---- reading ----
inline int MLGetInteger(MLINK l, int* valeur) { return appel<&::MLGetInteger, int>(l, valeur); }
inline int MLGetReal(MLINK l, double* valeur) { return appel<&::MLGetReal, int>(l, valeur); }
inline int MLGetString(MLINK l, const char** texte) { return appel<&::MLGetString, int>(l, texte); }
inline int MLGetIntegerList(MLINK l, int** elements, long* n) {
  return appel<&::MLGetIntegerList, int>(l, elements, n);
}
inline int MLGetRealList(MLINK l, double** elements, long* n) {
  return appel<&::MLGetRealList, int>(l, elements, n);
}
inline int MLCheckFunction(MLINK l, const char* tete, long* n) {
  return appel<&::MLCheckFunction, int>(l, tete, n);
}
inline void MLDisownString(MLINK l, const char* texte) { appel<&::MLDisownString, void>(l, texte); }
inline void MLDisownIntegerList(MLINK l, int* elements, long n) {
  appel<&::MLDisownIntegerList, void>(l, elements, n);
}
inline void MLDisownRealList(MLINK l, double* elements, long n) {
  appel<&::MLDisownRealList, void>(l, elements, n);
}

}  // namespace accord_ml

// From here on the program's calls are the ones above.
#define MLScanString(...) ::accord_ml::MLScanString(__VA_ARGS__)
#define MLInitialize(...) ::accord_ml::MLInitialize(__VA_ARGS__)
#define MLDeinitialize(...) ::accord_ml::MLDeinitialize(__VA_ARGS__)
#define MLOpenArgcArgv(...) ::accord_ml::MLOpenArgcArgv(__VA_ARGS__)
#define MLErrorString(...) ::accord_ml::MLErrorString(__VA_ARGS__)
#define MLAlert(...) ::accord_ml::MLAlert(__VA_ARGS__)
#define MLName(...) ::accord_ml::MLName(__VA_ARGS__)
#define MLSetYieldFunction(...) ::accord_ml::MLSetYieldFunction(__VA_ARGS__)
#define MLSetMessageHandler(...) ::accord_ml::MLSetMessageHandler(__VA_ARGS__)
#define MLError(...) ::accord_ml::MLError(__VA_ARGS__)
#define MLClearError(...) ::accord_ml::MLClearError(__VA_ARGS__)
#define MLConnect(...) ::accord_ml::MLConnect(__VA_ARGS__)
#define MLFlush(...) ::accord_ml::MLFlush(__VA_ARGS__)
#define MLClose(...) ::accord_ml::MLClose(__VA_ARGS__)
#define MLNextPacket(...) ::accord_ml::MLNextPacket(__VA_ARGS__)
#define MLNewPacket(...) ::accord_ml::MLNewPacket(__VA_ARGS__)
#define MLEndPacket(...) ::accord_ml::MLEndPacket(__VA_ARGS__)
#define MLPutFunction(...) ::accord_ml::MLPutFunction(__VA_ARGS__)
#define MLPutString(...) ::accord_ml::MLPutString(__VA_ARGS__)
#define MLPutSymbol(...) ::accord_ml::MLPutSymbol(__VA_ARGS__)
#define MLPutInteger(...) ::accord_ml::MLPutInteger(__VA_ARGS__)
#define MLPutNext(...) ::accord_ml::MLPutNext(__VA_ARGS__)
#define MLPut8BitCharacters(...) ::accord_ml::MLPut8BitCharacters(__VA_ARGS__)
#define MLPutRealArray(...) ::accord_ml::MLPutRealArray(__VA_ARGS__)
#define MLTransferExpression(...) ::accord_ml::MLTransferExpression(__VA_ARGS__)
#define MLGetInteger(...) ::accord_ml::MLGetInteger(__VA_ARGS__)
#define MLGetReal(...) ::accord_ml::MLGetReal(__VA_ARGS__)
#define MLGetString(...) ::accord_ml::MLGetString(__VA_ARGS__)
#define MLGetIntegerList(...) ::accord_ml::MLGetIntegerList(__VA_ARGS__)
#define MLGetRealList(...) ::accord_ml::MLGetRealList(__VA_ARGS__)
#define MLCheckFunction(...) ::accord_ml::MLCheckFunction(__VA_ARGS__)
#define MLDisownString(...) ::accord_ml::MLDisownString(__VA_ARGS__)
#define MLDisownIntegerList(...) ::accord_ml::MLDisownIntegerList(__VA_ARGS__)
#define MLDisownRealList(...) ::accord_ml::MLDisownRealList(__VA_ARGS__)

#endif
