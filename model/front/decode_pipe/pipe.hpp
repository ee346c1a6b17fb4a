// The decode pipe an operation passes between decode and dispatch: its
// stages, per build, and the objects one step of it works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/common/operation.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::decode_pipe {

// How the decode pipe differs per hardware-thread count: one row per build.
struct PipeBuild {
  int threads;
  std::int64_t setup_stage;    // S: the stage in which an op waits for dispatch (stages 0 .. S-1 before it)
  bool unit_stage_table;       // the stage marks are the fetch unit's own (one column)
  bool column_is_thread;       // the column of the mapper's stage table is the thread (else the thread group)
  bool next_stage_any_column;  // the next stage holds an op when any column marks it
  bool any_dispatcher;         // a stage tests every dispatcher, not its column's
  bool stage3_busy_rule;       // a held dispatcher stalls every op while any column marks stage 3
  bool stall_clears_bypass;    // a next-stage stall ends the thread group's decode bypass
  bool ucode_bubble;           // a long microcoded sequence costs the next op a cycle
  std::int64_t admissions;     // dispatch groups admitted per cycle
  int setup_flush_wait;        // cycles a flushed op stays in the setup stage
  bool resets_side_counts;     // a group's first op clears the per-side steering counts
  bool held_ops_sleep;         // an op held by the next stage alone sleeps (no re-entry cycle is ever named)
};

inline constexpr PipeBuild kPipeBuilds[] = {
    {.threads = 1, .setup_stage = 5, .unit_stage_table = true, .column_is_thread = true,
     .next_stage_any_column = false, .any_dispatcher = true, .stage3_busy_rule = false, .stall_clears_bypass = true,
     .ucode_bubble = true, .admissions = 1, .setup_flush_wait = 0,
     .resets_side_counts = false, .held_ops_sleep = true},
    {.threads = 2, .setup_stage = 5, .unit_stage_table = false, .column_is_thread = false,
     .next_stage_any_column = false, .any_dispatcher = false, .stage3_busy_rule = false, .stall_clears_bypass = true,
     .ucode_bubble = true, .admissions = 2, .setup_flush_wait = 0,
     .resets_side_counts = false, .held_ops_sleep = false},
    {.threads = 4, .setup_stage = 4, .unit_stage_table = false, .column_is_thread = true,
     .next_stage_any_column = true, .any_dispatcher = true, .stage3_busy_rule = true, .stall_clears_bypass = false,
     .ucode_bubble = false, .admissions = 1, .setup_flush_wait = 4,
     .resets_side_counts = true, .held_ops_sleep = true},
    {.threads = 8, .setup_stage = 5, .unit_stage_table = false, .column_is_thread = false,
     .next_stage_any_column = false, .any_dispatcher = false, .stage3_busy_rule = false, .stall_clears_bypass = true,
     .ucode_bubble = true, .admissions = 2, .setup_flush_wait = 0,
     .resets_side_counts = false, .held_ops_sleep = false},
};
inline constexpr const PipeBuild& kPipe = build_row(kPipeBuilds, CORVANE_THREADS);
static_assert(kPipe.threads == CORVANE_THREADS, "a decode-pipe row for every thread build");

// The column of the mapper's stage table that the ops of a thread mark.
inline std::int64_t stage_column(std::int64_t thread, std::int64_t thread_group) {
  return kPipe.column_is_thread ? thread : thread_group;
}

// Whether the stage holds an op of the column: the fetch unit's own mark in
// the builds whose stage marks are the unit's, else the column's mark in the
// mapper's table. Decode holds a thread while its first stage is marked.
inline bool stage_marked(const ifetch_unit& u, const mapper& map, std::int64_t column, std::int64_t stage) {
  if constexpr (kPipe.unit_stage_table) return u.decode_stage[stage].used != 0;
  return map.decode_stage[stage][column].used != 0;
}

// The ops asleep in their stages (held_sleep.cpp), one bit an entry, by the
// stage whose mark holds them, and their wake when the mark is cleared. The
// builds whose ops sleep have one column, or hold an op by any column's mark.
inline constexpr std::int64_t kHeldStages = 8;
static_assert(kPipe.setup_stage < kHeldStages);
static_assert(!kPipe.held_ops_sleep || kPipe.unit_stage_table || kPipe.next_stage_any_column);
extern std::uint64_t held_on[kHeldStages];
bool wake_held_on(std::int64_t stage);  // true

