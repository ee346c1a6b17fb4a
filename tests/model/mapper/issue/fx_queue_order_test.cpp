// The FX/LS queue's compaction by queue shape: where each entry ends, that it
// takes its contents and both halves of its position with it, and that every
// pointer field of the queue is counted once in its target after the moves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/meta/structure_catalog.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using model::issue::kFxPositions;
using model::issue::kReleased;

// Each model pointer of an entry, by name.
using Field = FatPtr& (*)(model::Fx_slot_tag&);
const std::pair<Field, const char*> kPointerFields[] = {
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.exec; }, "exec"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.issue_srq_held; }, "issue_srq_held"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read[0].rename; }, "read 0"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read[1].rename; }, "read 1"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read[2].rename; }, "read 2"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read[3].rename; }, "read 3"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read[4].rename; }, "read 4"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read_alt[0].rename; }, "read_alt 0"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read_alt[1].rename; }, "read_alt 1"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read_alt[2].rename; }, "read_alt 2"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read_alt[3].rename; }, "read_alt 3"},
    {[](model::Fx_slot_tag& e) -> FatPtr& { return e.read_alt[4].rename; }, "read_alt 4"},
};

class FxQueueOrder : public IssueTest {
 protected:
  Header* owner() const { return header_of(map); }

  // What the entries placed hold in their alternative sources: a counted
  // pointer, a word of their own only, or nothing (every entry's the same).
  enum class Alt { kPointer, kWordOnly, kNone };
  Alt alt = Alt::kPointer;
  // Whether the pointers besides the mailbox's point into the mapper itself
  // (FxTaken::pointers_in_mapper) rather than into the L1 cache.
  bool in_mapper = false;
  void point_other(FatPtr& f, int k) const {
    if (in_mapper)
      ptr_assign(&f, owner(), &fx_entry(*map, 0, k), owner());
    else
      ptr_assign(&f, owner(), &l1d->LMQ[k], header_of(l1d));
  }

  // Entry k of a case: its id, which halves it holds (0, 1 or both, by k) and
  // a counted pointer of each kind into the statistics and the L1 cache.
  void place(int k, int p, bool released) {
    const int halves = k % 3;  // 0: load-store, 1: fixed point, 2: both
    for (int z = 0; z < 2; ++z) {
      if (halves != 2 && halves != z) continue;
      model::Fx_slot_tag& e = fx_entry(*map, z, p);
      e.iid = released ? kReleased : id(k);
      e.tstamp = id(k);
      e.ignore_count = k % 2;  // every other entry marked for the LSQA
      ptr_assign(&e.exec, owner(), &out->mail[k], header_of(out));
      if (alt == Alt::kPointer) point_other(e.read_alt[4].rename, k % 16);
      if (alt == Alt::kWordOnly) e.read_alt[1].inst_wid = id(k);
      ptr_assign(&e.read[0].rename, owner(), &fx_entry(*map, 0, 0), owner());  // the owner: never counted
    }
  }
  static std::int64_t id(int k) { return 1000 + k; }

  // Every empty half points somewhere stale, as one left by a move does, and
  // is marked with its position.
  void leave_stale_contents() {
    for (int p = 0; p < kFxPositions; ++p)
      for (int z = 0; z < 2; ++z) {
        model::Fx_slot_tag& e = fx_entry(*map, z, p);
        if (e.iid != 0) continue;
        e.tstamp = stale_mark(p);
        e.ignore_count = p % 3 == 0 ? 1 : 0;  // a mark left by an entry moved or freed
        point_other(e.issue_srq_held, 15);
      }
  }
  static std::int64_t stale_mark(int p) { return -1 - p; }

  using Queue = std::vector<model::Fx_slot_tag>;  // both halves, load-store first
  Queue snapshot() const {
    Queue q;
    for (int z = 0; z < 2; ++z)
      for (int p = 0; p < kFxPositions; ++p) q.push_back(fx_entry(*map, z, p));
    return q;
  }
  template <class Q>
  static auto& at(Q& q, int z, int p) {
    return q[static_cast<std::size_t>(z * kFxPositions + p)];
  }

