// A list of types, for what the entity layer derives from its one list of
// entities: concatenation, the position of a type and a loop over the list.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vantrel::entity {

template <class... T>
struct TypeList {
  static constexpr size_t kSize = sizeof...(T);
};

namespace type_list {

template <class... L>
struct Concat;
template <>
struct Concat<> {
  using type = TypeList<>;
};
template <class... A>
struct Concat<TypeList<A...>> {
  using type = TypeList<A...>;
};
template <class... A, class... B, class... Rest>
struct Concat<TypeList<A...>, TypeList<B...>, Rest...> : Concat<TypeList<A..., B...>, Rest...> {};

// The position of the first element E of L with Key<E> equal to K; a type
// that matches none fails to compile.
template <template <class> class Key, class K, class L, size_t I = 0>
struct IndexOf;
template <template <class> class Key, class K, class Head, class... Tail, size_t I>
struct IndexOf<Key, K, TypeList<Head, Tail...>, I>
    : std::conditional_t<std::is_same_v<typename Key<Head>::type, K>, std::integral_constant<size_t, I>,
                         IndexOf<Key, K, TypeList<Tail...>, I + 1>> {};

// The element at position I.
template <size_t I, class L>
struct At;
template <class Head, class... Tail>
struct At<0, TypeList<Head, Tail...>> {
  using type = Head;
};
template <size_t I, class Head, class... Tail>
struct At<I, TypeList<Head, Tail...>> : At<I - 1, TypeList<Tail...>> {};

}  // namespace type_list

// Calls f.template operator()<T>() for each T of the list, in order.
template <class... T, class F>
void ForEach(TypeList<T...>, F&& f) {
  (f.template operator()<T>(), ...);
}

}  // namespace vantrel::entity