inline constexpr std::int64_t kXerStringCount = 404;

// The op claims its thread's XER string count in stage 2: a string op whose
// count register is the XER.
inline bool claims_xer_count(const inst& op) {
  const std::int64_t x = op.opcode_ext;
  return op.expand_seq == 1 && op.opcode == 31 && (x == 533 || x == 661 || x == 656 || x == 693) &&
         op.reg_read_A == kXerStringCount;
}

// The objects of one step of an op's passage, with the op's thread, thread
// group and id, the two words its stage counts take (its decode slot,
// whether it is a cracked member) and the decoded fields its stage rules
// test, which stay the same while the op passes the pipe, its stage and the
// cycles the next stage has held it there: the pipe's tests and counts of
// every stage cycle take them here rather than from the op's lines or the
// frame's next line. Five words, which the pipe's coroutine keeps in its
// frame's first line: the mapper and the statistics are read through the
// fetch unit, whose line every op of the thread reads.
struct Pipe {
  ifetch_unit* ifu;
  inst* op;
  std::int64_t id;
  std::int32_t trace;
  std::int32_t trace_group;
  std::int16_t slot;  // the op's decode slot, or -1 for one no count takes
  bool cracked;
  bool claims_xer;       // claims_xer_count
  bool starts_sequence;  // the first op of a microcoded sequence (expand_type 1)
  // The cycles the next stage has held the op in its stage, counted up to
  // the polls before a sleep (held_sleep.hpp).
  std::uint8_t held_polls = 0;
  // The op's stage, op->x, or kNoStage for one no stage, row or mark has:
  // while the op passes the pipe, only the pipe writes its stage, and every
  // write goes through set_stage or move_on.
  std::uint8_t stage;

  Pipe(Header* object, Header* data)
      : ifu(static_cast<ifetch_unit*>(user_part(object))),
        op(static_cast<inst*>(user_part(data))),
        id(op->id),
        trace(static_cast<std::int32_t>(op->trace)),
        trace_group(static_cast<std::int32_t>(op->trace_grup_ifu)),
        slot(op->groop_slot >= 0 && op->groop_slot <= std::numeric_limits<std::int16_t>::max()
                 ? static_cast<std::int16_t>(op->groop_slot)
                 : -1),
        cracked((op->etype & 0x20) != 0),
        claims_xer(claims_xer_count(*op)),
        starts_sequence(op->expand_type == 1),
        stage(stage_word(op->x)) {}

  static constexpr std::uint8_t kNoStage = std::numeric_limits<std::uint8_t>::max();
  static std::uint8_t stage_word(std::int64_t x) {
    return x >= 0 && x < kNoStage ? static_cast<std::uint8_t>(x) : kNoStage;
  }
  void set_stage(std::int64_t x) {
    op->x = x;
    stage = stage_word(x);
  }
  // The op moves from its stage, one a mark has, to the next: a store of the
  // op's word, not a read of its line.
  void move_on() {
    ++stage;
    op->x = stage;
  }

  mapper* map() const { return deref<mapper>(ifu->cmpl); }
  stat_* st() const { return deref<stat_>(ifu->stat_); }
  // The mapper, read anew from the fetch unit at every use, for the tests
  // the pipe's coroutine makes after each wait: it would otherwise keep a
  // copy of the link in its frame, a line the wait's cycle does not read.
  mapper* map_now() const {
    ifetch_unit* u = ifu;
    asm volatile("" : "+r"(u));
    return deref<mapper>(u->cmpl);
  }
  int t() const { return static_cast<int>(trace); }
  // The op's column of the stage table, dispatcher and serializer.
  std::int64_t column() const { return stage_column(trace, trace_group); }
  std::int64_t group() const { return trace_group; }
  Grup_tag* grup() const { return static_cast<Grup_tag*>(op->my_grup.addr); }

