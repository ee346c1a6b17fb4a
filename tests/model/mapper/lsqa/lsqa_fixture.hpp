// The fixture of the LSQA tests: the shipped model with loads and stores
// placed by hand in the first half of the FX/LS issue queue (slot, mailbox,
// GCT entry), places of a side taken by other operations, and stand-ins that
// record where an operation goes when it leaves the LSQA.
#pragma once

#include <cstdint>
#include <string>

#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace lsqa_test {

namespace m = model::methods;

// The load-store units an LSQA side may run on: the four-thread core has two.
inline constexpr int kUnits = CORVANE_THREADS == 4 ? 2 : 4;

// What the stand-ins saw.
struct Seen {
  std::string unit_method;     // the pipe an operation went to ("load", "stagen")
  const void* unit = nullptr;  // on this fx_unit
  std::int64_t unit_cycle = -1;
  int flush_releases = 0, ended = 0;
  int emq_holds = 0, lmq_holds = 0;  // cycles the hold checks still answer true
};
extern Seen seen;

class LsqaTest : public operands_test::OperandsTest {
 protected:
  void SetUp() override;

  // A load (access 1) or store (0) of the thread with the id, in slot `slot`
  // of the first half and its own mailbox (go 2, in the issue queue), of GCT
  // entry 1, at an address of doubleword 0.
  model::inst* queued(std::int64_t id, int slot, std::int64_t access = 1, std::int64_t trace = 0);
  // Makes the operation's group its thread's next to complete.
  void make_ntc(const model::inst* op);
  // n places of the side taken by other operations (slots from 111 down).
  void take_places(std::int64_t side, int n);
  model::Fx_slot_tag& slot(int n) { return fx_entry(*map, 0, n); }
  model::Mail_tag& mailbox(const model::inst* op) { return *static_cast<model::Mail_tag*>(op->mailbox.addr); }
  model::Inst_tag& ring(std::int64_t id, std::int64_t trace = 0);
  std::int64_t bucket(int side, int row, int k) const { return out->LSQA[side][row][k].count; }
  std::int64_t stall(const model::inst* op, int k) const {
    return map->cmpl[op->cmpl_index].stall_reason[op->id % 16].why[k].count;
  }
  const void* fx_unit(int k) const { return map->cluster[k].fxu.hdr; }
  // Every LSQA line printed, from any cycle.
  void all_lines();

  model::L1Dcache* l1 = nullptr;

 private:
  int next_filler_ = 111;
};

}  // namespace lsqa_test
