// The fixture of the data-ERAT updates: a recording stand-in for the tree
// update they start (the miss-queue release, the unpin and the victim choice
// are the built ones), and a translation reference holding a queue entry of
// its side.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/model/nest/translation/derat_fixture.hpp"

namespace translation_test {

// What the tree update saw: its cycle and its record's row, offset and entry.
struct TreeUpdate {
  std::int64_t cycle, v, y, repl_slot;
};
inline std::vector<TreeUpdate> tree_updates;

inline kernel::Task<> tree_update(kernel::Ctx c) {
  const model::ref& r = *c.data<model::ref>();
  tree_updates.push_back({static_cast<std::int64_t>(model::cycle()), r.v, r.y, r.repl_slot});
  co_return;
}
inline const bool replaced = model::replace_method_for_test<&tree_update>(m::L1Dcache::make_tree_mru_ref);

class UpdateTest : public DeratTest {
 protected:
  void SetUp() override {
    DeratTest::SetUp();
    tree_updates.clear();
    for (std::int64_t i = 0; i < std::ssize(dc->emq); ++i) {
      dc->emq[i] = {};
      dc->emq[i].side = i & 1;
      dc->emq[i].locked_tr = 1000;
    }
  }

  // A reference of thread `trace` on side 2 (queue side 1) holding queue
  // entry 1, taken next to complete or not.
  model::ref* queued(std::int64_t id, std::int64_t trace = 0, std::int64_t ntc = 0) {
    model::ref* r = translation(id, trace, 2);
    hold(r, 1, ntc);
    return r;
  }

  // The first-level row the build writes for the reference.
  std::int64_t row_of(const model::ref& r) const { return CORVANE_THREADS == 1 ? 0 : r.trace_grup; }

  // The entry of the row that holds the reference's small page, or -1.
  std::int64_t written(const model::ref& r) const {
    for (std::int64_t i = 0; i < kEntries; ++i) {
      const model::Erat_dir_tag& e = dc->erat_dir[row_of(r)][0][i];
      if (e.tstamp != 0 && e.tag == ((r.xaddr_a >> 12) & 0xffff)) return i;
    }
    return -1;
  }
};

}  // namespace translation_test
