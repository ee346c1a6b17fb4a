#include "decode/opcode/strhash.hpp"

#include <cstdio>
#include <cstring>

namespace {

alignas(8) unsigned char pool_strhash[SIZE_POOL_STRHASH];
unsigned char* base_pool_strhash = pool_strhash;

constexpr std::uint32_t kEntryOverhead = 24;  // next, hash, value and the terminating NUL, with room

unsigned low32(const void* address) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)); }

// The mask alone stays inside the table only for a power-of-two bucket count.
std::uint32_t bucket_of(const strhash_table* table, std::uint32_t hash) {
  return (hash & table->mask) % table->buckets;
}

strhash_entry* find(const strhash_table* table, const char* name, std::uint32_t hash) {
  for (strhash_entry* e = table->heads()[bucket_of(table, hash)]; e != nullptr; e = e->next)
    if (e->hash == hash && std::strcmp(e->name(), name) == 0) return e;
  return nullptr;
}

// Sizes are taken 64 bits wide so that no request wraps around.
void* alloc_block(std::uint64_t size) {
  const std::uint64_t rounded = (size + 7u) & ~std::uint64_t{7};
  const auto used = static_cast<std::uint64_t>(base_pool_strhash - pool_strhash);
  if (used + rounded > SIZE_POOL_STRHASH) {
    std::fprintf(stderr, "Cannot alloc pool strhash: \n");
    std::fprintf(stderr, "(base_pool_strhash + size) > (pool_strhash + SIZE_POOL_STRHASH) :: (%u + %u) = %u > %u = (%u + %u)\n",
                 low32(base_pool_strhash), static_cast<unsigned>(rounded), low32(base_pool_strhash) + static_cast<unsigned>(rounded),
                 low32(pool_strhash) + SIZE_POOL_STRHASH, low32(pool_strhash), SIZE_POOL_STRHASH);
    return nullptr;
  }
  void* block = base_pool_strhash;
  base_pool_strhash += rounded;
  return block;
}

}  // namespace

void* alloc_pool_strhash(std::uint32_t size) { return alloc_block(size); }

strhash_table* make_strhash(std::uint32_t buckets) {
  if (buckets == 0) return nullptr;  // a table needs a bucket to hash into
  auto* table = static_cast<strhash_table*>(alloc_block((static_cast<std::uint64_t>(buckets) + 1) * 8));
  if (table == nullptr) return nullptr;
  table->buckets = buckets;
  table->mask = buckets - 1;
  for (std::uint32_t i = 0; i < buckets; ++i) table->heads()[i] = nullptr;
  return table;
}

std::uint32_t hash_strhash(const char* name) {
  std::uint32_t h = 0;
  std::uint32_t length = 0;
  for (; name[length] != '\0'; ++length) {
    const auto c = static_cast<signed char>(name[length]);
    const int v = c == '.' ? 26 : (c >= '0' && c <= '9') ? 27 : c - 'a';
    h = (h * 2) ^ static_cast<std::uint32_t>(v);
  }
  return h + length;
}

int is_in_strhash(const strhash_table* table, const char* name) {
  return find(table, name, hash_strhash(name)) != nullptr ? 1 : 0;
}

std::int32_t get_strhash(const strhash_table* table, const char* name) {
  const strhash_entry* e = find(table, name, hash_strhash(name));
  return e != nullptr ? e->value : 0;
}

namespace {

// Adds an entry for a name the table does not hold: 2, or 0 when the pool is exhausted.
int insert(strhash_table* table, const char* name, std::uint32_t hash, std::int32_t value) {
  const std::size_t length = std::strlen(name);
  auto* e = static_cast<strhash_entry*>(alloc_block(std::uint64_t{length} + kEntryOverhead));
  if (e == nullptr) return 0;
  std::memcpy(e->name(), name, length + 1);
  e->hash = hash;
  e->value = value;
  strhash_entry*& head = table->heads()[bucket_of(table, hash)];
  e->next = head;
  head = e;
  return 2;
}

}  // namespace

int update_strhash(strhash_table* table, const char* name, std::int32_t value) {
  const std::uint32_t hash = hash_strhash(name);
  if (strhash_entry* found = find(table, name, hash)) {
    found->value = value;
    return 1;
  }
  return insert(table, name, hash, value);
}

int add_strhash(strhash_table* table, const char* name, std::int32_t value) {
  const std::uint32_t hash = hash_strhash(name);
  if (find(table, name, hash)) return 1;
  return insert(table, name, hash, value);
}

void destroy_strhash(strhash_table* table) {
  // Every block belongs to the pool, which gives none back: visiting the
  // chains frees nothing, so the table is simply abandoned.
  (void)table;
}