  // The queue's pointer fields that point into `target`.
  int fields_into(const Header* target) const {
    int n = 0;
    const auto count = [&](const FatPtr& f) { n += f.hdr == target; };
    for (const auto& half : map->fx_slot)
      for (const model::Fx_slot_tag& e : half) {
        count(e.exec);
        count(e.issue_srq_held);
        for (int k = 0; k < 5; ++k) {
          count(e.read[k].rename);
          count(e.read_alt[k].rename);
        }
      }
    return n;
  }

  static bool present(const model::Fx_slot_tag& e) { return e.iid != 0; }
  static int held_half(std::size_t k) { return k % 3 == 1 ? 1 : 0; }

  struct Case {
    std::string name;
    std::vector<int> before;  // occupied positions, highest first
    std::vector<int> after;   // where the same entries end
  };
  // Places the case's entries, compacts and checks where and what they are.
  void check_compaction(const Case& c);
};

TEST_F(FxQueueOrder, EntriesMoveUpByAtMostTenKeepingTheirOrderContentsAndCounts) {
  const auto from_to = [](int high, int low) {
    std::vector<int> v;
    for (int p = high; p >= low; --p) v.push_back(p);
    return v;
  };
  const auto joined = [](std::vector<int> upper, const std::vector<int>& lower) {
    upper.insert(upper.end(), lower.begin(), lower.end());
    return upper;
  };
  const Case cases[] = {
      {"an empty queue", {}, {}},
      {"a full queue", from_to(111, 0), from_to(111, 0)},
      {"no hole: a block at the top", from_to(111, 104), from_to(111, 104)},
      {"a block at the top down to a word's first position", joined(from_to(111, 64), {50}),
       joined(from_to(111, 64), {60})},
      {"a block at the top across a word's first position", joined(from_to(111, 60), {40}),
       joined(from_to(111, 60), {50})},
      {"a hole at the top of an otherwise full queue", from_to(110, 0), from_to(111, 1)},
      {"a hole at the bottom only", from_to(111, 1), from_to(111, 1)},
      {"holes in the middle", {111, 110, 100, 99, 60}, {111, 110, 109, 108, 70}},
      {"entries at the bottom", {3, 2, 1, 0}, {13, 12, 11, 10}},
      {"ten below the first hole: moves into it", {101}, {111}},
      {"an entry moving to a word's last position", {53}, {63}},
      {"an entry moving across a word's end", {54}, {64}},
      {"a block moving up to a word's last position", joined(from_to(111, 64), from_to(62, 50)), from_to(111, 51)},
      {"eleven below the first hole: stops ten up", {100}, {110}},
      {"each stops below the one above", {50, 45, 44, 30}, {60, 55, 54, 40}},
      {"a block longer than one copy", from_to(80, 60), from_to(90, 70)},
      {"blocks moving by different distances", {105, 104, 103, 90, 89}, {111, 110, 109, 100, 99}},
      {"a block broken by an entry that stays", {111, 105, 104, 103, 20}, {111, 110, 109, 108, 30}},
      {"an entry near each end", {107, 7}, {111, 17}},
      {"entries in the lowest places", {3, 1}, {13, 11}},
      {"an entry moving into the place the entry above left", {108, 98}, {111, 108}},
      {"a block moving into the places the block above left", {105, 104, 95, 94}, {111, 110, 105, 104}},
      {"blocks longer than one copy, the lower moving into the places the upper left",
       joined(from_to(109, 89), from_to(80, 60)), from_to(111, 70)},
  };
  // Dispatch places below every entry, so the pass may begin at the position
  // it places at next: each shape with that at 0 and at the lowest entry,
  // and with each kind of alternative sources.
  const std::pair<Alt, const char*> alts[] = {
      {Alt::kPointer, "alternative sources pointing"},
      {Alt::kWordOnly, "alternative sources with words only"},
      {Alt::kNone, "no alternative sources"},
  };
  for (const Case& c : cases)
    for (const bool from_lowest : {false, true})
      for (const auto& [kind, alt_name] : alts)
        for (const bool others_in_mapper : {false, true}) {
          SetUp();  // a fresh queue for every shape
          SCOPED_TRACE(std::string(from_lowest ? "from the lowest entry, " : "from 0, ") + alt_name +
                       (others_in_mapper ? ", other pointers into the mapper" : ""));
          alt = kind;
          in_mapper = others_in_mapper;
          if (from_lowest && !c.before.empty()) map->grup_fx_issue_q_start = c.before.back();
          check_compaction(c);
        }
}

