// The three lookups: a bisection down to at most five entries, then a scan.
// Table words are widened without sign for the comparisons with the record's
// 64-bit address fields.
#include <span>

#include "support/bcplus8/side_file.hpp"
#include "support/bcplus8/stop.hpp"

namespace bcplus8 {
namespace {

struct Key {
  std::uint64_t low, high;
};

Key key_of(const model::Inst_tag& r) {
  return {static_cast<std::uint64_t>(r.iaddr), static_cast<std::uint64_t>(r.iaddr_d)};
}

// -1 entry below the key, 0 match, 1 entry above; `low_only` orders by addr1
// alone (version 0).
template <class Entry>
int compare(const Entry& e, Key k, bool low_only) {
  if (low_only || std::uint64_t{e.addr2} == k.high) {
    if (std::uint64_t{e.addr1} == k.low) return 0;
    return std::uint64_t{e.addr1} > k.low ? 1 : -1;
  }
  return std::uint64_t{e.addr2} > k.high ? 1 : -1;
}

// The index of the matching entry, or -1.
template <class Entry>
int search(std::span<const Entry> table, Key k, bool low_only) {
  const int count = static_cast<int>(table.size());
  int lo = 0, hi = count - 1, mid = count / 2;
  while (hi - lo > 4) {
    const int c = compare(table[static_cast<std::size_t>(mid)], k, low_only);
    if (c == 0) return mid;
    if (c > 0) {
      hi = mid;
      mid = (mid + lo) / 2;
    } else {
      lo = mid;
      mid = (hi + mid) / 2;
    }
  }
  for (int i = lo; i <= hi; ++i) {
    const Entry& e = table[static_cast<std::size_t>(i)];
    if (std::uint64_t{e.addr1} != k.low) continue;
    if (std::uint64_t{e.addr2} == k.high) return i;
    say(" synonym id %d a %8x ah %8x  b %8x bh %8x \n", i, e.addr1, static_cast<unsigned>(k.high), e.addr1,
        e.addr2);
  }
  return -1;
}

inline constexpr std::uint32_t kNoEntry = 1;

std::uint32_t image_or_none(int index) {
  return index < 0 ? kNoEntry : side_file().bcp8[static_cast<std::size_t>(index)].image;
}

}  // namespace
}  // namespace bcplus8

using namespace bcplus8;

std::uint32_t find_bcp8_next(const model::Inst_tag* record) {
  return image_or_none(search<Bcp8Entry>(side_file().bcp8, key_of(*record), true));
}

std::uint32_t find_bcp8_next_a2(const model::Inst_tag* record) {
  return image_or_none(search<Bcp8Entry>(side_file().bcp8, key_of(*record), false));
}

int find_bcp8_next_a2_cosk(int kind, const model::Inst_tag* record) {
  const SideFile& s = side_file();
  const int index = kind == 1   ? search<Bcp8Entry>(s.bcp8, key_of(*record), false)
                    : kind == 2 ? search<Bcp12Entry>(s.bcp12, key_of(*record), false)
                                : -1;
  return index + 1;
}
