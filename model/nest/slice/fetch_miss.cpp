// The miss model of a slice: an L2 miss draws the source of its line from the
// random streams, returns the line's four 32-byte beats to the core at the
// source's beat times through the RCQ return path, puts the two 64-byte
// halves away, casts out a modified victim and installs the line.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_miss.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {

namespace slice_model {

std::uint64_t beat_time(std::uint64_t t, std::uint64_t offset) {
  return offset > kBeatLead ? t + offset - kBeatLead : t;
}

std::uint64_t source_beat_offset(const SourceRow& row, const stat_& st, int beat) {
  return row.penalty[beat] ? u(st.*row.penalty[beat]) : kFixedBeat;
}

const SourceRow* draw_source(std::int64_t offset, bool& bad) {
  for (const SourceRow& row : kSources) {
    std::int64_t slot = row.stream + offset;
    if (T_parm_replace(&slot) == 0 || slot == 1) return &row;
    if (slot != 0) {
      bad = true;
      return nullptr;
    }
  }
  return nullptr;
}

void set_beats(req& r, const SourceRow* from, const stat_& st, std::uint64_t t) {
  std::int64_t* beats[4] = {&r.db_32, &r.db_64, &r.db_96, &r.db_128};
  for (int b = 0; b < 4; ++b)
    *beats[b] = static_cast<std::int64_t>(from ? beat_time(t, source_beat_offset(*from, st, b)) : t + kUnsourcedBeat[b]);
  r.source = from ? from->source : kUnsourced;
}

}  // namespace slice_model

namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kInstructionStreams = 30;  // offset of the instruction side's streams

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

Task<> handle_fetch_miss(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  const stat_& st = stat_of(s);
  co_await hold_until([&s] { return now() >= u(s.HOVL_fetch_bus_avail_time); });
  s.HOVL_fetch_bus_avail_time = at(now() + u(st.HOVL_fetch_bus_busy_time));
  r.i = data_side(r.cmd) ? 0 : kInstructionStreams;
  bool bad = false;
  const SourceRow* from = draw_source(r.i, bad);
  if (bad) co_await unhandled_value();
  set_beats(r, from, st, now());
  std::int64_t* beats[4] = {&r.db_32, &r.db_64, &r.db_96, &r.db_128};
  Dir_tag& d = s.dir[r.L2echo][r.addr_set][r.L2_slot];
  Rcq_tag& e = s.rcq[r.rcq_slot];
  if (co_await truth(r.stat_L2_co)) {
    e.castout_line = at((u(d.tag_addr) >> 7) & 0x1FFFFFF);
    e.castout_Haddr = d.tag_Haddr;
    e.castout_line_valid = 1;
    e.castout_count = 2;
    r.prearb_pri = r.L2arb_pri = 1;
    spawn(methods::slice::rcq_castout_req, c.object);
  } else {
    e.castout_count = 0;
  }
  e.used += 2;
  r.prearb_pri = r.L2arb_pri = 1;
  // The beats in order: the critical one, the rest of its half (with the
  // half's putaway), the other half's first beat, its second (and putaway).
  for (int b = 0; b < 4; ++b) {
    co_await hold_until([due = beats[b]] { return now() >= u(*due); });
    if (b == 2)
      r.addr = half_base(s, r.addr) ^ 0x40;
    else if (b != 0)
      r.addr ^= 0x20;
    r.dbus_type = b == 0 ? 2 : b == 3 ? 4 : 3;
    spawn(methods::slice::rcq_data_to_core_req, c.object);
    if (b % 2 == 1) spawn(methods::slice::rcq_putaway_req, c.object);
  }
  d = {.status = 2, .tag_addr = r.addr, .tag_Haddr = r.Haddr, .tstamp = at(now()), .pref_valid_time = 0};
}

const bool defined = define_method<&handle_fetch_miss>(methods::slice::handle_fetch_miss_req);

}  // namespace
}  // namespace model
