// Steps built twice, for the baseline host and for one with 32-byte vector
// stores, the build chosen at start with the record writers' own
// (`wide_record_writers`): in the second the compiler writes the step's
// clears and copies in line in half as many stores. Both write the same bytes.
// And the clear in line that such a step, or any other, makes of an object.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "model/meta/structure_catalog.hpp"

namespace model {
namespace detail {

#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
template <auto Step, class... Args>
void run_wide(Args&... args) {
  Step(args...);
}
#pragma clang attribute pop

}  // namespace detail

// Sets the bytes of `object` to 0 in stores in line, fewer instructions than
// the library's call up to a few kilobytes. The empty statement after them
// keeps the clears of objects lying side by side from being joined into one,
// which the compiler would hand to the library.
template <class T>
[[gnu::always_inline]] inline void clear_in_line(T& object) {
  static_assert(std::is_trivially_copyable_v<T>);
  __builtin_memset_inline(&object, 0, sizeof object);
  asm volatile("" : "+m"(object));
}

namespace detail {

inline constexpr std::size_t kPiece = 32;  // bytes a load and a store of `copy_in_line`

template <std::size_t N, std::size_t... Piece>
[[gnu::always_inline]] inline void copy_pieces(char* to, const char* from, std::index_sequence<Piece...>) {
  (__builtin_memcpy_inline(to + Piece * kPiece, from + Piece * kPiece, kPiece), ...);
  constexpr std::size_t kTail = N / kPiece * kPiece;
  if constexpr (N != kTail) __builtin_memcpy_inline(to + kTail, from + kTail, N - kTail);
}

}  // namespace detail

// Copies `from` to `to` in line, 32 bytes a piece, where the compiler would
// call the library for a copy above 128 bytes: no call, and none of the
// library's tests of the size, whose branches callers of other sizes train.
// (The compiler's own copy in line of a long span is a string move, whose
// count loop costs an instruction and a branch a word.)
template <class T>
[[gnu::always_inline]] inline void copy_in_line(T& to, const T& from) {
  static_assert(std::is_trivially_copyable_v<T>);
  detail::copy_pieces<sizeof(T)>(reinterpret_cast<char*>(&to), reinterpret_cast<const char*>(&from),
                                 std::make_index_sequence<sizeof(T) / detail::kPiece>{});
}

// Runs Narrow on the baseline host and Wide, in the build for 32-byte vector
// stores, on a host that has them: both functions taken in line, for a step
// whose wide build also differs in its own code.
template <auto Narrow, auto Wide, class... Args>
[[gnu::always_inline]] inline void run_for_host_stores(Args&... args) {
  if (wide_record_writers) return detail::run_wide<Wide>(args...);
  Narrow(args...);
}

// Runs Step, a function taken in line, in the build for the host's stores.
template <auto Step, class... Args>
[[gnu::always_inline]] inline void run_for_host_stores(Args&... args) {
  run_for_host_stores<Step, Step>(args...);
}

namespace detail {

template <class T>
[[gnu::noinline]] void copy_out_of_line(T& to, const T& from) {
  copy_in_line(to, from);
}

}  // namespace detail

// Copies a record that many places copy: the copy in line is built once a
// record type and store build, in a function out of line that every place
// calls, so that the places share its code lines in place of each holding its
// own.
template <class T>
[[gnu::always_inline]] inline void copy_shared(T& to, const T& from) {
  run_for_host_stores<detail::copy_out_of_line<T>, copy_in_line<T>>(to, from);
}

}  // namespace model