void FxQueueOrder::check_compaction(const Case& c) {
  const std::int32_t out_refs = header_of(out)->refcount, l1d_refs = header_of(l1d)->refcount;
  const int out_fields = fields_into(header_of(out)), l1d_fields = fields_into(header_of(l1d));
  for (std::size_t k = 0; k < c.before.size(); ++k) place(static_cast<int>(k), c.before[k], k == 1);
  leave_stale_contents();
  ASSERT_EQ(model::issue::fx_taken(*map).pointers_in_mapper, in_mapper) << c.name;
  std::vector<model::Fx_slot_tag> moved_from;
  for (std::size_t k = 0; k < c.before.size(); ++k) moved_from.push_back(fx_entry(*map, held_half(k), c.before[k]));
  // What copying every moved entry whole gives: each destination holds its
  // source's bytes, each position left and not taken again its own but a 0 id.
  const Queue before = snapshot();
  Queue expected = before;
  for (std::size_t k = 0; k < c.after.size() && k < c.before.size(); ++k)
    for (int z = 0; z < 2; ++z) at(expected, z, c.after[k]) = at(before, z, c.before[k]);
  for (const int q : c.before)
    if (std::find(c.after.begin(), c.after.end(), q) == c.after.end())
      for (int z = 0; z < 2; ++z) at(expected, z, q).iid = 0;

  model::issue::compact_fx_queue(*map, owner());

  const Queue now = snapshot();
  for (int z = 0; z < 2; ++z)
    for (int p = 0; p < kFxPositions; ++p)
      EXPECT_EQ(std::memcmp(&at(now, z, p), &at(expected, z, p), sizeof(model::Fx_slot_tag)), 0)
          << c.name << ": half " << z << " position " << p;

  std::vector<int> now_at;
  for (int p = kFxPositions - 1; p >= 0; --p)
    if (present(fx_entry(*map, 0, p)) || present(fx_entry(*map, 1, p))) now_at.push_back(p);
  EXPECT_EQ(now_at, c.after) << c.name;
  for (std::size_t k = 0; k < c.after.size() && k < now_at.size(); ++k) {
    const int halves = static_cast<int>(k % 3);
    for (int z = 0; z < 2; ++z) {
      const model::Fx_slot_tag& e = fx_entry(*map, z, c.after[k]);
      const bool holds = halves == 2 || halves == z;
      EXPECT_EQ(present(e), holds) << c.name << ": entry " << k << " half " << z;
      if (!holds) {  // the empty half moves with the other
        EXPECT_EQ(e.tstamp, stale_mark(c.before[k])) << c.name << ": entry " << k << " half " << z;
        continue;
      }
      EXPECT_EQ(e.tstamp, id(static_cast<int>(k))) << c.name << ": entry " << k;
      EXPECT_EQ(e.iid, k == 1 ? kReleased : id(static_cast<int>(k))) << c.name << ": entry " << k;
      EXPECT_EQ(e.exec.addr, &out->mail[k]) << c.name << ": entry " << k;
    }
    // A position left behind and not taken again keeps what it held but its id.
    if (std::find(c.after.begin(), c.after.end(), c.before[k]) != c.after.end()) continue;
    const model::Fx_slot_tag& left = fx_entry(*map, held_half(k), c.before[k]);
    EXPECT_FALSE(present(left)) << c.name << ": entry " << k;
    EXPECT_EQ(left.tstamp, moved_from[k].tstamp) << c.name << ": entry " << k;
    EXPECT_EQ(left.exec.addr, moved_from[k].exec.addr) << c.name << ": entry " << k;
  }
  EXPECT_EQ(header_of(out)->refcount - out_refs, fields_into(header_of(out)) - out_fields) << c.name;
  EXPECT_EQ(header_of(l1d)->refcount - l1d_refs, fields_into(header_of(l1d)) - l1d_fields) << c.name;
  // The taken bits follow the moves: each half's are its present entries;
  // so do the LSQA marks, a position left keeping its own.
  const model::issue::FxTaken kept = model::issue::fx_taken(*map);
  model::issue::rebuild_fx_taken(*map);
  for (int w = 0; w < model::issue::kFxWords; ++w) {
    for (int z = 0; z < 2; ++z)
      EXPECT_EQ(kept.half[z].word[w], model::issue::fx_taken_positions.half[z].word[w]) << c.name << " half " << z;
    EXPECT_EQ(kept.ignored.word[w], model::issue::fx_taken_positions.ignored.word[w]) << c.name << " word " << w;
  }
}

