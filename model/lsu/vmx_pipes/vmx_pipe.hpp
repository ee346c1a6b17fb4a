// The six pipes of the vmx_unit (store data, permute, crypto, simple,
// complex and float): one skeleton of steps, and the member table that tells
// the members apart.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/fp_pipes/pipe_records.hpp"

namespace model::vmx {

using fp::kFourThreads;

enum class Member { Store, Permute, Crypto, Simple, Complex, Float };

// Where in the pipe an operation is, in order; the flush exits and the
// re-checks are told by it.
enum class Step {
  Issue,      // the issue cycle
  Pipe1,      // issue + 1
  Pipe2,      // issue + 2: the operand re-check and the claims
  Pipe3,      // issue + 3
  Release,    // issue + 4: the issue position is given back
  CountDown,  // to the finish cycle
  WriteBack,  // from the finish to the finish report
  Group,      // the wait for the group's completion
};

enum class Finish { Short, Long, ByKind };  // short 5 and long 10, always 10, by the complex kind
enum class Flags { Permute, Other, None };  // the register-read and execution flags of pipe cycles 2 and 3

struct MemberRow {
  Member member;
  std::int64_t vmx_type;
  const char* name;  // of the switch line
  Xtime_tag (vmx_unit::*free_time)[8];
  Count_tag (stat_::*power)[8][3][15];  // the stage counts: rows normal, rejected, flushed
  Finish finish;
  std::int64_t side1_extra;   // short latency + this on side 1
  bool switches;              // a taken short slot looks at the long one (and the VSX_OP counts)
  bool shared_issue_time;     // writes vmx_shared_issue_time at issue
  bool narrow_issue;          // milestone 8 only for ids up to 699999999
  int sub_column;             // ISSUE_SUB, FINISH_SUB, COMPLETE_SUB
  int issue_sub_second;       // the second ISSUE_SUB column
  Flags flags;
  std::int64_t recheck_milestone;
  bool late_power;            // power counts from pipe cycle 3 to the count-down, flush counts to it
  Step bus_freed_until;       // the last flush exit that frees the bus slot
  bool store_data;
  int finish_power_column;    // POWER_FINISH
};

const MemberRow& row_of(Member m);

// A kind of the complex and float pipes: finish cycles after issue, and the
// cycles its pipe stays busy on its side.
struct Kind {
  std::int64_t complex, finish, ebusy;
};
const Kind* kind_of(std::int64_t complex);

// The records of one operation in a pipe, from the method's context.
struct View : fp::Records {
  vmx_unit* unit;
  const MemberRow& row;

  View(kernel::Ctx c, Member m) : Records(c, *c.self<vmx_unit>()), unit(c.self<vmx_unit>()), row(row_of(m)) {}

  FatPtr cmpl() const { return unit->cmpl; }
  Xtime_tag& free_time() const { return (unit->*row.free_time)[side()]; }
  bool store() const { return row.member == Member::Store; }
};

// The stage counts: a pipe cycle (stage + 1), a reject and a flush (on the
// stage already raised).
void count_power(const View& v);
void count_exit(const View& v, int row);

// A claim on a unit or port that two kinds of operation share in the cycle
// of pipe cycle 2, settled by a toggle: the crypto unit of a side pair and,
// with four threads, the store-data port and the vector/float port.
struct Claim {
  Xtime_tag* own;          // the ring of this kind's marks
  const Xtime_tag* other;  // ... and of the other kind's
  std::int64_t ring;       // marks by cycle mod ring
  std::int64_t* toggle;
  std::int64_t loses_at;   // the toggle value with which this kind loses
  std::int64_t milestone, retry;
  std::int64_t* issues;     // a count of the kind's issues, or none
  std::int64_t* conflicts;  // a count of its losses, or none
};

// The claim of the operation; none for an operation that makes none.
std::optional<Claim> claim_of(const View& v);

// The issue cycle's mark of the operation's claim: the cycle of pipe cycle 2.
void mark_claim(const View& v);

// The operation's claim loses in this cycle: the other kind holds a mark for
// it and the toggle names this kind. The crypto pipe leaves the other pair in x.
bool claim_lost(const View& v);

// The operand re-checks: every build in pipe cycle 2; with four threads also
// at issue and in pipe cycles 1 and 3.
constexpr bool rechecks_in(Step s) {
  return s == Step::Pipe2 || (kFourThreads && (s == Step::Issue || s == Step::Pipe1 || s == Step::Pipe3));
}

enum class Reject { Bus, Sources, Claim };

// A reject in the step given: its counters, the withdrawal of the targets, the
// side's free time for a long operation, the stall charge and the retry mark;
// the caller hands the operation back to its issue wait.
kernel::Task<> reject(kernel::Ctx c, Member m, Reject r, Step at);

// What a flushed operation gives back in the step given; the caller hands it
// to the common end.
kernel::Task<> leave_flushed(kernel::Ctx c, Member m, Step at);

}  // namespace model::vmx
