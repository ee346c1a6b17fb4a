/*
 * Turns the scroll area into the printed picture as simulated time advances. write_scroll_pipe
 * drives it: it scans the instruction slots of each thread, then the prefetch slots and, when
 * enabled, the nest slots. A finished record is printed and freed, and an open one is printed at
 * the end of an interval and stays open. Every row has a key, chosen by the scroll_pipe mode, that
 * must lie in the window. The window bounds are run parameters that this code itself changes: the
 * first call saves and closes them, and the scans open them again.
 */
#include "support/scroll_pipe/scroll_pipe.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/meta/ring.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/scroll_pipe/legend.hpp"
#include "support/scroll_pipe/queue_rows.hpp"
#include "support/scroll_pipe/scroll_symbols.hpp"

namespace scroll {
namespace {

constexpr int kRingSize = ring::kSlots;
// With scroll_begin at this value, in_window is false for every smaller key.
constexpr std::int32_t kClosed = 99999999;
constexpr std::uint64_t kFinished = 2;
constexpr std::int64_t kNoRegister = 1000;

// last_finished holds a ring position per thread, and the next scan starts one past it. highest
// supplies the header's key when no instruction row has caused a header in the call.
struct PipeState {
  bool legend_pending = true;
  std::int32_t saved_begin = 0, saved_end = 0;
  std::int32_t highest = 0;
  std::int32_t last_finished[kScrollThreads] = {};
  PrefetchScrollRecord* current_prefetch = nullptr;
  NestScrollRecord* current_nest = nullptr;
} state;

kernel::RunParameters& parms() { return kernel::run_parameters; }

// No output object counts as not stopped. Once set, the flag makes the instruction and nest scans
// handle records in any state, and write_scroll_pipe then ends the run.
bool stop_flag() {
  const model::stat_* out = scroll_pipe_sources().out;
  return out != nullptr && out->fuck != 0;
}

// The narrowing matches the %d and %x conversions, so wider values show just their low 32 bits.
int low(std::int64_t v) { return static_cast<int>(v); }
unsigned low_hex(std::uint64_t v) { return static_cast<unsigned>(v); }

// Positions one slot count apart share a slot: with 300 slots, position 301 is slot 1. Positions
// must not be negative.
int slot(long long position) { return static_cast<int>(position % pipe_insts()); }

// Mode 3 uses the time as key and needs the user's bounds back, because the first call replaced
// them with kClosed.
void restore_window() {
  parms().scroll_begin = state.saved_begin;
  parms().scroll_end = state.saved_end;
}

// A key of modes 1 and 2 opens the window when it is exactly a saved bound.
void meet_key(std::int64_t key) {
  // The two bounds open separately. With saved bounds 100 and 200, key 100 sets the begin while
  // the end is still kClosed, so later keys print; key 200 then sets the end and 201 falls
  // outside. If no handled record has key 100, the window stays closed.
  if (key == state.saved_begin) parms().scroll_begin = static_cast<std::int32_t>(key);
  if (key == state.saved_end) parms().scroll_end = static_cast<std::int32_t>(key);
  if (static_cast<std::uint64_t>(key) > static_cast<std::uint64_t>(static_cast<std::int64_t>(state.highest)))
    state.highest = static_cast<std::int32_t>(key);
}

// Besides printing, this clears the core queue cells through print_q_core, so it has to run at an
// interval's end even when the window is closed.
void print_header(long long key, int now) {
  print_time_line(key, now, 0);
  print_q_core(key, now);
  if (parms().scroll_gps > 0) print_q_gps(key, now);
  print_time_line(key, now, 1);
}

void clear_cells(std::uint64_t* row) { std::fill(row, row + pipe_cycles(), 0); }

const char* mnemonic(const model::Inst_tag& inst) {
  return inst.i_name != 0 ? reinterpret_cast<const char*>(static_cast<std::intptr_t>(inst.i_name)) : "NULL";
}

// The instruction text from its first non-blank character, or nothing.
void print_text(const model::Inst_tag& inst) {
  // The text is kept in a local because c_str points into that object.
  const rewrite::InlineText text = rewrite::inline_text(inst);
  const char* from = text.c_str();
  while (*from == ' ') ++from;
  std::fputs(from, stdout);
}

// A register column: the number, or blanks for no register.
void print_register(std::int64_t reg, const char* format, const char* none) {
  // The blank string given by the caller has the width of the formatted number, so the columns
  // behind it stay aligned.
  if (reg < kNoRegister)
    std::printf(format, low(reg));
  else
    std::fputs(none, stdout);
}

// The top four bits of the 32-bit etype choose the unit class. An etype of 0x40000100 has class 4
// and prints as fxu, while 0x80001020 has class 8 and prints as lsu unless access is 2. In classes
// 0 and 1 the first set bit in the tested order wins.
void print_unit(const model::Inst_tag& inst, std::uint64_t unit) {
  const int number = low(static_cast<std::int64_t>(unit));
  const auto etype = static_cast<std::uint64_t>(inst.etype);
  auto bit = [&](int b) { return ((etype >> b) & 1) != 0; };
  switch ((etype >> 28) & 0xF) {
    case 0:
    case 1:
      std::fputs(bit(27) ? " br  " : bit(10) ? " flpu" : bit(15) ? " stru" : bit(11) ? " peru" : bit(0) ? " comu" : " simu",
                 stdout);
      break;
    case 2: std::printf(inst.access == 1 ? " lsu%d" : " fpu%d", number); break;
    case 4: std::printf(" fxu%d", number); break;
    case 8: std::printf(inst.access == 2 ? " fxu%d" : " lsu%d", number); break;
    default: break;
  }
}

// header is shared by the scans of all threads in one call, so the first handled record that needs
// a header prints it and the others do not repeat it.
void scan_instructions(int thread, long long start, long long end, bool boundary, bool& header, int now) {
  model::trace_read* reader = scroll_pipe_sources().readers[thread];
  if (reader == nullptr) return;
  const int mode = parms().scroll_pipe;
  // The range is one full turn of the slots, so each slot is visited once. With 300 slots and last
  // finished position 10 it runs from 11 to 310, and an older open record in slot 5 is met as
  // position 305.
  for (long long p = start; p < end; ++p) {
    InstScrollRecord& record = scroll_area().inst_records[thread][slot(p)];
    scroll_area().current_inst = &record;
    // An open record waits for the interval's end, since its cells are still being filled.
    const bool handle = record.state >= kFinished || (record.state == kScrollOpen && boundary) || stop_flag();
    if (!handle) continue;
    // The record keeps just the id, so the row is right only while the ring still holds that
    // instruction.
    const model::Inst_tag& inst = reader->I[record.id % kRingSize];
    long long key = 0;
    if (mode == 3) {
      restore_window();
      key = now;
      state.highest = now;
    } else {
      key = mode == 1 ? inst.arch_id : inst.id;
      if (mode == 1 || mode == 2) meet_key(key);
    }
    // The header must come before the row that caused it. It uses that row's key, after meet_key
    // or restore_window has updated the window.
    if ((boundary || stop_flag()) && !header) {
      print_header(key, now);
      header = true;
    }
    // print_inst_core clears the cells as it prints them; a row outside the window must be cleared
    // here, or its symbols would appear in the slot's next row.
    if (in_window(key))
      print_inst_core(inst, record, now, p, thread);
    else
      clear_cells(scroll_area().inst_grid[thread][slot(p)]);
    // The slot is freed after its row is out. Positions rise through the loop, so last_finished
    // ends at the highest one finished; the new value takes effect at the next call.
    if (record.state >= kFinished) {
      record.state = kScrollFree;
      state.last_finished[thread] = static_cast<std::int32_t>(p);
    }
  }
}

// This scan does not move the window: it relies on the bounds the instruction scan left. The stop
// flag does not force rows out here.
void scan_prefetch(long long start, long long end, bool boundary, int now) {
  for (long long p = start; p < end; ++p) {
    PrefetchScrollRecord& record = scroll_area().prefetch_records[slot(p)];
    state.current_prefetch = &record;
    if (!(record.state >= kFinished || (record.state == kScrollOpen && boundary))) continue;
    const long long key = parms().scroll_pipe == 3 ? now : static_cast<long long>(record.load_id);
    if (in_window(key))
      print_prefetch_core(record, now, p);
    else
      clear_cells(scroll_area().prefetch_grid[slot(p)]);
    if (record.state >= kFinished) record.state = kScrollFree;
  }
}

// In mode 3 the window is restored here as well, so nest rows can print in a call where no
// instruction was handled.
void scan_nest(long long start, long long end, bool boundary, int now) {
  for (long long p = start; p < end; ++p) {
    NestScrollRecord& record = scroll_area().nest_records[slot(p)];
    state.current_nest = &record;
    if (!(record.state >= kFinished || (record.state == kScrollOpen && boundary) || stop_flag())) continue;
    long long key = static_cast<long long>(record.id);
    if (parms().scroll_pipe == 3) {
      restore_window();
      state.highest = now;
      key = now;
    }
    if (in_window(key))
      print_inst_gps(record, now, p);
    else
      clear_cells(scroll_area().nest_grid[slot(p)]);
    if (record.state >= kFinished) record.state = kScrollFree;
  }
}

}  // namespace

ScrollPipeSources& scroll_pipe_sources() {
  static ScrollPipeSources sources;
  return sources;
}

// The clamps keep the divisors at 2 or more and the indexes inside the area for any parameter
// value. The thread count may be 0, which makes the loops over threads empty.
int pipe_cycles() { return std::clamp<int>(parms().num_cycles, kScrollMinDepth, kScrollColumns); }
int pipe_insts() { return std::clamp<int>(parms().num_insts, kScrollMinDepth, kScrollSlots); }
int pipe_threads() { return std::clamp<int>(parms().number_of_traces, 0, kScrollThreads); }

// Time t belongs to index t - 1, so with 80 columns both 1 and 80 give 0, and 81 gives 80.
int interval_start(int now) { return (now - 1) / pipe_cycles() * pipe_cycles(); }

bool in_window(long long key) { return parms().scroll_begin <= key && key <= parms().scroll_end; }

}  // namespace scroll

