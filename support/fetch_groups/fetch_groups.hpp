// Fetch groups and fetch addresses. The fetch unit asks for one fetch group at
// a time; the run driver builds it in the fetch unit's current decode buffer
// (the reader's dbuf) from the thread's ring, and the fetch methods take the
// effective address and translation of what they fetch from here: on the
// correct path from the ring, on the wrong path from the thread's last
// correct-path translation with the real address recomputed.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// The instructions of a fetch-group half: the model's fetch and decode take
// 32-byte blocks of 8 instructions, and a decode buffer's 16 slots hold two
// halves.
inline constexpr int kFetchGroup = 8;

// Start-up check of the run driver: insts_per_fetch_group must be
// kFetchGroup, or the driver fills slots other than those fetch and decode
// read (a smaller group leaves slots empty that decode takes, a larger one
// writes outside the decode buffer);
// correct_path_adv must be at least one fetch group, or fetch runs past the
// ring's tail onto a wrong path; and end_of_trace_option above 0 needs a
// thread that ifetcher_thread_enable enables, or nothing is ever fetched. A
// value outside stops the run with " <name> = %d ??? ..." on standard error
// and exit status 1.
void check_fetch_group_parameters();

// Start-up check of the branch unit's cache-line-buffer timing: a fetch's
// charge (ifu_fetch cycles after it, plus ifu_fetch_gate where the buffers
// may run power-gated) must not land after the earliest release of the same
// quartets by a BHT redirect, a miss, a branch correction or decode, or the
// release finds them uncounted and the run stops on a negative count. A
// setting that breaks it stops the run with " ifu_fetch = %d ??? ..." on
// standard error and exit status 1.
void check_clb_timing_parameters(const model::br_unit& bru);

// 1 when the ring record f (at the reader's head) is not where fetch is, so
// that fetch goes down a wrong path from here: its address differs from the
// group's fetch address, or the previous group shows a branch that left the
// traced path before it. 0 when it is.
int check_inst(model::Inst_tag* f, model::trace_read* reader);

// Moves ring records from f on into the half of the reader's decode buffer that
// starts at slot h (0, or insts_per_fetch_group for the second half), first
// members only, until the half is full or a taken branch ends it. Returns 0
// when the half is full or ended at its last slot, k + 1 when a taken branch
// in slot k before the last slot ended it. Opens scroll entries and writes
// pipe-viewer records for the moved records when those are on.
int fill_decode_buffer(model::Inst_tag* f, model::trace_read* reader, int h, double time);

// The running count of the first record from `count` on that starts an
// instruction (the first member of an expansion, or a single instruction).
// A ring without one is a consistency stop: fetch would wait on it for ever.
std::int64_t next_first_member(const model::trace_read& reader, std::int64_t count);

// The effective address, translation words and page-size class of thread t's
// fetch. 0 on the correct path, 1 on the wrong path (id 0, the translation
// from the thread's last correct-path fetch, raddr_a recomputed). In the
// four- and eight-thread builds the answer is kept and given again while its
// key holds and no write was reported (support/fetch_groups/lookup_writes.hpp).
int get_ifetch_addresses(int t, std::int64_t* id, std::int64_t* ea, std::int64_t* iaddr_b, std::int64_t* iaddr_c,
                         std::int64_t* iaddr_d, std::int64_t* raddr_a, std::int64_t* raddr_b,
                         std::int64_t* page_class);
