// How one call made with the program's types meets a function declared with
// another header's types. The host's mathlink.h settles in its own way what
// the program's contract leaves open (const on strings, the width of counts,
// the callbacks' types and calling convention); `appeler<F, R>(arguments)`
// passes each argument as F's declaration wants it and gives back R, and a
// pair of types it cannot join is a static_assert that names the detail, not
// a cast. accord_ml.h uses it for every call the program makes; the bridge
// of tests/lien_hote uses it the other way, to serve a header's variant with
// our own library.
//
// What is joined, and how:
//   - the same type, or one that converts without loss (a string to its
//     const form, a null pointer, an enumerator): as it is;
//   - integers of other widths: the value, when it fits; a value that does
//     not fit makes the call fail (0, null) without being made, as a link
//     error would; a result that does not fit is saturated (an error code
//     stays an error);
//   - a pointer to an output of another type (an integer of another width,
//     a string with or without const): a local of the declared type, copied
//     back after the call;
//   - a pointer to input characters or reals declared without const: the
//     same pointer (those calls read them, the contract says so); characters
//     declared as another character type: the same bytes;
//   - a callback: a function of the declared type (plain pointer, any
//     calling convention this compiler names, integers of any width), or a
//     structure holding one, that calls the given function with its
//     arguments joined the same way.
#ifndef LINK_ACCORD_H
#define LINK_ACCORD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace accord {

template <class>
inline constexpr bool jamais = false;

// ---- a function pointer's parts, its calling convention included ----

template <class F>
struct signature {
  static constexpr bool connue = false;
};

// `relais<Corps>` is a function of this very type (convention included) that
// runs Corps::appeler.
#define ACCORD_SIGNATURE(CONVENTION, NOM, OCTETS_DEPILES)                       \
  template <class R, class... A>                                                \
  struct signature<R(CONVENTION*)(A...)> {                                      \
    static constexpr bool connue = true;                                        \
    using resultat = R;                                                         \
    using arguments = std::tuple<A...>;                                         \
    static constexpr std::size_t arite = sizeof...(A);                          \
    static constexpr const char* convention = NOM;                              \
    /* bytes the called function takes off the stack itself */                 \
    static constexpr std::size_t depile = OCTETS_DEPILES;                       \
    template <class Corps>                                                      \
    static R CONVENTION relais(A... a) {                                        \
      return Corps::template appeler<R>(a...);                                  \
    }                                                                           \
  };

ACCORD_SIGNATURE(, "cdecl", 0)
#if defined(__i386__) && defined(__GNUC__)
// 32-bit x86 alone has conventions that change the type; elsewhere the
// compiler ignores them (and says so).
ACCORD_SIGNATURE(__attribute__((stdcall)), "stdcall", (0 + ... + ((sizeof(A) + 3) / 4 * 4)))
ACCORD_SIGNATURE(__attribute__((fastcall)), "fastcall", 0)
#endif
#undef ACCORD_SIGNATURE

template <class F>
using resultat_t = typename signature<F>::resultat;
template <std::size_t I, class F>
using argument_t = std::tuple_element_t<I, typename signature<F>::arguments>;

template <class T>
inline constexpr bool entier_v = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The failure of a call whose result is R, when it cannot be made.
template <class R>
R echec() {
  if constexpr (!std::is_void_v<R>) return R{};
}

