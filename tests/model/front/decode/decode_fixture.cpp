#include "tests/model/front/decode/decode_fixture.hpp"

#include "kernel/pipeview/pipeview.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"

namespace decode_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr int kFirstCycle = 5;

// An agent receives only its Ctx, so the method id goes in and the answer comes out through these
// two variables. They hold one call at a time.
model::MethodId pending;
std::int64_t result = -1;

// The test agents: one sub-call of the pending method on their object.
template <int Owner>
Task<> drive(Ctx c) {
  result = co_await model::call(pending, kernel::Target(c.object));
}

Task<> dispatch(Ctx c) {
  seen().dispatched.push_back(*c.data<model::inst>());
  co_return;
}

// The group record opens after its first instruction's dispatch agent: the
// newest structure is that agent's record (the instruction in inst_2, when
// the caller points there).
bool open_group_record(Ctx c) {
  auto* d = c.data<model::ctrl>();
  Header* newest = kernel::structures_tail();
  const auto* first = static_cast<const Inst_tag*>(d->inst_2.addr);
  const bool agent = newest->type == kernel::type_id::inst;
  // With inst_2 null and a newest inst record of id 7, the group is logged as 7. With neither, it
  // is logged as -1 and the order flag drops.
  const std::int64_t id = first != nullptr ? first->id : agent ? static_cast<model::inst*>(user_part(newest))->id : -1;
  seen().groups.push_back(id);
  if (!agent || static_cast<model::inst*>(user_part(newest))->id != id) seen().group_after_its_agent = false;
  return true;
}

const bool replaced = kernel::register_method<&drive<0>>(kernel::type_id::ifetch_unit, "decode_test_unit_driver",
                                                         kernel::type_id::ctrl, 990101) &&
                      kernel::register_method<&drive<1>>(kernel::type_id::mapper, "decode_test_mapper_driver",
                                                         kernel::type_id::ctrl, 990102) &&
                      model::replace_method_for_test<&dispatch>(m::mapper::in_inst) &&
                      model::replace_method_for_test<&open_group_record>(m::mapper::assign_next_grup_ctrl);

}  // namespace

Seen& seen() {
  static Seen s;
  return s;
}

Inst_tag plain(std::int64_t id, std::int64_t iaddr) {
  Inst_tag r{};
  r.id = id;
  r.arch_id = id;
  r.iaddr = iaddr;
  // Zero-initialisation would leave 0 here, which fill_writers uses as a register number, so every
  // operand is marked empty explicitly.
  r.reg_read_A = r.reg_read_B = r.reg_read_C = r.reg_read_D = r.reg_read_E = ring::kNoRegister;
  r.reg_write_A = r.reg_write_B = r.reg_write_C = ring::kNoRegister;
  r.expand_seq = r.expand_max = 1;
  r.etype = 4LL << 28;  // fixed-point
  return r;
}

void DecodeTest::SetUp() {
  ModelUnitTest::SetUp();
  ASSERT_TRUE(replaced);
  // Tests also call SetUp again between cases, so records from the case before must be dropped
  // here.
  seen() = Seen{};
  u = instance<model::ifetch_unit>("IFU");
  map = instance<model::mapper>("MAP");
  st = instance<model::stat_>("OUT");
  tr = instance<model::trace_read>("TR");
  d = static_cast<model::ctrl*>(T_attach(static_cast<int>(kernel::type_id::ctrl), 900000));
  map->initialied_centralized_decoder = 1;  // the master decoder runs
  u->total_sectors = 1;                     // as fetch leaves it for one-sector groups
  for (auto& r : st->decoder) r.selected = 1;
  init_expipe_24_32();  // milestones go to a stream that is off
  set_auto_stats(kPipeOff);
  run_cycles(kFirstCycle);  // cycle stamps of 0 mean "never" in the units' words
}

std::int64_t DecodeTest::sub_call(model::MethodId id, void* object) {
  pending = id;
  // Stays -1 if the method has not returned by the end of the one cycle run below.
  result = -1;
  // The driver must be the instance registered for the object's type: 1 for the mapper, 0 for the
  // fetch unit.
  const bool on_mapper = header_of(object)->type == kernel::type_id::mapper;
  T_inject(d, object, on_mapper ? &kernel::MethodOf<&drive<1>>::entry : &kernel::MethodOf<&drive<0>>::entry, 1.0);
  run_cycles(1);
  return result;
}

void DecodeTest::start_cycle() {
  map->brus_per_grup = map->brlc_per_grup = map->brl_per_grup = 0;
  map->brlc_per_grup_br = map->brlc_per_grup_nonbr = map->decodes_this_cycle = map->slot0_per_grup = 0;
  d->stage = 0;
}

std::int64_t DecodeTest::decode_cycle(model::ifetch_unit* unit) {
  start_cycle();
  return sub_call(m::ifetch_unit::decode_ctrl, unit != nullptr ? unit : u);
}

Decode_buf_save0_tag& DecodeTest::fetch_group(int n, std::int64_t fetch_addr, std::initializer_list<Inst_tag> records,
                                             std::int64_t valid) {
  Decode_buf_save0_tag& b = u->decode_buf[n];
  b.used = 1;
  b.valid_time = valid;
  b.fetch_addr = fetch_addr;
  // Word index within a 32-byte block: 0x101c gives slot 7, which leaves room for one record.
  std::int64_t slot = (fetch_addr >> 2) & 7;
  for (const Inst_tag& r : records) {
    b.inst[slot++] = r;
    tr->I[r.id % ring::kSlots] = r;
  }
  // Counts the four-slot groups touched, with slot now one past the last record. Three records
  // from 0x1008 fill slots 2 to 4, giving 8/4 - 2/4 = 2.
  b.quartets_used = (slot + 3) / 4 - ((fetch_addr >> 2) & 7) / 4;
  return b;
}

void DecodeTest::fill_writers(int used) {
  for (int k = 0; k < 20; ++k) {
    map->regs_written[0][k] = model::Regs_written_tag{};
    map->regs_written[0][k].reg = k < used ? k : ring::kNoRegister;
    map->regs_written[0][k].iid = 100 + k;
  }
}

// The record must lie inside u and the slot inside d, since their headers are passed as the
// owners.
void DecodeTest::point(FatPtr& slot, Inst_tag& record) { ptr_assign(&slot, header_of(d), &record, header_of(u)); }

}  // namespace decode_test
