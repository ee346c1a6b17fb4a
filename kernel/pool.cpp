#include "kernel/pool.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "kernel/fatal.hpp"

namespace kernel::pool {

void* free_lists[kLastClass + 1];

void too_large() { error("Data Item Too Large"); }

void* fresh_block(int k) {
  void* fresh = std::malloc(std::size_t{1} << k);
  if (!fresh) error("Out of Memory");
  return fresh;
}

void clear_pages(void* dest, std::size_t count) {
  // Every block comes from malloc: private anonymous memory, whose pages read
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
