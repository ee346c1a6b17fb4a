// Misaligned accesses: what the load check, the store check and the load
// flush share. A flushed access marks its record in the thread's instruction
// ring (decode expands a marked record into smaller accesses when it is
// fetched again), flushes its thread from before it and ends its agent.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::misaligned {

using fx::View;

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;
inline constexpr std::int64_t kNoRegister = 999999999;  // reg_read_B of a marked store

enum class Access { Load, Store };

// True when the access's first and last bytes lie in one aligned block of
// 2^bits bytes.
inline bool within(const inst& op, int bits) {
  return (static_cast<std::uint64_t>(op.addr) >> bits) == (static_cast<std::uint64_t>(op.addr_end) >> bits);
}

// The access length in bytes.
inline std::int64_t length(const inst& op) { return op.addr_end + 1 - op.addr; }

// The id of the first operation of the op's instruction.
inline std::int64_t first_operation_id(const inst& op) { return op.id + 1 - op.expand_seq; }

// The id of the ring record that stands for the op's instruction: an expanded
// (millicoded or cracked) instruction stands in its first operation's record,
// whichever piece asks, since decode reads only that record when the
// instruction is fetched again.
inline std::int64_t instruction_record_id(const inst& op) {
  return op.expand_type == 1 || op.expand_type == 2 ? first_operation_id(op) : op.id;
}

// One count of a MISALIGNED column, in the thread's row and the all-threads
// row; a column outside the table counts nowhere.
void count(View& v, std::int64_t column);

// The debug line of a flushed access under the issue window, named by what
// ("FLUSH_MISALIGNED_LOAD", "FLUSH_MISALIGNED_STORE").
void print_flush(const View& v, const char* what);

// The marking rule: the ring record that stands for the whole instruction
// when the instruction is marked (x holds that record's index), else null.
Inst_tag* marked_record(View& v, Access a);

// The ring record of an id in the thread's instruction ring.
Inst_tag& ring_record(View& v, std::int64_t id);

// The common end of a misaligned flush: the flush point, the counts, the
// flush requests to the front end and the mapper, and the agent's end. It
// does not return.
kernel::Task<> flush_thread_and_end(kernel::Ctx c, Access a);

}  // namespace model::misaligned
