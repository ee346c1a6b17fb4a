#include "kernel/pool.hpp"

#include <cstdlib>

#include "kernel/fatal.hpp"

namespace {

constexpr int kFirstClass = 3;   // 8 bytes
constexpr int kLastClass = 30;   // 1 GiB

void* free_lists[32];

int size_class(int size) {
  int k = kFirstClass;
  while (k <= kLastClass && (std::int64_t{1} << k) < size) ++k;
  if (k > kLastClass) error("Data Item Too Large");
  return k;
}

}  // namespace

void* alloc_node(void* block, int size) {
  if (size == 0) return nullptr;
  int k = size_class(size);
  if (block) {
    *static_cast<void**>(block) = free_lists[k];
    free_lists[k] = block;
    return nullptr;
  }
  if (void* head = free_lists[k]) {
    free_lists[k] = *static_cast<void**>(head);
    return head;
  }
  void* fresh = std::malloc(std::size_t{1} << k);
  if (!fresh) error("Out of Memory");
  return fresh;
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