// The fields that may be read of a free entry (kFxReadWhenFree): where the
// compaction moves a free half, each holds what a copy of the whole entry
// gives; every held half moves whole. Every word but the pointers and the id
// marked with its half and position; with the alternative sources pointing
// and the same in every entry, in the build for the host's 32-byte vectors
// and in the baseline's.
TEST_F(FxQueueOrder, AFreeHalfMovesWithEveryFieldItsReadersRead) {
  const auto is_pointer_or_id = [](std::size_t at) {
    const auto within = [at](std::size_t offset, std::size_t size) { return at >= offset && at < offset + size; };
    if (within(offsetof(model::Fx_slot_tag, exec), sizeof(FatPtr)) || within(offsetof(model::Fx_slot_tag, iid), 8) ||
        within(offsetof(model::Fx_slot_tag, issue_srq_held), sizeof(FatPtr)))
      return true;
    for (int k = 0; k < 5; ++k)
      if (within(offsetof(model::Fx_slot_tag, read) + k * sizeof(model::Read_tag), sizeof(FatPtr)) ||
          within(offsetof(model::Fx_slot_tag, read_alt) + k * sizeof(model::Read_tag), sizeof(FatPtr)))
        return true;
    return false;
  };
  const std::vector<int> before = {60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 30, 29};
  const std::vector<int> after = {70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 40, 39};
  for (const bool wide : {false, true}) {
    if (wide && !host_has_wide_stores()) continue;
    for (const bool alt_pointing : {false, true}) {
      SetUp();
      SCOPED_TRACE(std::string(wide ? "wide" : "baseline") + (alt_pointing ? ", alternative sources pointing" : ""));
      wide_record_writers = wide;
      alt = alt_pointing ? Alt::kPointer : Alt::kNone;
      for (std::size_t k = 0; k < before.size(); ++k) place(static_cast<int>(k), before[k], k == 1);
      leave_stale_contents();
      const auto in_alt = [](std::size_t at) {
        return at >= offsetof(model::Fx_slot_tag, read_alt) &&
               at < offsetof(model::Fx_slot_tag, read_alt) + sizeof(model::Fx_slot_tag::read_alt);
      };
      for (int z = 0; z < 2; ++z)
        for (int p = 0; p < kFxPositions; ++p) {
          auto* bytes = reinterpret_cast<unsigned char*>(&fx_entry(*map, z, p));
          for (std::size_t at = 0; at < sizeof(model::Fx_slot_tag); at += 8) {
            if (is_pointer_or_id(at) || (!alt_pointing && in_alt(at))) continue;
            const std::int64_t mark = 1'000'000 * (z + 1) + 1'000 * p + static_cast<std::int64_t>(at / 8);
            std::memcpy(bytes + at, &mark, sizeof mark);
          }
        }
      model::issue::rebuild_fx_taken(*map);
      ASSERT_EQ(model::issue::fx_taken(*map).alt_sources_unset, !alt_pointing);
      const std::int32_t l1d_refs = header_of(l1d)->refcount;
      const int l1d_fields = fields_into(header_of(l1d));
      const Queue was = snapshot();
      Queue whole = was;  // every moved entry copied whole
      for (std::size_t k = 0; k < before.size(); ++k)
        for (int z = 0; z < 2; ++z) at(whole, z, after[k]) = at(was, z, before[k]);
      for (const int q : before)
        if (std::find(after.begin(), after.end(), q) == after.end())
          for (int z = 0; z < 2; ++z) at(whole, z, q).iid = 0;

      model::issue::compact_fx_queue(*map, owner());

      const Queue now = snapshot();
      for (int z = 0; z < 2; ++z)
        for (int p = 0; p < kFxPositions; ++p) {
          const auto k = std::find(after.begin(), after.end(), p) - after.begin();
          const bool moved_free = k < static_cast<std::ptrdiff_t>(after.size()) &&
                                  !present(at(was, z, before[static_cast<std::size_t>(k)]));
          const auto* got = reinterpret_cast<const unsigned char*>(&at(now, z, p));
          const auto* want = reinterpret_cast<const unsigned char*>(&at(whole, z, p));
          if (!moved_free) {
            EXPECT_EQ(std::memcmp(got, want, sizeof(model::Fx_slot_tag)), 0) << "half " << z << " position " << p;
            continue;
          }
          for (const model::issue::FxField& f : model::issue::kFxReadWhenFree)
            EXPECT_EQ(std::memcmp(got + f.offset, want + f.offset, f.size), 0)
                << f.name << " of the free half " << z << " moved to " << p;
        }
      EXPECT_EQ(header_of(l1d)->refcount - l1d_refs, fields_into(header_of(l1d)) - l1d_fields);
    }
  }
  wide_record_writers = host_has_wide_stores();
}