using namespace scroll;

// Rows of open records depend on a call at each time that is a multiple of the interval length;
// between those times only finished records are printed, unless the run is stopping.
void write_scroll_pipe(int now) {
  if (state.legend_pending) {
    print_legend();
    state.legend_pending = false;
    // The bounds must be saved before they are closed, or the user's window would be lost.
    state.saved_begin = parms().scroll_begin;
    state.saved_end = parms().scroll_end;
    parms().scroll_begin = kClosed;
    parms().scroll_end = kClosed;
    std::fill_n(state.last_finished, kScrollThreads, 0);
  }
  bool header = false;
  // At this time the last column has been reached: with 80 columns, time 80 is column 79.
  const bool boundary = now % pipe_cycles() == 0;
  long long start = 0, end = 0;
  for (int j = 0; j < pipe_threads(); ++j) {
    start = static_cast<long long>(state.last_finished[j]) + 1;
    end = start + pipe_insts();
    scan_instructions(j, start, end, boundary, header, now);
  }
  // An interval in which no instruction was handled still needs its header, because that also
  // prints and clears the queue rows.
  if (boundary && !header) print_header(state.highest, now);
  // The range is the one left by the last thread. It still covers every slot once, and with no
  // threads it is empty.
  scan_prefetch(start, end, boundary, now);
  if (parms().scroll_gps > 0) scan_nest(start, end, boundary, now);
  // The exit comes after the scans so that the pending rows are printed first.
  if (stop_flag()) {
    if (parms().tolvane > 0) clock_inc(1);
    std::exit(1);
  }
}

