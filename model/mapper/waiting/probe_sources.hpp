// The readiness census's probe as far as the source test, for a probe that a
// short way of that test decides. In line where the census asks it: on a
// memory-bound run nearly every probe fails on a source whose producer has
// not written.
#pragma once

#include <cassert>
#include <cstdint>

#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/waiting/issue_failures.hpp"

namespace model::waiting {

// The census's probe as far as the source test, once unwritten_probes_apply
// holds and no next-to-complete lock is held (the census chooses its walk on
// that once: only the FX manager's lock upkeep, after the census, takes or
// drops it), `fails()` that test's short way (fails_first_unwritten, or
// fails_unwritten_past_settled for a probe whose first source has written):
// true when test_fx_ready's body fails there, leaving all that body leaves
// but the unit-busy code in `b`; false when the probe goes on past it,
// leaving nothing the whole probe does not leave the same. Of the fields the
// census copies it reads those of load_fx_head_fields, and past settled
// sources those of load_fx_settled_fields besides.
template <class Fails>
[[gnu::always_inline]] inline bool probe_fails_sources(mapper& map, inst& op, Fails fails) {
  // The tests before the source test that differ from probe to probe pass
  // silently. One branch: the census runs one body for both halves, and
  // `fxu` is its half.
  assert(map.cur_ntc_plz_gtag == 0);
  const bool passes_silently = (op.rq != 0) | (op.serialize != 0) | (static_cast<std::uint64_t>(op.fxu) > 1);
  if (passes_silently) return false;
  if (!fails()) return false;
  record(map, op, kSources, true);
  map.check_fx_ready_on = 0;
  return true;
}

}  // namespace model::waiting
