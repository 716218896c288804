// A vendor library's entry point, called the same way whatever calling
// convention the library was built with.
//
// The vendors give plain names and 32-bit types, and no convention. On
// 32-bit Windows a cdecl function leaves its arguments for the caller to
// take off the stack, a stdcall one (what a .def file with plain names
// gives) takes them off itself: called as the other, the stack pointer is
// wrong after the first call and the program crashes at the next. Both push
// the arguments right to left, return integers in EAX and keep EBX, ESI, EDI
// and EBP, so a caller that saves the stack pointer before the call and puts
// it back after is right for both: appel_point_brut does that, and also
// puts the floating-point state back as the driver needs it, whatever the
// library left (a real on the x87 stack from a function the driver
// declares void, MMX without EMMS, a changed control word or MXCSR, the
// direction flag set: see point_entree.cpp). Elsewhere (64-bit, POSIX)
// there is one convention and the call is a plain one.
#ifndef PLATFORM_WIN32_POINT_ENTREE_H
#define PLATFORM_WIN32_POINT_ENTREE_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(_WIN32) && defined(__i386__)
#define APPEL_CONVENTION_LIBRE 1
// Pushes n 32-bit words (mots[0] nearest the top, as the first argument),
// calls f and puts the stack pointer back as it was: EDX:EAX as f left them.
extern "C" std::uint64_t appel_point_brut(void (*f)(), const std::uint32_t* mots, std::uint32_t n);
#endif

namespace unite {

namespace detail {

// 32-bit words an argument takes on the stack: a double two, every integer
// and pointer one (a char or short is widened to a whole word, as the
// caller's promotion does).
template <class A>
constexpr std::uint32_t mots_de() {
  static_assert(std::is_arithmetic_v<A> || std::is_pointer_v<A>,
                "vendor entry points take numbers and addresses");
  return sizeof(A) <= 4 ? 1 : sizeof(A) / 4;
}

template <class R>
constexpr bool resultat_admis() {
  if constexpr (std::is_void_v<R>) {
    return true;
  } else {
    return std::is_integral_v<R> && sizeof(R) <= 4;
  }
}

template <class A>
void ranger(std::uint32_t*& mot, A valeur) {
  if constexpr (sizeof(A) <= 4) {
    std::uint32_t large;
    if constexpr (std::is_pointer_v<A>) {
      large = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(valeur));
    } else {
      large = static_cast<std::uint32_t>(valeur);
    }
    *mot++ = large;
  } else {
    std::memcpy(mot, &valeur, sizeof valeur);
    mot += sizeof(A) / 4;
  }
}

}  // namespace detail

template <class Signature>
class point_entree;

// Holds the address GetProcAddress gave; called like the function itself.
template <class R, class... A>
class point_entree<R(A...)> {
 public:
  using fonction_t = R (*)(A...);
  static_assert(detail::resultat_admis<R>(), "vendor entry points return nothing or an integer");

  constexpr point_entree() = default;
  explicit point_entree(void (*adresse)()) : adresse_(adresse) {}

  explicit operator bool() const { return adresse_ != nullptr; }

  R operator()(A... a) const {
#if defined(APPEL_CONVENTION_LIBRE)
    constexpr std::uint32_t n = (0 + ... + detail::mots_de<A>());
    std::uint32_t mots[n > 0 ? n : 1] = {};
    [[maybe_unused]] std::uint32_t* mot = mots;
    (detail::ranger(mot, a), ...);
    const std::uint64_t resultat = appel_point_brut(adresse_, mots, n);
    if constexpr (!std::is_void_v<R>) return static_cast<R>(static_cast<std::uint32_t>(resultat));
#else
    return reinterpret_cast<fonction_t>(adresse_)(a...);
#endif
  }

 private:
  void (*adresse_)() = nullptr;
};

}  // namespace unite

#endif
