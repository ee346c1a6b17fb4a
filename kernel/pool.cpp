#include "kernel/pool.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "kernel/fatal.hpp"

namespace kernel::pool {

void* free_lists[kLastClass + 1];

void too_large() { error("Data Item Too Large"); }

namespace {

// Blocks are cut in turn from slabs of huge pages, where the system grants
// them: a run's records and tables are scattered over megabytes, and small
// pages cost a translation miss on most visits. Blocks of up to 16 KiB share
// their own slabs, so that the records stay dense; a block of a line or more
// starts a line and a smaller one never straddles two (malloc's 16-byte
// headers put most blocks across a line boundary, and a record then costs a
// line more to reach). Blocks of up to 1 MiB share the other slabs; larger
// ones take whole huge pages of their own, each block at its own line offset
// into them (a colour): records of one type, such as the threads' units, are
// then not laid out on the same cache sets line for line.
constexpr int kLastSmallClass = 14;
constexpr int kLastSlabClass = 20;
constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::uintptr_t kLine = 64;
// The colours step by this many lines, so that a few hot lines at one place
// of each record stay apart, and wrap within a page, whose lines cover every
// set of the L1 caches.
constexpr std::size_t kColourStride = 5 * kLine;
constexpr std::size_t kColourSpan = 4096;

// Memory of `size` bytes (a whole number of huge pages) on huge pages.
void* huge_pages(std::size_t size) {
  void* block = std::aligned_alloc(kHugePage, size);
  if (!block) error("Out of Memory");
  madvise(block, size, MADV_HUGEPAGE);  // a hint: small pages work as well
  return block;
}

// The free part of a slab.
struct Slab {
  std::uintptr_t next = 0;
  std::uintptr_t end = 0;

  void* cut(std::size_t size, std::uintptr_t align) {
    std::uintptr_t at = (next + align - 1) & ~(align - 1);
    if (at + size > end) {
      at = reinterpret_cast<std::uintptr_t>(huge_pages(kHugePage));
      end = at + kHugePage;
    }
    next = at + size;
    return reinterpret_cast<void*>(at);
  }
};
Slab small_slab;
Slab large_slab;

// A block of `size` bytes (a whole number of huge pages) on huge pages of its
// own, at the next colour.
void* coloured_block(std::size_t size) {
  static std::size_t blocks = 0;
  const std::size_t offset = blocks++ * kColourStride % kColourSpan;
  return static_cast<char*>(huge_pages(size + kHugePage)) + offset;
}

// A fresh block of class k from the system.
void* fresh_block(int k) {
  const std::size_t size = std::size_t{1} << k;
  if (kOwnAllocations) {
    void* block = std::malloc(size);
    if (!block) error("Out of Memory");
    return block;
  }
  if (k <= kLastSmallClass) return small_slab.cut(size, size < kLine ? size : kLine);
  if (k <= kLastSlabClass) return large_slab.cut(size, kLine);
  return coloured_block(size);
}

[[clang::preserve_most]] void add_block(int k) { give(fresh_block(k), k); }

}  // namespace

const KeepingCall<int> add_fresh_block = &add_block;

void clear_pages(void* dest, std::size_t count) {
  // A block this large comes from malloc: private anonymous memory, whose pages read
  // as zero again once given back.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(dest);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + count) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(dest, 0, count);
    return;
  }
  std::memset(dest, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, begin + count - last);
}

}  // namespace kernel::pool

void* alloc_node(void* block, int size) {
  using namespace kernel::pool;
  if (size == 0) return nullptr;
  int k = size_class(size < 0 ? 1u : static_cast<std::uint32_t>(size));
  if (!block) return take(k);
  give(block, k);
  return nullptr;
}

void mem_zero(void* dest, std::uint32_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  for (std::uint32_t i = 0; i < count; ++i) d[i] = 0;
}

void mem_copy(void* dest, const void* src, std::uint32_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  for (std::uint32_t i = 0; i < count; ++i) d[i] = s[i];
}
