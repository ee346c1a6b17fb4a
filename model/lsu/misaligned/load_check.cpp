// The load check, in the mode its caller chooses: 0 the load pipe's cache
// access (a load crossing its line inside its page goes on through the
// store-forwarding pipe), 1 to 3 the load pipe's other checks, 5 the second
// access of a line-crossing load. A load that may not go on is flushed. With
// four threads only 32-byte blocks pass, and a vector load whose next line is
// in the L1 data cache finishes through the misaligned vector-load pipe.
#include <type_traits>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/misaligned/misaligned.hpp"

namespace model::misaligned {
namespace {

using namespace kernel;

constexpr int kBlock32 = 5, kBlock64 = 6, kLineBits = 7, kPageBits = 12;
constexpr std::int64_t kRefusedSecondAccess = 4;  // flush reason
constexpr std::int64_t kRefusedState = 2;
constexpr std::int64_t kSecondAccessColumn = 10, kCrossing64Column = 16;
constexpr std::int64_t kSets = lsu::kSizes.l1d_sets;

bool is_vector_load(const inst& op) {
  return op.opcode == 31 && (op.opcode_ext == 780 || op.opcode_ext == 812 || op.opcode_ext == 844 || op.opcode_ext == 876);
}

// Modes 1 to 3 pass an access within 32 bytes, or (not with four threads)
// within 64.
bool small_enough(const inst& op) { return within(op, kBlock32) || (!kFourThreads && within(op, kBlock64)); }

// The four-thread lookup of the line after the access's first line in the
// L1 data directory.
bool next_line_present(const View& v) {
  if (v.st->inf_DL1 != 0) return true;
  const inst& op = *v.op;
  const auto set = ((static_cast<std::uint64_t>(op.xaddr_a) >> kLineBits) + 1) % kSets;
  const std::int64_t tag = (static_cast<std::int64_t>(static_cast<std::uint64_t>(op.addr_end) >> kLineBits)) & 0x1ffffff;
  for (const auto& way : v.l1->dir[set])
    if (way.tag == tag && way.tag2 == op.addr_b && way.valid == 1 && way.tstamp != 0) return true;
  return false;
}

// Cuts the access to the end of its first line.
void cut_to_first_line(inst& op) {
  op.addr_end = static_cast<std::int64_t>((static_cast<std::uint64_t>(op.addr) >> kLineBits) << kLineBits) + 127;
}

// What the mode decides: go on (true), answer false (mode 0 only), flush, or
// hand the load to the misaligned vector-load pipe (four threads, mode 0).
enum class Verdict : std::int64_t { GoOn, No, Flush, VectorPipe };

Task<Verdict> by_mode(Ctx c) {
  View v(c);
  inst& op = *v.op;
  switch (op.x) {
    case 0:
      if (within(op, kLineBits)) {
        op.w = length(op);
        co_return Verdict::GoOn;
      }
      if (within(op, kPageBits)) {
        if (!kFourThreads) co_return Verdict::No;
        if (is_vector_load(op) && next_line_present(v) && op.lwarx == 0) co_return Verdict::VectorPipe;
      }
      cut_to_first_line(op);
      co_return Verdict::Flush;
    case 1:
    case 3: co_return small_enough(op) ? Verdict::GoOn : Verdict::Flush;
    case 2: {
      const bool in_line = within(op, kLineBits);
      if (in_line) op.w = length(op);
      if (small_enough(op)) co_return Verdict::GoOn;
      if (in_line && !kFourThreads) count(v, kCrossing64Column);
      co_return Verdict::Flush;
    }
    case 5:
      if (op.state != kRefusedState && co_await test(methods::L1Dcache::check_block_load_inst, v.unit->dcache)) {
        count(v, kSecondAccessColumn);
        co_return Verdict::GoOn;
      }
      op.x = kRefusedSecondAccess;
      co_return Verdict::Flush;
    default: co_return Verdict::Flush;
  }
}

Task<bool> check_load(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(kFirstWrongPathId) || op.prefetch != 0)
    co_return true;
  if (kFourThreads && is_vector_load(op) && (op.addr & 4) != 0) {
    co_await call(methods::fx_unit::flush_misalligned_load_inst, c.object);
    co_return false;
  }
  const Verdict verdict = co_await kernel::call<&by_mode>(c.object);
  if (verdict == Verdict::VectorPipe) co_await transfer(methods::fx_unit::vsx_load_misaligned_inst, c.object);
  if (verdict != Verdict::Flush) co_return verdict == Verdict::GoOn;
  print_flush(v, "FLUSH_MISALIGNED_LOAD");
  co_await call(methods::fx_unit::flush_misalligned_load_inst, c.object);
  co_return false;
}

const bool defined = define_method<&check_load>(methods::fx_unit::check_misalligned_load_inst);

}  // namespace
}  // namespace model::misaligned