// A value given back to a caller that wants D: saturated when it does not
// fit, so that a non-zero error code stays non-zero and keeps its sign.
template <class D, class V>
D valeur_rendue(V v) {
  if constexpr (std::is_same_v<D, V> || std::is_void_v<D>) {
    return static_cast<D>(v);
  } else if constexpr (entier_v<D> && entier_v<V>) {
    if (std::cmp_less(v, std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
    if (std::cmp_greater(v, std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
    return static_cast<D>(v);
  } else if constexpr (std::is_pointer_v<D> && std::is_pointer_v<V> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>,
                                      std::remove_cv_t<std::remove_pointer_t<V>>>) {
    // A text of the library's own, with or without const: the caller only
    // reads it (or gives it back).
    return const_cast<D>(v);
  } else {
    static_assert(std::is_convertible_v<V, D>,
                  "accord: the header's result type cannot be given back as the contract's");
    return v;
  }
}

// ---- callbacks ----

// The function a callback argument stands for: a function, a pointer to
// one, or a structure whose one member is such a pointer (an "object made
// from the function").
template <class T>
constexpr bool pointeur_fonction_v =
    std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;

template <class T>
auto fonction_de(const T& objet) {
  if constexpr (pointeur_fonction_v<T>) {
    return objet;
  } else {
    static_assert(std::is_aggregate_v<T>,
                  "accord: a callback type is neither a function pointer nor a structure holding one");
    const auto& [fonction] = objet;
    static_assert(pointeur_fonction_v<std::remove_cvref_t<decltype(fonction)>>,
                  "accord: the structure a callback is made into does not hold a function pointer");
    return fonction;
  }
}
template <class T>
using fonction_t = decltype(fonction_de(std::declval<const T&>()));

template <class T>
constexpr bool rappel_v = pointeur_fonction_v<T> || std::is_class_v<T>;

// Where the function given to an installer is kept for the relay that the
// library calls: one place per installer (Cle), the last installed wins.
// The program installs one yield function and one handler, for its one link.
template <class Cle, class Cible>
struct emplacement {
  static inline std::atomic<Cible> cible{nullptr};
};

template <class Cle, class Cible>
struct corps_relais {
  template <class R, class... A>
  static R appeler(A... a);
};

// The pointer or structure of type Vers (the declared callback) that calls
// the function `donnee` (the given one, of type Cible).
template <class Cle, class Vers, class Cible>
Vers relais_vers(Cible donnee) {
  if (donnee == nullptr) return Vers{};
  emplacement<Cle, Cible>::cible.store(donnee);
  using Pointeur = fonction_t<Vers>;
  using Sig = signature<Pointeur>;
  static_assert(Sig::connue,
                "accord: a callback type has a calling convention this compiler cannot name");
  static_assert(Sig::arite == signature<Cible>::arite,
                "accord: a callback type takes another number of arguments than the contract's");
  Pointeur relais = &Sig::template relais<corps_relais<Cle, Cible>>;
  if constexpr (pointeur_fonction_v<Vers>)
    return relais;
  else
    return Vers{relais};
}

// ---- one argument on its way to the declared parameter ----

// An array of counts (the dimensions of a real array), given with its length.
template <class T>
struct tableau {
  T* elements;
  std::size_t taille;
};

// A pointer to one output of another type than the declared one: an integer
// of another width, or a string handed out by the library with or without
// const.
template <class Nu, class Vers>
constexpr bool sortie_v = [] {
  if constexpr (std::is_pointer_v<Nu> && std::is_pointer_v<Vers>) {
    using A = std::remove_pointer_t<Nu>;
    using B = std::remove_pointer_t<Vers>;
    if constexpr (std::is_const_v<A> || std::is_const_v<B> || std::is_same_v<A, B>) {
      return false;
    } else if constexpr (entier_v<A> && entier_v<B>) {
      return true;
    } else if constexpr (std::is_pointer_v<A> && std::is_pointer_v<B>) {
      return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<A>>,
                            std::remove_cv_t<std::remove_pointer_t<B>>>;
    } else {
      return false;
    }
  } else {
    return false;
  }
}();

// Characters or reals that the call only reads, declared without const.
template <class Nu, class Vers>
constexpr bool lecture_sans_const_v = [] {
  if constexpr (std::is_pointer_v<Nu> && std::is_pointer_v<Vers>) {
    using A = std::remove_pointer_t<Nu>;
    using B = std::remove_pointer_t<Vers>;
    return std::is_const_v<A> && !std::is_const_v<B> && std::is_same_v<std::remove_const_t<A>, B> &&
           (std::is_same_v<B, char> || std::is_same_v<B, unsigned char> || std::is_same_v<B, double>);
  } else {
    return false;
  }
}();

// Characters read by the call, declared as another of the three character
// types (char, signed char, unsigned char): the same bytes, which C++ lets
// any of them view.
template <class T>
inline constexpr bool caractere_v = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                                    std::is_same_v<T, unsigned char>;
template <class Nu, class Vers>
constexpr bool caracteres_v = [] {
  if constexpr (std::is_pointer_v<Nu> && std::is_pointer_v<Vers>) {
    using A = std::remove_cv_t<std::remove_pointer_t<Nu>>;
    using B = std::remove_cv_t<std::remove_pointer_t<Vers>>;
    return caractere_v<A> && caractere_v<B> && !std::is_same_v<A, B>;
  } else {
    return false;
  }
}();

template <class De, class Vers, class Cle>
class passage {
  using Nu = std::decay_t<De>;
  static constexpr bool sortie = sortie_v<Nu, Vers>;
  using Local = std::conditional_t<sortie, std::remove_pointer_t<Vers>, char>;

 public:
  passage(const Nu& donnee) : donnee_(donnee) {
    if constexpr (sortie) {
      valeur_ = donnee == nullptr ? nullptr : &local_;
    } else if constexpr (entier_v<Nu> && entier_v<Vers> && !std::is_same_v<Nu, Vers>) {
      sain_ = std::in_range<Vers>(donnee);
      valeur_ = static_cast<Vers>(donnee);
    } else if constexpr (std::is_convertible_v<const Nu&, Vers>) {
      valeur_ = donnee;
    } else if constexpr (lecture_sans_const_v<Nu, Vers>) {
      valeur_ = const_cast<Vers>(donnee);
    } else if constexpr (caracteres_v<Nu, Vers>) {
      using Sans_const = std::remove_const_t<std::remove_pointer_t<Nu>>*;
      valeur_ = reinterpret_cast<Vers>(const_cast<Sans_const>(donnee));
    } else if constexpr (rappel_v<Vers> && rappel_v<Nu>) {
      valeur_ = relais_vers<Cle, Vers>(fonction_de(donnee));
    } else {
      static_assert(jamais<De>,
                    "accord: a parameter of the header cannot be served from the contract's type (neither "
                    "the same, an integer of another width, an output of another type, characters without "
                    "const, nor a callback)");
    }
  }
  passage(const passage&) = delete;
  passage& operator=(const passage&) = delete;

  bool sain() const { return sain_; }
  Vers valeur() { return valeur_; }
  // After the call: the output copied back; false when it does not fit.
  bool rendre() {
    if constexpr (sortie) {
      if (donnee_ == nullptr) return true;
      using Cible = std::remove_pointer_t<Nu>;
      if constexpr (entier_v<Cible>) {
        if (!std::in_range<Cible>(local_)) return false;
      }
      *donnee_ = valeur_rendue<Cible>(local_);
    }
    return true;
  }

 private:
  Nu donnee_;
  Local local_{};
  Vers valeur_{};
  bool sain_ = true;
};

// The dimensions of a real array, copied into the declared width.
template <class T, class Vers, class Cle>
class passage<tableau<T>, Vers, Cle> {
  using Element = std::remove_cv_t<std::remove_pointer_t<Vers>>;

 public:
  passage(const tableau<T>& t) {
    if constexpr (std::is_same_v<std::remove_cv_t<T>, Element>) {
      valeur_ = const_cast<Vers>(t.elements);
    } else {
      static_assert(entier_v<Element> && entier_v<std::remove_cv_t<T>>,
                    "accord: the dimensions of a real array are not integers in the header");
      for (std::size_t i = 0; i < t.taille; ++i) {
        sain_ = sain_ && std::in_range<Element>(t.elements[i]);
        copie_.push_back(static_cast<Element>(t.elements[i]));
      }
      valeur_ = copie_.data();
    }
  }
  passage(const passage&) = delete;
  passage& operator=(const passage&) = delete;
  bool sain() const { return sain_; }
  Vers valeur() { return valeur_; }
  bool rendre() { return true; }

 private:
  std::vector<Element> copie_;
  Vers valeur_{};
  bool sain_ = true;
};

template <auto F, std::size_t I>
struct cle {};

template <auto F, class R, std::size_t... I, class... A>
R appeler_rangs(std::index_sequence<I...>, A&&... a) {
  using Fonction = decltype(F);
  std::tuple<passage<A, argument_t<I, Fonction>, cle<F, I>>...> passages(std::forward<A>(a)...);
  if (!(true && ... && std::get<I>(passages).sain())) return echec<R>();
  if constexpr (std::is_void_v<resultat_t<Fonction>>) {
    F(std::get<I>(passages).valeur()...);
    (static_cast<void>(std::get<I>(passages).rendre()), ...);
    if constexpr (!std::is_void_v<R>) return R{1};
  } else {
    auto resultat = F(std::get<I>(passages).valeur()...);
    if (!(true && ... && std::get<I>(passages).rendre())) return echec<R>();
    return valeur_rendue<R>(resultat);
  }
}

// F (a function of the header) called with the contract's arguments `a`,
// its result given back as R.
template <auto F, class R, class... A>
R appeler(A&&... a) {
  using Sig = signature<decltype(F)>;
  static_assert(Sig::connue, "accord: the header declares a call with a calling convention this compiler cannot name");
  static_assert(Sig::arite == sizeof...(A),
                "accord: the header declares a call with another number of arguments than the contract");
  return appeler_rangs<F, R>(std::index_sequence_for<A...>{}, std::forward<A>(a)...);
}

// The relay's body: the kept function called with the library's arguments
// joined to its own, its result joined to the declared one.
template <class Cle, class Cible>
template <class R, class... A>
R corps_relais<Cle, Cible>::appeler(A... a) {
  Cible cible = emplacement<Cle, Cible>::cible.load();
  using Sig = signature<Cible>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> R {
    if constexpr (std::is_void_v<typename Sig::resultat>) {
      cible(valeur_rendue<argument_t<I, Cible>>(a)...);
      if constexpr (!std::is_void_v<R>) return R{};
    } else {
      return valeur_rendue<R>(cible(valeur_rendue<argument_t<I, Cible>>(a)...));
    }
  }(std::index_sequence_for<A...>{});
}

}  // namespace accord

#endif
