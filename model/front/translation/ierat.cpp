/*
 * Rows of address translations are searched, filled and emptied here. Callers pick a row, try
 * `find`, and on a miss take an index from `lru_victim` or `first_empty` and pass it to `fill`.
 * The stamp ties these together: it marks an entry live and orders replacement. In the one-thread
 * build the key words must change along with the entries, or `find` would skip a live one.
 */
#include "model/front/translation/ierat.hpp"

namespace model::ierat {
namespace {

// The unit's own entries have no owner, valid words or partition.
template <class E>
inline constexpr bool kOwned = !std::is_same_v<E, Ierat_dir2_tag>;

template <class E>
bool translates(const E& e, const Key& k, std::int64_t b) {
  // The stamp test is needed because `clear_thread` zeroes only the stamp, leaving the old page
  // fields in place to match.
  const bool page = e.size == k.size && e.tag == k.page && e.segment == k.segment && e.segment2 == k.segment2 &&
                    e.tstamp != 0;
  if constexpr (kOwned<E>)
    return page && e.trace_erat == k.owner && e.valid[b].init == 1 && e.part_iid == k.part;
  else
    return page;
}

template <class E>
void fill_entry(E& e, const Key& k, std::int64_t b, std::int64_t now) {
  e.tag = k.page;
  e.size = k.size;
  e.segment = k.segment;
  e.segment2 = k.segment2;
  e.tstamp = now;
  if constexpr (kOwned<E>) {
    e.trace_erat = k.owner;
    e.part_iid = k.part;
    e.valid[b].init = 1;
  }
}

template <class Table, class Fn>
void for_each_entry(Table& table, Fn fn) {
  for (auto& row : table)
    for (auto& e : row) fn(e);
}

}  // namespace

std::int64_t find(ifetch_unit& ifu, L1Icache& ic, std::int64_t y, const Key& k, std::int64_t b) {
  const Entry* row = ierat::row(ifu, ic, y);
  if constexpr (kUnitErat) {
    // An entry that translates the key has the key's word.
    KeyWords& w = key_words_of(ifu);
    if (!w.made) w.make(ifu);
    const std::int64_t want = key_word(k);
    // Words are indexed by entry alone, so this path relies on the table having a single row.
    for (std::int64_t i = 0; i < kEntries; ++i)
      if (w.words[i] == want && translates(row[i], k, b)) return i;
  } else {
    for (std::int64_t i = 0; i < kEntries; ++i)
      if (translates(row[i], k, b)) return i;
  }
  return kNone;
}

std::int64_t lru_victim(const Entry* row) {
  std::int64_t victim = 0;
  // With stamps 5, 0, 0, 7 the `<=` moves the victim to 1, then 2, while `first_empty` returns 1.
  for (std::int64_t i = 1; i < kEntries; ++i)
    if (static_cast<std::uint64_t>(row[i].tstamp) <= static_cast<std::uint64_t>(row[victim].tstamp)) victim = i;
  return victim;
}

std::int64_t first_empty(const Entry* row) {
  for (std::int64_t i = 0; i < kEntries; ++i)
    if (row[i].tstamp == 0) return i;
  return kNone;
}

// `now` must be nonzero, or the new entry still counts as empty.
void fill(ifetch_unit& ifu, L1Icache& ic, std::int64_t y, std::int64_t i, const Key& k, std::int64_t b,
          std::int64_t now) {
  fill_entry(row(ifu, ic, y)[i], k, b, now);
  if constexpr (kUnitErat) key_words_of(ifu).words[i] = key_word(k);
}

void clear_thread(ifetch_unit& ifu, L1Icache& ic, std::int64_t thread) {
  if constexpr (kUnitErat) {
    for_each_entry(ifu.ierat_dir, [](Ierat_dir2_tag& e) { e.tstamp = 0; });
    // This also marks the words as made, which holds even before the first lookup since no entry
    // is live.
    key_words_of(ifu).forget();
  } else {
    for_each_entry(ic.ierat_dir, [thread](Ierat_dir_tag& e) {
      if (e.tstamp != 0 && e.trace_erat == thread) e.tstamp = 0;
    });
  }
}

void clear_shared(L1Icache& ic, std::int64_t x) {
  for_each_entry(ic.ierat_dir, [x](Ierat_dir_tag& e) {
    // Another thread's entry can lose this word yet keep its stamp, so `first_empty` still passes
    // over it.
    e.valid[x].init = 0;
    if (e.tstamp != 0 && e.trace_erat == x) e.tstamp = 0;
  });
}

void clear_unit_copy(ifetch_unit& ifu) {
  for_each_entry(ifu.ierat_dir, [](Ierat_dir2_tag& e) { e.tag = e.segment = e.segment2 = e.tstamp = 0; });
  if constexpr (kUnitErat) key_words_of(ifu).forget();
}

}  // namespace model::ierat