// Kind 0 is the line above the queue rows and any other kind the line below them. The ruler shows
// the last digit of the column number and a blank at each multiple of ten.
void print_time_line(long long key, int now, int kind) {
  if (!in_window(key)) return;
  if (kind == 0) {
    if (parms().zor_confidential > 0) {
      std::fputs("   ", stdout);
      for (int i = 0; i < 6; ++i) std::fputs(i == 0 ? "ZOR CONFIDENTIAL" : " - ZOR CONFIDENTIAL", stdout);
      std::fputs("     PLOTT TRACE 0\n", stdout);
    }
    std::printf("60  %8d %8d ---|", static_cast<int>(key), interval_start(now));
  } else {
    std::printf("zz  %8d %8d ---|", static_cast<int>(key), interval_start(now));
  }
  for (int c = 0; c < pipe_cycles(); ++c) std::putchar(c % 10 == 0 ? ' ' : static_cast<char>('0' + c % 10));
  std::fputs(kind == 0 ? "|            PLOTQ TRACE 0\n" : "|            PLOTT TRACE 0\n", stdout);
}

// The mark before the cells tells whether the instruction was opened in this interval. With 80
// columns, start cycle 75 gives a bar at time 80, but a plus at time 160, where the row continues
// an earlier one.
void print_inst_core(const model::Inst_tag& inst, InstScrollRecord& record, int now, long long position, int thread) {
  const bool began_here =
      static_cast<long long>(record.start_cycle / pipe_cycles()) == static_cast<long long>((now - 1) / pipe_cycles());
  std::printf(began_here ? "1   %8d %8d    |" : "1   %8d %8d    +", low(inst.id), interval_start(now));
  std::uint64_t* cells = scroll_area().inst_grid[thread][slot(position)];
  for (int c = 0; c < pipe_cycles(); ++c) {
    print_symbol_core(inst, cells[c]);
    // Clearing while printing gives an instruction that stays open an empty row for the next
    // interval.
    cells[c] = 0;
  }
  const bool finished = record.state >= kFinished;
  std::fputs(finished ? "| " : "+ ", stdout);
  std::printf("%8.7s r:", mnemonic(inst));
  for (std::int64_t reg : {inst.reg_read_A, inst.reg_read_B, inst.reg_read_C, inst.reg_read_D})
    print_register(reg, " %3d ", "     ");
  print_register(inst.reg_write_A, " w: %3d ", "        ");
  print_register(inst.reg_write_B, " %3d ", "     ");
  print_register(inst.reg_write_C, " %3d ", "");
  std::printf(" I%05d [%08X] ", low(inst.arch_id), low_hex(static_cast<std::uint64_t>(inst.iaddr)));
  print_unit(inst, record.unit);
  if (finished)
    std::printf(" C %8d ", low(static_cast<std::int64_t>(record.completion_cycle)));
  else
    std::fputs(" C ........ ", stdout);
  const auto unit_class = (static_cast<std::uint64_t>(inst.etype) >> 28) & 0xF;
  // The blanks in the other branch are 16 wide, like the address text, so the mnemonic text starts
  // in the same column.
  if (unit_class == 8 || inst.access != 0)
    std::printf(" addr: %8x ", low_hex(static_cast<std::uint64_t>(inst.addr)));
  else
    std::fputs("                ", stdout);
  print_text(inst);
  if (inst.serialize != 0) std::printf(" ser: %8x ", low_hex(static_cast<std::uint64_t>(inst.serialize)));
  std::printf(" TRACE %d %16sPLOTT\n", thread, "");
}

