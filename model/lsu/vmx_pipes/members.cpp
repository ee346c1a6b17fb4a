// The member table of the vector pipes, the kinds of the complex and float
// pipes, and the stage counts each member keeps in its own array.
#include <iterator>

#include "model/lsu/vmx_pipes/vmx_pipe.hpp"

namespace model::vmx {

namespace {

// Rows stand in the order of Member, because row_of uses the enum value as the index.
constexpr MemberRow kMembers[] = {
    {Member::Store, 4, "store", &vmx_unit::vmx_store_free_time, &stat_::POWER_STR, Finish::Short, 1, true, false,
     false, 10, 1, Flags::Permute, 31, false, Step::Pipe3, true, 9},
    {Member::Permute, 5, "permute", &vmx_unit::vmx_permute_free_time, &stat_::POWER_PER, Finish::Short, 0, true,
     false, true, 4, 0, Flags::Permute, 32, true, Step::Pipe3, false, 6},
    {Member::Crypto, 7, "crypto", &vmx_unit::vmx_crypto_free_time, &stat_::POWER_CYP, Finish::Long, 0, false, false,
     true, 8, 0, Flags::None, 77, true, Step::Pipe3, false, 7},
    {Member::Simple, 1, "simple", &vmx_unit::vmx_simple_free_time, &stat_::POWER_SIM, Finish::Short, 0, true, true,
     false, 5, 0, Flags::Other, 33, true, Step::Release, false, 3},
    {Member::Complex, 2, "complex", &vmx_unit::vmx_complex_free_time, &stat_::POWER_CPX, Finish::ByKind, 0, false,
     true, false, 6, 0, Flags::Other, 34, true, Step::Pipe3, false, 4},
    {Member::Float, 3, "float", &vmx_unit::vmx_float_free_time, &stat_::POWER_FLT, Finish::ByKind, 0, false, true,
     false, 7, 0, Flags::Other, 35, true, Step::Pipe3, false, 5},
};
constexpr bool in_member_order() {
  for (std::size_t k = 0; k < std::size(kMembers); ++k)
    if (kMembers[k].member != static_cast<Member>(k)) return false;
  return std::size(kMembers) == 6;
}
// A row moved, added or dropped without its enumerator stops the build here instead of giving a
// pipe another member's counters.
static_assert(in_member_order());

// Kind 10 issued in cycle 100 finishes in 135 and keeps its side busy until 133.
constexpr Kind kKinds[] = {{0, 10, 1}, {10, 35, 33}, {11, 46, 44}, {17, 29, 27}, {18, 34, 32}};

// Equals the last dimension of the power arrays; longer operations wrap, so stage 16 counts in
// column 1.
constexpr std::uint64_t kStages = 15;

}  // namespace

const MemberRow& row_of(Member m) { return kMembers[static_cast<int>(m)]; }

// Null for a kind outside the table; the pipes timed by kind must stop on it before
// set_finish_time reads the entry.
const Kind* kind_of(std::int64_t complex) {
  for (const Kind& k : kKinds)
    if (k.complex == complex) return &k;
  return nullptr;
}

void count_power(const View& v) {
  inst& op = *v.op;
  const std::uint64_t stage = static_cast<std::uint64_t>(op.stage) % kStages;
  ++(v.st->*v.row.power)[v.side()][0][stage].count;
  // A sub type outside the array is left uncounted, but the stage still advances.
  if (op.vmx_sub_type >= 0 && op.vmx_sub_type < std::ssize(v.st->POWER_VMX_SUB))
    ++v.st->POWER_VMX_SUB[op.vmx_sub_type][stage].count;
  ++op.stage;
}

// Needs an earlier count_power, which leaves stage one past the column it counted: a reject in
// pipe cycle 2 finds stage 3 and counts in column 2.
void count_exit(const View& v, int row) {
  ++(v.st->*v.row.power)[v.side()][row][(static_cast<std::uint64_t>(v.op->stage) - 1) % kStages].count;
}

}  // namespace model::vmx
