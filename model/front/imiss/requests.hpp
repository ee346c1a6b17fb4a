// The instruction-miss request table of a fetch unit as its requests, checks
// and prefetch steps share it: the request word of the nest's instruction
// queue, the entries that may cover a set and the oldest outstanding
// prefetch.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::imiss {

// The entries a coverage check or the oldest-prefetch choice looks at: the
// first four of the table in every build.
inline constexpr std::int64_t kCoveringEntries = 4;
inline constexpr std::int64_t kNoEntry = -1;

// The request word's `lmqid`: the request kind (demand 0 to 3, prefetch 4 to
// 7) in bits 0-2, the 32-byte sector in bits 3-4 and the line above, from the
// low word of the effective address.
inline std::int64_t request_lmqid(std::int64_t kind, std::int64_t ea) {
  return kind + (((ea & 0xffffffff) >> 2) & 0x3ffffff8);
}

// The answer of the request coverage check about a set: who covers it.
enum Coverage : std::int64_t {
  kOtherDemand = 0,
  kOwnDemand = 1,
  kOtherPrefetch = 2,
  kOwnPrefetch = 3,
  kNotCovered = 4,
  kCancelled = 5,
  kOtherPrefetchSameLine = 6,
};

// True when a request's wrong-guess and taken-branch flags are 0 or 1 (its
// kind in the request word).
inline bool request_row(const ref& r) {
  return (r.wg == 0 || r.wg == 1) && (r.branch_taken == 0 || r.branch_taken == 1);
}

// True when a prefetch reference's wrong-guess and taken-branch flags name a
// row of the prefetch counters.
inline bool prefetch_row(const ref& r) {
  return r.wg >= 0 && r.wg < 3 && r.branch_taken >= 0 && r.branch_taken < 2;
}

// An outstanding entry (a reload that wrote the whole line leaves 2).
inline bool outstanding(const Gps_req_tag& e) { return e.valid == 1; }

// The oldest outstanding prefetch among the covering entries, the higher
// entry among equal request cycles; kNoEntry when there is none.
std::int64_t oldest_prefetch(const ifetch_unit& ifu);

// The first entry of the pair the unit's latest demand request chose: 0, or
// the build's odd-request entry when the unit's request count is odd.
std::int64_t pair_base(const ifetch_unit& ifu);

// Points the unit's core-interface slot at entry `e` of thread t, in the
// builds that assign it.
void point_core_slot(ifetch_unit& ifu, std::int64_t e, int t);

// Takes nest tag `tag` now for r's request.
void take_nest_tag(Ifetch_itag_tag& tag, const ref& r, std::int64_t demandx, std::int64_t now);

// The request word's thread, addresses and `lmqid` of request kind `kind`.
void address_request(Ifu_req_tag& req, const ref& r, std::int64_t kind);

// Records r's request, made now with nest tag `itag`, in entry k of the
// unit's request table (valid, not a touch, not cancelled).
void record_request(ifetch_unit& ifu, std::int64_t k, const ref& r, std::int64_t itag, std::int64_t demandx,
                    std::int64_t now);

}  // namespace model::imiss

namespace model::imiss {

// The next 128-byte line of a prefetch reference: its real and effective
// address, and whether it lies in the reference's 4 KB page.
struct NextLine {
  std::int64_t real, ea;
  bool in_page;
};
NextLine next_line(const ref& r);

// True when the L1I holds the reference's real line in a valid way of its
// set, whatever the way's thread mask and EA tag.
bool line_present(const L1Icache& ic, const ref& r);

}  // namespace model::imiss
