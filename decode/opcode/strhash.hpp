// A chained hash table from strings to 32-bit values whose tables and entries
// are carved from one fixed pool of 1 MiB that only grows.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t SIZE_POOL_STRHASH = 1048576;

struct strhash_entry {
  strhash_entry* next;
  std::uint32_t hash;
  std::int32_t value;
  // The NUL-terminated name follows.
  char* name() { return reinterpret_cast<char*>(this + 1); }
  const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};

struct strhash_table {
  std::uint32_t buckets;
  std::uint32_t mask;  // buckets - 1; a correct mask for a power of two
  // The bucket heads follow.
  strhash_entry** heads() { return reinterpret_cast<strhash_entry**>(this + 1); }
  strhash_entry* const* heads() const { return reinterpret_cast<strhash_entry* const*>(this + 1); }
};

// A block of `size` rounded up to a multiple of 8, or null (with a message on
// standard error) when the pool cannot hold it.
void* alloc_pool_strhash(std::uint32_t size);

strhash_table* make_strhash(std::uint32_t buckets);  // null when the pool is exhausted
std::uint32_t hash_strhash(const char* name);
int is_in_strhash(const strhash_table* table, const char* name);
std::int32_t get_strhash(const strhash_table* table, const char* name);  // 0 when absent
// 1 when an entry got the new value, 2 when one was added, 0 when the pool is exhausted.
int update_strhash(strhash_table* table, const char* name, std::int32_t value);
// The same, but a name already held keeps its value (1).
int add_strhash(strhash_table* table, const char* name, std::int32_t value);
// Gives nothing back to the pool; the table must not be used afterwards.
void destroy_strhash(strhash_table* table);
