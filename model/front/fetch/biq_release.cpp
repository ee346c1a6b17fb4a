/*
 * Both walks go from the youngest branch queue entry back, passing each used entry to
 * give_back_credit and clearing its used word; the flush walk stops by id, the misprediction walk
 * by tag.
 */
#include "model/front/fetch/biq_release.hpp"

#include "model/front/branch/biq_busy.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/restart.hpp"
#include "model/front/fetch/unit.hpp"

namespace model::fetch {
namespace {

constexpr std::int64_t kLastUncountedBranchKind = 3;

}  // namespace

bool release_after_flush(ifetch_unit& ifu, br_unit& bru, std::int64_t flush_id) {
  for (;;) {
    const std::int64_t slot = ring_index(ifu.alloc_btag - 1, kBiqEntries);
    My_BIQ_tag& e = ifu.BIQ[slot];
    // Ids compare as unsigned, so an id of 0 ends the walk for any flush id; the clearing below
    // thus stops it after one lap at most.
    if (static_cast<std::uint64_t>(e.id) <= static_cast<std::uint64_t>(flush_id)) return true;
    if (e.used != 0 && e.used != 1) return false;
    if (e.used == 1) {
      if (e.br_type > kLastUncountedBranchKind) --ifu.number_br_link_ctr;
      if (e.branch_and_link != 0) --ifu.number_br_and_link;
      branch::set_biq_used(ifu, slot, 0);
      give_back_credit(bru, e);
    }
    e.id = 0;
    --ifu.alloc_btag;
  }
}

bool release_younger_branches(ifetch_unit& ifu, br_unit& bru, ctrl& d) {
  d.ctr = 0;
  d.link = 0;
  for (std::int64_t tag = ifu.alloc_btag - 1; tag > ifu.resolve_btag; --tag) {
    const std::int64_t slot = ring_index(tag, kBiqEntries);
    My_BIQ_tag& e = ifu.BIQ[slot];
    if (e.used != 0 && e.used != 1) return false;
    if (e.used == 1) {
      give_back_credit(bru, e);
      if (e.br_type > kLastUncountedBranchKind) ++d.ctr;
      if (e.branch_and_link != 0) ++d.link;
    }
    branch::set_biq_used(ifu, slot, 0);
  }
  // With resolve_btag 7 and alloc_btag 10, tags 9 and 8 are released and 8 is allocated next.
  ifu.alloc_btag = ifu.resolve_btag + 1;
  return true;
}

}  // namespace model::fetch