// A half whose entries all hold the same bytes, free (no op has taken it),
// stays as it is while the other half's entries move with their counts.
TEST_F(FxQueueOrder, AHalfNoOpHasTakenStaysAsItIs) {
  const model::Fx_slot_tag blank = fx_entry(*map, 0, 0);
  const std::int32_t out_refs = header_of(out)->refcount, l1d_refs = header_of(l1d)->refcount;
  const int out_fields = fields_into(header_of(out)), l1d_fields = fields_into(header_of(l1d));
  place(1, 64, false);  // fixed point only: either side of the taken bits' word boundary
  place(4, 63, false);
  model::issue::rebuild_fx_taken(*map);
  ASSERT_TRUE(model::issue::fx_taken(*map).untouched[0]);
  model::issue::compact_fx_queue(*map, owner());
  EXPECT_EQ(fx_entry(*map, 1, 74).iid, id(1));
  EXPECT_EQ(fx_entry(*map, 1, 73).iid, id(4));
  EXPECT_EQ(fx_entry(*map, 1, 73).exec.addr, &out->mail[4]);
  for (int p = 0; p < kFxPositions; ++p)
    EXPECT_EQ(std::memcmp(&fx_entry(*map, 0, p), &blank, sizeof blank), 0) << "load-store entry " << p;
  EXPECT_EQ(header_of(out)->refcount - out_refs, fields_into(header_of(out)) - out_fields);
  EXPECT_EQ(header_of(l1d)->refcount - l1d_refs, fields_into(header_of(l1d)) - l1d_fields);
}

// The compaction leaves an untouched load-store half uncopied, and so the
// LSQA marks the occupancy pass reads stay with its entries: even one a
// writer set in a free entry without touching the half.
TEST_F(FxQueueOrder, TheLsqaMarksOfAnUncopiedHalfStayWhereItsEntriesStay) {
  place(1, 64, false);  // fixed point only, both moving ten up
  place(4, 63, false);
  model::issue::rebuild_fx_taken(*map);
  ASSERT_TRUE(model::issue::fx_taken(*map).untouched[0]);
  model::issue::set_fx_ignore_count(*map, 0, 63, 1);
  model::issue::compact_fx_queue(*map, owner());
  ASSERT_EQ(fx_entry(*map, 1, 73).iid, id(4));
  const model::issue::FxPositions kept = model::issue::fx_taken(*map).ignored;
  EXPECT_TRUE(kept.has(63));
  EXPECT_FALSE(kept.has(73));
  model::issue::rebuild_fx_taken(*map);
  for (int w = 0; w < model::issue::kFxWords; ++w)
    EXPECT_EQ(kept.word[w], model::issue::fx_taken_positions.ignored.word[w]) << "word " << w;
}

