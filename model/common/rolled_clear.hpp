// Clears made every cycle as loops of 128-byte blocks kept rolled: two lines
// of code where the stores in line of a span take a code line each 256 bytes
// cleared (128 in 16-byte stores), which a clear made every cycle misses
// every cycle once the cycle's code outgrows the instruction cache.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace model {

// A field of a record by its place and size.
struct Field {
  std::size_t from, size;
};
// The field `f` of the record `R`, named once.
#define CORVANE_FIELD(R, f) ::model::Field{offsetof(R, f), sizeof(R::f)}

// True when each field of the run begins where the one before it ends.
template <std::size_t N>
constexpr bool side_by_side(const Field (&run)[N]) {
  for (std::size_t k = 1; k < N; ++k)
    if (run[k].from != run[k - 1].from + run[k - 1].size) return false;
  return true;
}

namespace detail {

// Sets `Bytes` bytes from `start` to 0: the whole blocks in the loop, the
// rest after it in stores in line. The pointer passes through an empty
// statement each step, so that the compiler cannot make the loop a library
// call nor unroll it into stores in line.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void clear_blocks(char* start) {
  constexpr std::size_t kBlock = 128, kTail = Bytes % kBlock;
  static_assert(Bytes >= kBlock, "a span below a block is cleared in line");
  char* const end = start + (Bytes - kTail);
#pragma clang loop unroll(disable)
  for (char* block = start; block != end; block += kBlock) {
    __builtin_memset_inline(block, 0, kBlock);
    asm volatile("" : "+r"(block));
  }
  if constexpr (kTail != 0) __builtin_memset_inline(end, 0, kTail);
}

}  // namespace detail

// Sets the bytes of `object` to 0; only for an object whose zero is all zero
// bytes.
template <class T>
[[gnu::always_inline]] inline void clear_rolled(T& object) {
  static_assert(std::is_trivially_copyable_v<T>);
  detail::clear_blocks<sizeof(T)>(reinterpret_cast<char*>(&object));
}

// Sets to 0 the bytes of a run of fields of `record` that lie side by side
// (a static check), as one span from the first field to the last.
template <const auto& Run, class Record>
[[gnu::always_inline]] inline void clear_fields(Record& record) {
  static_assert(side_by_side(Run));
  constexpr Field first = Run[0], last = Run[std::size(Run) - 1];
  detail::clear_blocks<last.from + last.size - first.from>(reinterpret_cast<char*>(&record) + first.from);
}

}  // namespace model
