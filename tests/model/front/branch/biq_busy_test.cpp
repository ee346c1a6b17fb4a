// The mask of the BIQ entries that may be taken: the entries the visit finds
// against the queue's `used` words, on both sides of the mask's word boundary
// and at the queue's last entry, for values of `used` other than 1, after the
// queue is freed, for entries set by name before the first visit, and for
// more fetch units than the masks have room for. The counts of the taken
// entries against a walk of the queue, from notes and from entries without
// one.
#include "model/front/branch/biq_busy.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/model/front/branch/biq_busy_check.hpp"

namespace {

using model::kBiqEntries;
using model::branch::biq_mask_agrees;
using model::branch::count_taken_biq;
using model::branch::note_biq_entry;
using model::branch::TakenBiq;
using model::branch::free_all_biq_entries;
using model::branch::set_biq_used;
using model::branch::visit_taken_biq;

// A fetch unit behind a structure header with a creation serial of its own.
struct Unit {
  Header header{};
  model::ifetch_unit ifu{};
};
static_assert(sizeof(Header) % alignof(model::ifetch_unit) == 0, "the unit follows its header directly");

std::unique_ptr<Unit> new_unit() {
  static std::int32_t serial = 1000000;
  auto u = std::make_unique<Unit>();
  u->header.serial = ++serial;
  return u;
}

std::vector<std::int64_t> visited(const model::ifetch_unit& ifu) {
  std::vector<std::int64_t> at;
  visit_taken_biq(ifu, [&](const model::My_BIQ_tag& e) { at.push_back(&e - ifu.BIQ); });
  return at;
}

TEST(BiqBusyTest, VisitsTheTakenEntriesInOrder) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> taken;    // entries given used 1, in this order
    std::vector<std::int64_t> visited;  // the entries the visit finds
  };
  const std::int64_t last = kBiqEntries - 1;
  const std::int64_t word_end = kBiqEntries > 64 ? 63 : last - 1;
  std::vector<std::int64_t> every;
  for (std::int64_t i = 0; i < kBiqEntries; ++i) every.push_back(i);
  const Case cases[] = {
      {"an empty queue", {}, {}},
      {"the first entry", {0}, {0}},
      {"the last entry", {last}, {last}},
      {"both sides of the word boundary", {word_end + 1, word_end}, {word_end, word_end + 1}},
      {"every entry", every, every},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto u = new_unit();
    EXPECT_TRUE(visited(u->ifu).empty());
    for (const std::int64_t i : k.taken) set_biq_used(u->ifu, i, 1);
    EXPECT_EQ(visited(u->ifu), k.visited);
    EXPECT_TRUE(biq_mask_agrees(u->ifu));
  }
}

TEST(BiqBusyTest, AnEntryLeavesTheMaskForAnyValueButOne) {
  for (const std::int64_t value : {0, 2, -1}) {
    SCOPED_TRACE(value);
    auto u = new_unit();
    const std::int64_t middle = kBiqEntries / 2, last = kBiqEntries - 1;
    for (const std::int64_t i : {std::int64_t{3}, middle, last}) set_biq_used(u->ifu, i, 1);
    set_biq_used(u->ifu, 3, value);
    set_biq_used(u->ifu, 3, value);  // a second write leaves it out
    EXPECT_EQ(u->ifu.BIQ[3].used, value);
    EXPECT_EQ(visited(u->ifu), (std::vector<std::int64_t>{middle, last}));
    EXPECT_TRUE(biq_mask_agrees(u->ifu));
  }
}

TEST(BiqBusyTest, FreeingTheQueueEmptiesTheMask) {
  auto u = new_unit();
  for (std::int64_t i = 0; i < kBiqEntries; i += 7) set_biq_used(u->ifu, i, 1);
  free_all_biq_entries(u->ifu);
  EXPECT_TRUE(visited(u->ifu).empty());
  EXPECT_TRUE(biq_mask_agrees(u->ifu));
  for (const model::My_BIQ_tag& e : u->ifu.BIQ) EXPECT_EQ(e.used, 0);
}

// A parameter file writes `used` by name before the run: a new unit's mask
// is full, so its first visit finds such entries.
TEST(BiqBusyTest, EntriesSetByNameBeforeTheFirstVisitAreFound) {
  auto u = new_unit();
  for (const std::int64_t i : {std::int64_t{0}, kBiqEntries - 1}) u->ifu.BIQ[i].used = 1;
  u->ifu.BIQ[5].used = 2;
  EXPECT_EQ(visited(u->ifu), (std::vector<std::int64_t>{0, kBiqEntries - 1}));
  EXPECT_TRUE(biq_mask_agrees(u->ifu));
}