  bool used(std::int64_t stage) const { return stage_marked(*ifu, *map(), column(), stage); }
  // Whether any column marks the stage.
  bool used_anywhere(std::int64_t stage) const {
    if constexpr (kPipe.unit_stage_table) return used(stage);
    for (const Decode_stage_tag& s : map()->decode_stage[stage])
      if (s.used != 0) return true;
    return false;
  }
  void mark(std::int64_t stage, std::int64_t value) const {
    if (value == 0) {
      leave(stage);
    } else {
      set_used(stage, value);
    }
  }
  // Clears the op's mark of a stage it leaves, which wakes the ops the mark
  // held asleep; true, so that a step moving the op on can end with the wake
  // as its last call.
  bool leave(std::int64_t stage) const {
    set_used(stage, 0);
    if constexpr (kPipe.held_ops_sleep)
      if (held_on[stage] != 0) [[unlikely]] return wake_held_on(stage);
    return true;
  }
  void set_used(std::int64_t stage, std::int64_t value) const {
    if constexpr (kPipe.unit_stage_table) {
      ifu->decode_stage[stage].used = value;
    } else {
      map()->decode_stage[stage][column()].used = value;
    }
  }
  void occupy(std::int64_t stage, std::int64_t cycle) const {
    if constexpr (kPipe.unit_stage_table) {
      ifu->decode_stage[stage].occupy_t = cycle;
    } else {
      map()->decode_stage[stage][column()].occupy_t = cycle;
    }
  }
  // Whether the op's dispatcher is held (in some builds: any dispatcher).
  bool dispatcher_held() const {
    if constexpr (kPipe.any_dispatcher) {
      for (const Dispatcher_busy_tag& b : map()->dispatcher_busy)
        if (b.taken != 0) return true;
      return false;
    }
    return map()->dispatcher_busy[column()].taken == 1;
  }
  // The op's thread has an open flush that it lies behind.
  bool flushed() const { return covered(*map_now()); }
  bool covered(const mapper& m) const { return flush_covers(m.flush[t()], id); }
  // A flushed op takes its thread's mark out of its group record (in the
  // builds that keep the marks up to date).
  void drop_group_mark() const {
    if constexpr (dispatch::kBuild.flush_clears_has_trace) grup()->has_trace[t()].iid = 0;
  }
  // Re-enters the schedule order in the cycle the issue-queue router names.
  bool reorder_now() const { return reorders(*map_now()); }
  bool reorders(const mapper& m) const {
    return m.dispatch_info[group()].reset_order == static_cast<std::int64_t>(cycle());
  }
  // The first of the two asks of a cycle in the pipe, from one read of the
  // mapper: the flush test for an op a flush covers, else the re-entry into
  // the schedule order when its cycle has come.
  enum class Ask { kNothing, kFlushTest, kReorder };
  Ask first_ask() const {
    const mapper& m = *map_now();
    if (covered(m)) return Ask::kFlushTest;
    return reorders(m) ? Ask::kReorder : Ask::kNothing;
  }
  // The pipe's trace lines print under gct_debug above 1 (tested first: it
  // is cheaper than the window's test of the clock).
  bool tracing() const { return st()->gct_debug > 1 && in_print_window(*st()); }
};
static_assert(sizeof(Pipe) == 5 * sizeof(std::int64_t));

// Whether a by-stage row counts the op's stage: not for cracked members
// (etype bit 5) nor past the row's stages.
template <std::size_t N>
bool counted_in(const Pipe& p, const Count_tag (&)[N]) {
  static_assert(N < Pipe::kNoStage);
  return p.stage < N && !p.cracked;
}

// n cycles of the op's stage in a by-slot row (of an op the by-stage rows count).
template <std::size_t R, std::size_t C>
void count_slot(const Pipe& p, Count_tag (&by_slot)[R][C], std::int64_t n) {
  static_assert(R <= std::numeric_limits<decltype(Pipe::slot)>::max(), "every row's slot fits the pipe's word");
  if (p.slot >= 0 && p.slot < static_cast<std::int64_t>(R)) by_slot[p.slot][p.stage].count += n;
}

// A count of the op's stage, by stage and by decode slot.
template <std::size_t N, std::size_t R, std::size_t C>
void count_stage(const Pipe& p, Count_tag (&by_stage)[N], Count_tag (&by_slot)[R][C]) {
  if (!counted_in(p, by_stage)) return;
  ++by_stage[p.stage].count;
  count_slot(p, by_slot, 1);
}

// The statistics of a passage through the op's stage and of a stall cycle in
// it (the fetch unit's update_stage_stat and update_stall_stat).
inline void count_stage_pass(const Pipe& p) { count_stage(p, p.st()->decode_data, p.st()->POWER_DECODE_STAGE); }
inline void count_stall(const Pipe& p) {
  p.st()->in_dispatch_path_time = static_cast<std::int64_t>(cycle()) + 1;
  count_stage(p, p.st()->decode_stall, p.st()->POWER_DECODE_STALL);
}

}  // namespace model::decode_pipe