void print_prefetch_core(PrefetchScrollRecord& record, int now, long long position) {
  std::printf("13  %8d %8d   p|", low(static_cast<std::int64_t>(record.load_id)), interval_start(now));
  std::uint64_t* cells = scroll_area().prefetch_grid[slot(position)];
  for (int c = 0; c < pipe_cycles(); ++c) {
    std::putchar(prefetch_symbol(cells[c]));
    cells[c] = 0;
  }
  std::printf("| stream %d addr: %8x lsu%d ", low(static_cast<std::int64_t>(record.stream)), low_hex(record.line_addr),
              low(static_cast<std::int64_t>(record.lsu)));
  std::fputs(" L2 touch addr:", stdout);
  // An address of 0 stands for no touch and is left out, so the length of the line varies.
  for (std::uint64_t a : record.l2_touch)
    if (a != 0) std::printf(" %8x ", low_hex(a));
  std::fputs(" L3 touch addr:", stdout);
  for (std::uint64_t a : record.l3_touch)
    if (a != 0) std::printf(" %8x ", low_hex(a));
  std::printf("%36sPLOTT TRACE 0\n", "");
}

// A command without a tag of its own prints G?, and its number can still be read from the cmd
// field at the end of the line.
void print_inst_gps(NestScrollRecord& record, int now, long long position) {
  const char* tag = "G? ";
  switch (record.command) {
    case 1: tag = "Gid"; break;
    case 2: tag = "Gip"; break;
    case 3: tag = "Gld"; break;
    case 4: tag = "Gst"; break;
    case 5: tag = "Gl2"; break;
    case 7: tag = "Gtr"; break;
    case 44: tag = "Gdz"; break;
    case 100: tag = "GOr"; break;
    case 101: tag = "GOc"; break;
    default: break;
  }
  std::printf("%s%8d  %8d   g|", tag, low(static_cast<std::int64_t>(record.id)), interval_start(now));
  std::uint64_t* cells = scroll_area().nest_grid[slot(position)];
  for (int c = 0; c < pipe_cycles(); ++c) {
    std::putchar(nest_symbol(cells[c]));
    cells[c] = 0;
  }
  std::printf("|  addr: %8x cmd %d iid %d TRACE %d \n", low_hex(record.addr), low(static_cast<std::int64_t>(record.command)),
              low(static_cast<std::int64_t>(record.iid)), low(static_cast<std::int64_t>(record.thread)));
}
