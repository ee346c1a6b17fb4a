// The kernel's power-of-two pool: every model structure, coroutine frame and
// the schedule-list array come from it. Blocks are rounded up to a power of
// two, recycled through one free list per size class and never returned to
// the system.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/keeping_call.hpp"

// Null block: take a block of at least `size` bytes (contents not cleared).
// Non-null block: give it back under the size it was taken with; result null.
void* alloc_node(void* block, int size);

void mem_zero(void* dest, std::uint32_t count);

namespace kernel::pool {
// Sets `count` bytes at `dest` to 0. A large block gives its whole pages back
// to the system instead of writing them, so a structure of many megabytes
// costs only the pages a run touches (they come back zero).
void clear_pages(void* dest, std::size_t count);
inline void clear(void* dest, std::size_t count) {
  if (count < (std::size_t{1} << 20))
    std::memset(dest, 0, count);
  else
    clear_pages(dest, count);
}
}  // namespace kernel::pool
void mem_copy(void* dest, const void* src, std::uint32_t count);

namespace kernel::pool {

// Under the address sanitizer every block is its own allocation, so that an
// overflow shows; otherwise blocks are cut from slabs.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kOwnAllocations = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kOwnAllocations = true;
#else
inline constexpr bool kOwnAllocations = false;
#endif
#else
inline constexpr bool kOwnAllocations = false;
#endif

inline constexpr int kFirstClass = 3;  // 8 bytes
inline constexpr int kLastClass = 30;  // 1 GiB

// The size class of a block of `size` bytes (1 or more): blocks of
// 2^(k-1)+1 .. 2^k bytes share class k. Above the last class: "Data Item Too
// Large".
[[noreturn]] void too_large();
constexpr int size_class(std::uint32_t size) {
  int k = size <= (1u << kFirstClass) ? kFirstClass : std::bit_width(size - 1);
  if (k > kLastClass) too_large();
  return k;
}

// The head of each class's free list; a free block's first word links the next.
extern void* free_lists[kLastClass + 1];

// Puts a fresh block of class k from the system on its empty free list: a
// keeping call, so that a take costs its callers no saved registers (it
// returns nothing, as this compiler's keeping calls cannot return a value).
extern const KeepingCall<int> add_fresh_block;

inline void* take(int k) {
  void* head = free_lists[k];
  if (!head) [[unlikely]] {
    add_fresh_block(k);
    head = free_lists[k];
  }
  free_lists[k] = *static_cast<void**>(head);
  return head;
}

// The class is a std::size_t, as the free lists are indexed: a class read
// from a byte then needs no widening.
inline void give(void* block, std::size_t k) {
  *static_cast<void**>(block) = free_lists[k];
  free_lists[k] = block;
}

}  // namespace kernel::pool
