// Finding a store's FX/LS load-store entry: the first by index, across the
// words' boundary, and an id of 0 naming free entries too.
#include "model/mapper/issue/fp_queue/fp_lookup.hpp"

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using model::issue::load_store_entry_of;

using FpLookup = IssueTest;

TEST_F(FpLookup, AStoresAddressHalfIsTheFirstLoadStoreEntryThatHoldsIt) {
  const auto load_store = [this](int p) -> model::Fx_slot_tag& { return fx_entry(*map, 0, p); };
  load_store(63).iid = 41;
  load_store(64).iid = 41;
  load_store(64).trace_iss = 1;
  load_store(111).iid = 43;
  fx_entry(*map, 1, 10).iid = 42;  // the fixed-point half is not searched
  load_store(1).trace_iss = 1;   // free
  model::issue::rebuild_fx_taken(*map);
  const struct {
    std::int64_t id, trace;
    int position;
  } cases[] = {
      {41, 0, 63}, {41, 1, 64}, {43, 0, 111}, {43, 1, -1}, {42, 0, -1},
      {0, 0, 0},  // free entries hold id 0
      {0, 1, 1},
  };
  for (const auto& k : cases) {
    const model::Fx_slot_tag* e = load_store_entry_of(*map, k.id, k.trace);
    EXPECT_EQ(e, k.position < 0 ? nullptr : &load_store(k.position)) << k.id << " " << k.trace;
  }
}

}  // namespace
}  // namespace issue_test
