// The text scroll area: the fixed storage from which the text scroll pipe
// prints its picture of the machine. Producers fill the symbol grids with one
// event code per cycle column and open records for instructions, prefetch
// streams and nest requests. Every cell and record word is a 64-bit value;
// 0 means nothing happened.
//
// Cycle index i (simulated time t has index t - 1) is stored in column
// i mod num_cycles; ring position p in slot p mod num_insts. The area holds
// kScrollSlots slots and kScrollColumns columns, so with the scroll pipe on
// both parameters must lie within those bounds (check_scroll_area_parameters).
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

inline constexpr int kScrollThreads = 8;
inline constexpr int kScrollSlots = 300;    // largest num_insts the area holds
inline constexpr int kScrollColumns = 80;   // largest num_cycles the area holds
inline constexpr int kScrollQueueRows = 100;
inline constexpr int kScrollMinDepth = 2;   // smallest num_insts and num_cycles

// Record states of all three record kinds.
inline constexpr std::uint64_t kScrollFree = 0;
inline constexpr std::uint64_t kScrollOpen = 1;  // 2 or more: finished

// The event code of an instruction fetched into a decode buffer.
inline constexpr std::uint64_t kScrollFetchCode = 1;

struct InstScrollRecord {
  std::uint64_t start_cycle;       // cycle index at which the entry was opened
  std::uint64_t unit;              // shown in the unit column; 0 when opened
  std::uint64_t state;
  std::uint64_t opened_cycle;      // the start cycle again; the pipe does not read it
  std::uint64_t completion_cycle;  // shown once the state is 2 or more
  std::uint64_t id;                // the instruction id
};
static_assert(sizeof(InstScrollRecord) == 6 * 8);

struct PrefetchScrollRecord {
  std::uint64_t unused0;
  std::uint64_t lsu;          // load-store unit number
  std::uint64_t stream;       // stream number
  std::uint64_t state;
  std::uint64_t unused4, unused5;
  std::uint64_t load_id;      // id of the load that started the stream (the row's key)
  std::uint64_t line_addr;
  std::uint64_t l2_touch[8];  // 0 for none
  std::uint64_t l3_touch[8];
};
static_assert(sizeof(PrefetchScrollRecord) == 24 * 8);

struct NestScrollRecord {
  std::uint64_t state;
  std::uint64_t id;  // the request's id (the row's key)
  std::uint64_t addr;
  std::uint64_t thread;
  std::uint64_t command;
  std::uint64_t iid;
  std::uint64_t unused6;
};
static_assert(sizeof(NestScrollRecord) == 7 * 8);

struct ScrollArea {
  std::uint64_t inst_grid[kScrollThreads][kScrollSlots][kScrollColumns];
  InstScrollRecord inst_records[kScrollThreads][kScrollSlots];
  std::uint64_t prefetch_grid[kScrollSlots][kScrollColumns];
  PrefetchScrollRecord prefetch_records[kScrollSlots];
  std::uint64_t queue_grid[kScrollThreads][kScrollQueueRows][kScrollColumns];
  std::uint64_t nest_grid[kScrollSlots][kScrollColumns];
  NestScrollRecord nest_records[kScrollSlots];
  // The instruction record last opened, or last handled by the pipe's scans.
  InstScrollRecord* current_inst;
};

// The one area of the run, zero at start.
ScrollArea& scroll_area();

// Start-up check of the run driver: with scroll_pipe above 0, num_insts and
// num_cycles must lie within what the area holds (both are divisors). A value
// outside stops the run with " num_insts = %d ??? ..." or " num_cycles = %d
// ??? ..." on standard error and exit status 1.
void check_scroll_area_parameters();

// Opens the scroll entry of X, an instruction moved into a decode buffer at
// simulated time `time`: the fetch code in its cell, its record open. Needs
// the bounds that check_scroll_area_parameters enforces. Returns 1.
int allocate_scroll_entry(const model::Inst_tag& x, double time);
