// Operation fusion (compress_inst): a producer P, d records before the consumer
// R, is folded into R, which takes P's sources and also writes P's result.
// Rule A (compress_inst 1 or more): a compare into the branch that reads its
// condition field. Rule B1 (2 or more): an arithmetic producer into an
// arithmetic or compare consumer. Rule B2 (3 or more): an arithmetic producer
// into a memory operation's address (and, above 4, a store's).
#include <algorithm>
#include <initializer_list>

#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/rewrite.hpp"

namespace rewrite {
namespace {

inline constexpr std::int64_t kFixedPoint = 0x40000000;  // etype bit 30
inline constexpr std::int64_t kLoadStore = 0x80000000;   // etype bit 31
inline constexpr std::int64_t kStagen = 0x20;            // etype bit 5
inline constexpr std::int64_t kNoDestination = 1000;     // a destination above this is none

bool one_of(std::int64_t v, std::initializer_list<std::int64_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

bool is_compare(const model::Inst_tag& p) {
  return p.opcode == 10 || p.opcode == 11 || (p.opcode == 31 && one_of(p.opcode_ext, {0, 32, 64}));
}

bool is_consumer_arith(const model::Inst_tag& r) {
  return one_of(r.opcode, {8, 10, 11, 12, 13, 14, 15}) ||
         (r.opcode == 31 &&
          one_of(r.opcode_ext, {0, 8, 10, 32, 40, 64, 136, 138, 200, 202, 232, 234, 266}));
}

bool is_producer_arith(const model::Inst_tag& p) {
  return one_of(p.opcode, {8, 12, 13, 14, 15}) ||
         (p.opcode == 31 && one_of(p.opcode_ext, {8, 10, 40, 136, 138, 200, 202, 232, 234, 266}));
}

struct Independence {
  bool result_only_when_valid;  // rule B2: P's result is checked only when it is a register
  bool second_result;           // rule A: P's second destination is checked too
};

// No record strictly between P and R writes one of P's sources or reads P's result.
bool independent(model::trace_read& reader, const model::Inst_tag& p, const model::Inst_tag& r, int d,
                 Independence rule) {
  if (d == 1) return true;
  const std::int64_t w = p.reg_write_A;
  for (std::int64_t n = r.id - d + 1; n <= r.id - 1; ++n) {
    const model::Inst_tag& m = ring_at(reader, n);
    for (const std::int64_t written : {m.reg_write_A, m.reg_write_B})
      if (valid_register(written) && one_of(written, {p.reg_read_A, p.reg_read_B, p.reg_read_C})) return false;
    for (const std::int64_t read : {m.reg_read_A, m.reg_read_B, m.reg_read_C}) {
      if (read == w && (!rule.result_only_when_valid || valid_register(w))) return false;
      if (rule.second_result && valid_register(p.reg_write_B) && read == p.reg_write_B) return false;
    }
  }
  return true;
}

// Register lists packed from the first field, the rest "no register".
template <int N>
struct Packed {
  std::int64_t values[N] = {};
  int count = 0;
  void add(std::int64_t v) {
    if (count < N) values[count++] = v;
  }
  void add_valid(std::int64_t v) {
    if (valid_register(v)) add(v);
  }
  std::int64_t operator[](int i) const { return i < count ? values[i] : kNoRegister; }
};

void set_sources(model::Inst_tag& r, const Packed<5>& s) {
  r.reg_read_A = s[0];
  r.reg_read_B = s[1];
  r.reg_read_C = s[2];
  r.reg_read_D = s[3];
  r.reg_read_E = s[4];
}

void set_destinations(model::Inst_tag& r, const Packed<3>& d) {
  r.reg_write_A = d[0];
  r.reg_write_B = d[1];
  r.reg_write_C = d[2];
}

Packed<5> producer_sources(const model::Inst_tag& p) {
  Packed<5> s;
  s.add_valid(p.reg_read_A);
  s.add_valid(p.reg_read_B);
  s.add_valid(p.reg_read_C);
  return s;
}

// R's sources after B1 and B2: P's, then R's own that are not P's result.
Packed<5> arith_sources(const model::Inst_tag& p, const model::Inst_tag& r) {
  Packed<5> s = producer_sources(p);
  if (r.reg_read_A != p.reg_write_A) s.add(r.reg_read_A);
  if (r.reg_read_B != p.reg_write_A) s.add(r.reg_read_B);
  return s;
}

Packed<3> destinations(std::int64_t w, bool w_always, const model::Inst_tag& r) {
  Packed<3> d;
  if (w_always)
    d.add(w);
  else
    d.add_valid(w);
  d.add_valid(r.reg_write_A);
  d.add_valid(r.reg_write_B);
  return d;
}

bool rule_a(model::trace_read& reader, const model::Inst_tag& p, model::Inst_tag& r, int d) {
  const std::int64_t w = p.reg_write_A;
  if ((r.br_type & 1) == 0 || !is_compare(p) || w != r.reg_read_A || w < 200 || w > 299) return false;
  if (!independent(reader, p, r, d, {false, true})) return false;
  Packed<5> s = producer_sources(p);
  s.add_valid(r.reg_read_B);
  const Packed<3> out = destinations(w, true, r);
  set_sources(r, s);
  set_destinations(r, out);
  return true;
}

bool rule_b1(model::trace_read& reader, const model::Inst_tag& p, model::Inst_tag& r, int d) {
  const std::int64_t w = p.reg_write_A;
  if ((r.etype & kFixedPoint) == 0 || (p.etype & kFixedPoint) == 0 || r.reg_write_C <= kNoDestination ||
      !is_consumer_arith(r))
    return false;
  if (w > 99 || p.reg_write_B <= kNoDestination || !is_producer_arith(p)) return false;
  if ((w != r.reg_read_A && w != r.reg_read_B) || !independent(reader, p, r, d, {false, false})) return false;
  const Packed<5> s = arith_sources(p, r);
  const Packed<3> out = destinations(w, true, r);
  set_sources(r, s);
  set_destinations(r, out);
  return true;
}

bool rule_b2(model::trace_read& reader, const model::Inst_tag& p, model::Inst_tag& r, int d, std::int32_t level) {
  const std::int64_t w = p.reg_write_A;
  if ((p.etype & kFixedPoint) == 0 || r.reg_write_C <= kNoDestination || r.reg_read_A > 99 || w > 9999) return false;
  const bool memory = (r.etype & kLoadStore) != 0 && (r.access == 1 || (r.etype & kStagen) != 0);
  const bool store_data = (r.etype & kFixedPoint) != 0 && r.access == 2 && level > 4;
  if (!memory && !store_data) return false;
  if (p.reg_write_B <= kNoDestination || !is_producer_arith(p) || (w != r.reg_read_A && w != r.reg_read_B)) return false;
  if (!independent(reader, p, r, d, {true, false})) return false;
  const Packed<5> s = arith_sources(p, r);
  const Packed<3> out = destinations(w, false, r);
  set_sources(r, s);
  set_destinations(r, out);
  return true;
}

}  // namespace
}  // namespace rewrite

using namespace rewrite;

int compress_instr(model::trace_read* reader, model::Inst_tag* r, int d) {
  const std::int32_t level = kernel::run_parameters.compress_inst;
  if (r->id - d < 0) return 0;
  model::Inst_tag& p = ring_at(*reader, r->id - d);
  const bool fused = (level >= 1 && rule_a(*reader, p, *r, d)) || (level >= 2 && rule_b1(*reader, p, *r, d)) ||
                     (level >= 3 && rule_b2(*reader, p, *r, d, level));
  if (!fused) return 0;
  clear_registers(p);
  p.noop = kFusedNoop;
  return 1;
}