// Each unit keeps its own mask; past the room for masks the oldest unit's is
// given up, and starts full when that unit comes back.
TEST(BiqBusyTest, UnitsKeepTheirOwnMasksBeyondTheRoomForThem) {
  std::vector<std::unique_ptr<Unit>> units;
  for (int n = 0; n <= model::branch::kBiqMasks; ++n) {
    units.push_back(new_unit());
    set_biq_used(units.back()->ifu, n, 1);
  }
  for (int n = 0; n <= model::branch::kBiqMasks; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(visited(units[n]->ifu), (std::vector<std::int64_t>{n}));
    EXPECT_TRUE(biq_mask_agrees(units[n]->ifu));
  }
}

// The counts by a walk of every entry.
TakenBiq walked(const model::ifetch_unit& ifu) {
  TakenBiq n;
  for (const model::My_BIQ_tag& e : ifu.BIQ) {
    if (e.used != 1) continue;
    ++n.used;
    if (e.br_confidence >= 0 && e.br_confidence < 3) ++n.by_confidence[e.br_confidence];
    if (e.resolved_t != 0) continue;
    n.open_conditional += (e.br_type & 1) != 0;
    n.open_low_confidence += e.br_confidence == 0;
  }
  return n;
}

void expect_counts(const model::ifetch_unit& ifu) {
  const TakenBiq want = walked(ifu), got = count_taken_biq(ifu);
  EXPECT_EQ(got.used, want.used);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(got.by_confidence[c], want.by_confidence[c]) << "confidence " << c;
  EXPECT_EQ(got.open_conditional, want.open_conditional);
  EXPECT_EQ(got.open_low_confidence, want.open_low_confidence);
}

// Entries taken and noted as the allocation does, or written without a note
// (as a parameter file or another path would), count the same as a walk;
// a resolution noted later, a free, and a taking without a note keep them so.
TEST(BiqBusyTest, TheCountsOfTakenEntriesAgreeWithAWalk) {
  struct Entry {
    std::int64_t at, br_type, br_confidence, resolved_t;
    bool noted;
  };
  const std::int64_t word_end = kBiqEntries > 64 ? 63 : 9;
  const Entry entries[] = {
      {0, 1, 0, 0, true},                    // open, conditional, confidence 0
      {5, 2, 1, 0, true},                    // open, not conditional
      {word_end, 3, 2, 0, true},             // last of the first word
      {word_end + 1, 5, 0, 7, true},         // resolved, first of the second word
      {kBiqEntries - 1, 7, 3, 0, true},      // a confidence outside the classes
      {20, 1, 0, 0, false},                  // unnoted: read
      {21, 4, 2, 9, false},                  // unnoted and resolved
  };
  auto u = new_unit();
  model::ifetch_unit& ifu = u->ifu;
  for (const Entry& e : entries) {
    set_biq_used(ifu, e.at, 1);
    model::My_BIQ_tag& b = ifu.BIQ[e.at];
    b.br_type = e.br_type;
    b.br_confidence = e.br_confidence;
    b.resolved_t = e.resolved_t;
    if (e.noted) note_biq_entry(ifu, e.at);
  }
  expect_counts(ifu);
  EXPECT_EQ(count_taken_biq(ifu).used, std::ssize(entries));

  SCOPED_TRACE("a resolution noted, a free, a taking without a note, an entry written after its note is dropped");
  ifu.BIQ[0].resolved_t = 12;
  note_biq_entry(ifu, 0);
  set_biq_used(ifu, 5, 0);
  note_biq_entry(ifu, 5);  // a note of a free entry notes nothing
  set_biq_used(ifu, word_end, 1);
  ifu.BIQ[word_end].br_confidence = 0;
  ifu.BIQ[word_end].br_type = 1;
  expect_counts(ifu);
  set_biq_used(ifu, 5, 1);
  expect_counts(ifu);
  free_all_biq_entries(ifu);
  expect_counts(ifu);
  EXPECT_EQ(count_taken_biq(ifu).used, 0);
}

// A unit whose record was given up for another comes back full and without
// notes: its entries, rewritten meanwhile, are read.
TEST(BiqBusyTest, AUnitBeyondTheRoomComesBackWithoutNotes) {
  std::vector<std::unique_ptr<Unit>> units;
  for (int n = 0; n <= model::branch::kBiqMasks; ++n) {
    units.push_back(new_unit());
    model::ifetch_unit& ifu = units.back()->ifu;
    set_biq_used(ifu, 3, 1);
    ifu.BIQ[3].br_type = 1;
    note_biq_entry(ifu, 3);
  }
  model::ifetch_unit& first = units.front()->ifu;
  first.BIQ[3].br_type = 2;
  first.BIQ[3].resolved_t = 0;
  first.BIQ[4].used = 1;
  first.BIQ[4].br_type = 1;
  expect_counts(first);
  EXPECT_EQ(count_taken_biq(first).open_conditional, 1);
}

}  // namespace