// A structure that only a free entry the moves overwrite points to loses its
// last reference and is collected; one that a moving entry points to as well
// keeps a reference for each field left. Both by a run that moves by much
// (counted move by move) and by a long run that moves by one (counted at its
// ends).
TEST_F(FxQueueOrder, ATargetOnlyAnOverwrittenEntryHoldsIsCollected) {
  struct Shape {
    std::string name;
    std::vector<int> entries;  // occupied positions, highest first
    int overwritten;           // a free position a move takes
  };
  std::vector<int> long_block;
  for (int p = 111; p >= 50; --p)
    if (p != 101) long_block.push_back(p);
  const Shape shapes[] = {{"one entry moving by ten", {50}, 60}, {"a long block moving by one", long_block, 101}};
  const auto listed = [](const Header* h) {
    for (const Header* s = kernel::structures_head(); s != nullptr; s = s->next)
      if (s == h) return true;
    return false;
  };
  for (const Shape& shape : shapes) {
    SetUp();
    SCOPED_TRACE(shape.name);
    for (std::size_t k = 0; k < shape.entries.size(); ++k) place(static_cast<int>(k), shape.entries[k], false);
    leave_stale_contents();
    Header* lone = allocate_data_structure(kernel::type_id::bb, 0);
    Header* shared = allocate_data_structure(kernel::type_id::bb, 0);
    model::Fx_slot_tag& stale = fx_entry(*map, 1, shape.overwritten);
    ptr_assign(&stale.read_alt[2].rename, owner(), user_part(lone), lone);
    ptr_assign(&stale.read[3].rename, owner(), user_part(shared), shared);
    model::Fx_slot_tag& mover = fx_entry(*map, 0, shape.entries.back());
    ptr_assign(&mover.read[3].rename, owner(), user_part(shared), shared);
    --lone->refcount;  // from now on held by the free entry only
    --shared->refcount;
    model::issue::rebuild_fx_taken(*map);
    model::issue::compact_fx_queue(*map, owner());
    EXPECT_FALSE(listed(lone));
    ASSERT_TRUE(listed(shared));
    EXPECT_EQ(shared->refcount, fields_into(shared));
  }
}

// A move whose entries differ in the target of one model pointer only counts
// that pointer's move: the moving entry's target gains the destination's
// reference and the one the free destination held loses its last. Each
// pointer of an entry, with the alternative sources pointing and not, in the
// build for the host's 32-byte vectors and in the baseline's.
TEST_F(FxQueueOrder, AMoveCountsThePointerWhoseTargetAloneDiffers) {
  const auto listed = [](const Header* h) {
    for (const Header* s = kernel::structures_head(); s != nullptr; s = s->next)
      if (s == h) return true;
    return false;
  };
  for (const bool wide : {false, true}) {
    if (wide && !host_has_wide_stores()) continue;
    for (const auto& [field, name] : kPointerFields)
      for (const bool alt_pointing : {false, true})
        for (int z = 0; z < 2; ++z) {
          SetUp();
          SCOPED_TRACE(std::string(name) + (wide ? ", wide" : ", baseline") +
                       (alt_pointing ? ", alternative sources pointing" : "") + ", half " + std::to_string(z));
          wide_record_writers = wide;
          model::Fx_slot_tag& mover = fx_entry(*map, z, 50);
          model::Fx_slot_tag& free_entry = fx_entry(*map, z, 60);
          mover.iid = id(0);
          fx_entry(*map, 1 - z, 111).iid = id(1);  // the other half touched; it stays
          if (alt_pointing)
            for (model::Fx_slot_tag* e : {&mover, &free_entry})
              ptr_assign(&e->read_alt[0].rename, owner(), &fx_entry(*map, 0, 0), owner());  // never counted
          Header* moving = allocate_data_structure(kernel::type_id::bb, 0);
          Header* lone = allocate_data_structure(kernel::type_id::bb, 0);
          ptr_assign(&field(mover), owner(), user_part(moving), moving);
          ptr_assign(&field(free_entry), owner(), user_part(lone), lone);
          --moving->refcount;  // from now on held by the entries only
          --lone->refcount;
          model::issue::rebuild_fx_taken(*map);
          model::issue::compact_fx_queue(*map, owner());
          EXPECT_EQ(fx_entry(*map, z, 60).iid, id(0));
          EXPECT_EQ(moving->refcount, 2);  // the entry and the position it left
          EXPECT_FALSE(listed(lone));
        }
  }
  wide_record_writers = host_has_wide_stores();
}

