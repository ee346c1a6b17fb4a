// The store address pipe: what its stages, its per-cycle checks and its
// rejects share. An operation issued to the store side of a load-store unit
// runs the pipe on the fx_unit of its side; its record keeps all the pipe's
// state (stage count, scratch words, retry values).
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"

namespace model::store {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

inline constexpr std::int64_t kEtypeFpStore = 0x10;
inline constexpr std::int64_t kEtypeStore = 0x20;
inline constexpr std::int64_t kEtypeSync = 0x20000;  // a synchronising operation: holds an SRQ entry like a store

// An srq_used above this is a virtual SRQ tag still waiting for a real entry.
inline constexpr std::int64_t kLastRealSrqTag = srq::kRealEntries;

inline constexpr std::uint64_t kStageColumns = 15;  // POWER_LSU_ST columns
enum StRow { kActive = 0, kRejected = 1, kFlushed = 2 };  // POWER_LSU_ST rows

// The POWER_LSU_ST counter of a row in the column of the operation's last
// stage ((stage - 1) mod 15, on unsigned numbers).
void count_last_stage(fx::View& v, StRow row);

// What a per-cycle check leaves the pipe to do.
enum class Next : std::int64_t {
  Go,        // the next step of the pipe
  Flushed,   // hand the operation to the common end
  Rejected,  // hand it back to the issue wait (retry values set)
};

// The per-cycle check after a wait: the stage count and the flush test, then
// (a full check) the oldest address-generation id, the all-reject test and,
// for Full, the real SRQ tag attempt. False when the pipe ends there: it then
// leaves by leave_cycle, the flush or the all-reject's reject, and goes on to
// the method after() names.
enum class Check { Flush, Full, FullNoRealTag };
bool cycle_clear(kernel::Ctx c, Check k);
kernel::Task<Next> leave_cycle(kernel::Ctx c);

// The thread's all-reject of this cycle covers the operation (not a prefetch).
bool all_rejected(const fx::View& v);

// An SRQ tag attempt for an operation that still holds a virtual one.
void try_real_srq_tag(kernel::Ctx c);

// Lowers the mapper's oldest address-generation id to the operation's.
void note_oldest_agen(mapper& map, const inst& op);

// The issue mailbox's go of the operation (0 without a mailbox); from
// kFromLsqa up the LSQA issued it.
inline constexpr std::int64_t kFromLsqa = 100;
inline std::int64_t mailbox_go(const inst& op) {
  const auto* mail = static_cast<const Mail_tag*>(op.mailbox.addr);
  return mail != nullptr ? mail->go : 0;
}

// The rows of the reject table of the first pass.
enum class Row { AllReject, Sources, LsqaTransfer, ResultBus, SprRead, L1Prefetch, VirtualTag, EratUpdate, EratRead };

// A reject by its row: the targets withdrawn, the counters, milestone and
// stall charge of the row, the reject wait, then the retry values; Rejected
// (the caller hands the operation back to the issue wait).
kernel::Task<Next> reject(kernel::Ctx c, Row r);

// The method that takes the operation after a check.
MethodId after(Next n);

// Stage 5 on from the translation: translation and the hazard flushes
// (translation.cpp), then the finish, the wait for completion and the
// hand-off of the completed store (finish.cpp). Each takes over the
// operation's frame.
kernel::Task<> translate_and_check(kernel::Ctx c);
kernel::Task<> finish_store(kernel::Ctx c);

}  // namespace model::store
