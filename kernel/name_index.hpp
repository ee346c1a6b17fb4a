// A hash index over the positions of a table of names, for the start-up
// lookups by name (variable paths, method registrations). The table keeps the
// names; the index keeps each position under its name's hash and lets the
// caller tell whether a candidate is the name sought.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kernel {

inline constexpr std::uint64_t kNameHashBasis = 14695981039346656037ull;

// A hash of the n characters of s (none past them), taken eight at a time;
// the last step mixes the high bits into the low ones the index probes by.
inline std::uint64_t name_hash(const char* s, std::size_t n) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = kNameHashBasis ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  for (; i < n; ++i) tail = tail << 8 | static_cast<unsigned char>(s[i]);
  h = (h ^ tail) * kMultiplier;
  return h ^ h >> 29;
}
inline std::uint64_t name_hash(const char* s) { return name_hash(s, std::strlen(s)); }

class NameIndex {
 public:
  // The position added under `hash` for which is_name(position) holds, or -1.
  template <class IsName>
  std::int64_t find(std::uint64_t hash, IsName is_name) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].used; i = (i + 1) & mask)
      if (slots_[i].hash == hash && is_name(slots_[i].position)) return slots_[i].position;
    return -1;
  }

  // Adds a position under its name's hash. The caller adds a name once (find
  // first), so that find answers the position it added first.
  void add(std::uint64_t hash, std::uint32_t position) {
    if (2 * (count_ + 1) > slots_.size()) resize(slots_.empty() ? 16 : 2 * slots_.size());
    place({hash, position, true});
    ++count_;
  }

  // Adds a position under its name's hash unless is_name holds for a position
  // added before under it, which stays the one find answers: find and add in
  // one walk.
  template <class IsName>
  void add_new(std::uint64_t hash, std::uint32_t position, IsName is_name) {
    if (2 * (count_ + 1) > slots_.size()) resize(slots_.empty() ? 16 : 2 * slots_.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].used; i = (i + 1) & mask)
      if (slots_[i].hash == hash && is_name(slots_[i].position)) return;
    slots_[i] = {hash, position, true};
    ++count_;
  }

  // Makes room for n names at once.
  void reserve(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    if (size > slots_.size()) resize(size);
  }

  bool empty() const { return count_ == 0; }

  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint32_t position;
    bool used;
  };

  void place(const Slot& s) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = s;
  }

  void resize(std::size_t size) {
    std::vector<Slot> old(size, Slot{0, 0, false});
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) place(s);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace kernel