// The mark that every pointer of every entry but the mailbox's points
// nowhere or into the mapper, built from the entries: one pointer elsewhere,
// in either half, free or held, clears it; the mailbox's never does.
TEST_F(FxQueueOrder, TheMarkOfPointersIntoTheMapperIsBuiltFromEveryEntry) {
  for (const auto& [field, name] : kPointerFields)
    for (const bool elsewhere : {false, true})
      for (const bool held : {false, true})
        for (int z = 0; z < 2; ++z) {
          SCOPED_TRACE(std::string(name) + (elsewhere ? " into the L1 cache" : " into the mapper") +
                       (held ? ", held" : ", free") + ", half " + std::to_string(z));
          in_mapper = !elsewhere;
          model::Fx_slot_tag& e = fx_entry(*map, z, 77);
          if (held) e.iid = id(0);
          point_other(field(e), 3);
          model::issue::rebuild_fx_taken(*map);
          EXPECT_EQ(model::issue::fx_taken(*map).pointers_in_mapper, !elsewhere || &field(e) == &e.exec);
          ptr_assign(&field(e), owner(), nullptr, nullptr);  // the queue as it was for the next row
          e.iid = 0;
        }
}

// A bit may outlive its entry (freed where the bits are not kept): the
// compaction passes the free position over and clears its bit.
TEST_F(FxQueueOrder, ABitLeftByAFreedEntryIsPassedOver) {
  place(0, 60, false);
  place(1, 50, false);
  model::issue::rebuild_fx_taken(*map);
  fx_entry(*map, 0, 60).iid = 0;  // freed by hand, its bit kept
  model::issue::compact_fx_queue(*map, owner());
  EXPECT_FALSE(present(fx_entry(*map, 0, 70)));
  EXPECT_EQ(fx_entry(*map, 1, 60).iid, id(1));  // the entry at 50 takes the free position's place, ten up
  EXPECT_EQ(model::issue::fx_taken(*map).half[1].word[0] >> 60 & 1, 1u);
  EXPECT_EQ(model::issue::fx_taken(*map).half[0].word[0] >> 60 & 1, 0u);
}

// The same within the block at the top, whose entries stay: the entries
// below the freed position move up into it.
TEST_F(FxQueueOrder, ABitLeftByAFreedEntryEndsTheBlockThatStays) {
  for (int k = 0; k < 4; ++k) place(3 * k, 111 - k, false);  // load-store entries at 111 to 108
  model::issue::rebuild_fx_taken(*map);
  fx_entry(*map, 0, 109).iid = 0;  // freed by hand, its bit kept
  model::issue::compact_fx_queue(*map, owner());
  EXPECT_EQ(fx_entry(*map, 0, 111).iid, id(0));
  EXPECT_EQ(fx_entry(*map, 0, 110).iid, id(3));
  EXPECT_EQ(fx_entry(*map, 0, 109).iid, id(9));
  EXPECT_FALSE(present(fx_entry(*map, 0, 108)));
  EXPECT_EQ(model::issue::fx_taken(*map).half[0].word[1] >> (108 - 64) & 1, 0u);
}

// The same at every place of a block of each length the walk reads in steps
// of two (odd and even): the entries above the freed position stay, those
// below move up into it.
TEST_F(FxQueueOrder, AFreedPositionAnywhereInTheTopBlockIsFound) {
  for (const int length : {2, 3, 4, 5})
    for (int freed = 0; freed < length; ++freed) {
      SetUp();
      SCOPED_TRACE("a block of " + std::to_string(length) + ", position " + std::to_string(freed) + " from the top");
      for (int k = 0; k < length; ++k) place(3 * k, 111 - k, false);  // load-store entries from 111 down
      model::issue::rebuild_fx_taken(*map);
      fx_entry(*map, 0, 111 - freed).iid = 0;  // freed by hand, its bit kept
      model::issue::compact_fx_queue(*map, owner());
      for (int k = 0; k < length; ++k) {
        if (k == freed) continue;
        const int at = k < freed ? 111 - k : 112 - k;
        EXPECT_EQ(fx_entry(*map, 0, at).iid, id(3 * k)) << "entry " << k;
      }
      EXPECT_FALSE(present(fx_entry(*map, 0, 112 - length)));
    }
}

// The occupancy pass frees the released entries whose time has come and
// clears the bits of the positions it finds free from the queue's floor, so
// that from that floor up the compaction takes a bit for an entry and reads
// only the entries below it. Released entries freed by the pass in the top
// block and amid the runs, an entry placed below the pass's floor after the
// pass and one freed there by hand with its bit kept: the queue ends as it
// does when the compaction reads every entry.
TEST_F(FxQueueOrder, FromTheOccupancyPassFloorUpTheBitsStandForEntries) {
  constexpr int kPassFloor = 40;
  const auto compacted = [&](bool bits_trusted) {
    SetUp();
    const std::pair<int, bool> entries[] = {{111, false}, {110, true}, {109, false}, {100, false}, {99, true},
                                            {98, false},  {60, false}, {41, true},   {40, false}};
    for (int k = 0; k < static_cast<int>(std::size(entries)); ++k) place(k, entries[k].first, entries[k].second);
    leave_stale_contents();
    map->grup_fx_issue_q_start = kPassFloor;
    model::issue::rebuild_fx_taken(*map);
    model::inst scratch{};
    EXPECT_TRUE(model::issue::count_fx_occupancy(*map, scratch, *out, 10));
    model::issue::FxTaken& taken = model::issue::fx_taken(*map);
    EXPECT_EQ(taken.exact_from, kPassFloor);
    // Dispatch places below the pass's floor before the compaction.
    map->grup_fx_issue_q_start = kPassFloor - 6;
    for (const int p : {kPassFloor - 2, kPassFloor - 4}) {
      place(14, p, false);  // both halves
      for (int z = 0; z < 2; ++z) taken.half[z].add(p);
    }
    fx_entry(*map, 0, kPassFloor - 4).iid = fx_entry(*map, 1, kPassFloor - 4).iid = 0;  // freed, bits kept
    if (!bits_trusted) taken.exact_from = kFxPositions;
    model::issue::compact_fx_queue(*map, owner());
    return std::pair{snapshot(), taken};
  };
  const auto [read_queue, read_bits] = compacted(false);
  const auto [queue, bits] = compacted(true);
  for (int z = 0; z < 2; ++z) {
    for (int p = 0; p < kFxPositions; ++p) {  // two queues: their pointers differ, each entry's marks do not
      EXPECT_EQ(at(queue, z, p).iid, at(read_queue, z, p).iid) << "half " << z << " position " << p;
      EXPECT_EQ(at(queue, z, p).tstamp, at(read_queue, z, p).tstamp) << "half " << z << " position " << p;
    }
    for (int w = 0; w < model::issue::kFxWords; ++w) EXPECT_EQ(bits.half[z].word[w], read_bits.half[z].word[w]);
  }
  EXPECT_FALSE(present(at(queue, 0, kPassFloor - 4 + 10)));  // the freed position moved nothing
  EXPECT_EQ(at(queue, 0, kPassFloor + 8).iid, id(14));       // the entry below it went to the one above's limit
}

// A pass that fails (a quad above 7) has not cleared the bits of every free
// position: nothing is known from then on.
TEST_F(FxQueueOrder, AFailedOccupancyPassLeavesNoBitsTrusted) {
  place(0, 100, false);
  place(3, 90, false);
  fx_entry(*map, 0, 100).slot = 8;
  map->grup_fx_issue_q_start = 0;
  model::issue::rebuild_fx_taken(*map);
  model::issue::fx_taken(*map).exact_from = 0;
  model::inst scratch{};
  EXPECT_FALSE(model::issue::count_fx_occupancy(*map, scratch, *out, 10));
  EXPECT_EQ(model::issue::fx_taken(*map).exact_from, kFxPositions);
}

}  // namespace
}  // namespace issue_test
