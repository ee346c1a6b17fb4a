// The instruction fetch unit's power lines: the frame's "IFU STATS" part.
#include <cstdint>
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/named_line.hpp"
#include "stats/power_lines.hpp"
#include "stats/power_units.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

using S = model::stat_;

// Each entry pairs a label with a lambda that picks one counter and an explanation. The lambda's
// two ints are the line's indices; these unit-wide entries leave them unnamed and unused. Trailing
// blanks in a label are part of its text, so keep them when editing. Row 0 of POWER_EAD holds the
// unit-wide counts, with 1 for a hit and 0 for a miss.
constexpr PowerLine kIfuLines[] = {
    {"IFU.EADIR.HIT", [](const S& s, int, int) { return s.POWER_EAD[0][1].count; },
     "# number of cycles a cache-line read hits in EADir"},
    {"IFU.EADIR.MISS", [](const S& s, int, int) { return s.POWER_EAD[0][0].count; },
     "# number of cycles a cache-line read that misses  in EADir"},
    {"IFU.Br_on_CTR           ", [](const S& s, int, int) { return s.POWER_BR_ISSUE[0].count; },
     "# number of cycles a branch instruction is in the ISSUE pipeline stage and needs the CTR for prediction.These "
     "are all branches with BO fields not equal to 001xx, 011xx, or 1x1xx"},
    {"IFU.ISSUE.Br_to_CTR_LR  ", [](const S& s, int, int) { return s.POWER_BR_ISSUE[1].count; },
     "# number of cycles a bcctr or bclr instruction is in the ISSUE pipeline stage"},
    {"IFU.ISSUE.Mv_from_CTR_LR", [](const S& s, int, int) { return s.POWER_BR_ISSUE[2].count; },
     "# number of cycles a mfctr or mflr instruction is in the ISSUE pipeline stage"},
    {"IFU.ISSUE.Mv_to_CTR_LR  ", [](const S& s, int, int) { return s.POWER_BR_ISSUE[3].count; },
     "# number of cycles a mtctr or mtlr instruction is in the ISSUE pipeline stage"},
    {"IFU.ISSUE.Br_and_Link   ", [](const S& s, int, int) { return s.POWER_BR_ISSUE[4].count; },
     "# number of cycles a branch instruction is in the ISSUE pipeline stage and has LK=1"},
    {"IFU.VS0_Wr_CR", [](const S& s, int, int) { return s.POWER_VS_WR_CR[0].count; },
     "# number of cycles a CR updating op is in WB-1 stage of VSU 0"},
    {"IFU.VS1_Wr_CR", [](const S& s, int, int) { return s.POWER_VS_WR_CR[1].count; },
     "# number of cycles a CR updating op is in WB-1 stage of VSU 1"},
    {"IFU.FX0_Wr_CR", [](const S& s, int, int) { return s.POWER_FX_WR_CR[0].count; },
     "# number of cycles a CR updating op is in WB-1 stage of FXU 0"},
    {"IFU.FX1_Wr_CR", [](const S& s, int, int) { return s.POWER_FX_WR_CR[1].count; },
     "# number of cycles a CR updating op is in WB-1 stage of FXU 1"},
    {"IFU.ICACHE.RD.4cyc   ", [](const S& s, int, int) { return s.POWER_IFU[24].count; },
     "# number of cycles that ICACHE is read or was read 1, 2 or 3 cycles ago"},
    {"IFU.BHT.PredTaken    ", [](const S& s, int, int) { return s.POWER_IFU[0].count; },
     "# number of cycles IFAR is redirected due to BHT branch prediction"},
    {"IFU.BHT.PredNotTaken ", [](const S& s, int, int) { return s.POWER_IFU[3].count; },
     "# number of cycles IFAR is redirected due to BHT branch not taken prediction"},
    {"IFU.BTAC.Hit         ", [](const S& s, int, int) { return s.POWER_IFU[1].count; },
     "# number of cycles there is a hit in the BTAC during fetch"},
    {"IFU.BTAC.HitIncorrect", [](const S& s, int, int) { return s.POWER_IFU[2].count; },
     "# number of cycles there is a hit in the BTAC where this is no branch in the fetch group or the BTAC predicted "
     "the first taken branch in the wrong slot, or predicted the taken branch to the wrong address"},
    {"IFU.BHT.WR.LOCALa   ", [](const S& s, int, int) { return s.POWER_IFU[10].count; },
     "# number of cycles that  local bht update is attempted"},
    {"IFU.BHT.WR.LOCALw   ", [](const S& s, int, int) { return s.POWER_IFU[11].count; },
     "# number of cycles that  local bht update is written"},
    {"IFU.BHT.WR.GLOBAL1a ", [](const S& s, int, int) { return s.POWER_IFU[12].count; },
     "# number of cycles that  global bht1 update is attempted"},
    {"IFU.BHT.WR.GLOBAL1w ", [](const S& s, int, int) { return s.POWER_IFU[13].count; },
     "# number of cycles that  global bht1 update is written"},
    {"IFU.BHT.WR.SELa     ", [](const S& s, int, int) { return s.POWER_IFU[14].count; },
     "# number of cycles that  global select bht update is attempted"},
    {"IFU.BHT.WR.SELw     ", [](const S& s, int, int) { return s.POWER_IFU[15].count; },
     "# number of cycles that  global select bht update is attempted"},
};

// Rows 0 to 3 of the store-hit-load table.
constexpr int kShlRows = 4;
// The row selects the counter and is the number both texts ask for; second index 0 counts writes
// alone, 1 counts writes and invalidates.
constexpr PowerLine kShlWrite = {"IFU.SHL_TABLE_ROW%d_WR",
                                 [](const S& s, int r, int) { return s.POWER_SHL_TABLE[r][0].count; },
                                 "# number of cycles there is a write to Row%d of the Store-Hit-Load Table"};
constexpr PowerLine kShlWriteOrInvalidate = {
    "IFU.SHL_TABLE_ROW%d_WR_OR_INV", [](const S& s, int r, int) { return s.POWER_SHL_TABLE[r][1].count; },
    "# number of cycles there is a write or invalidate to Row%d of the Store-Hit-Load Table"};

// The first int is the thread slot. POWER_EAD keeps its unit-wide counts in row 0, so thread 3
// reads row 4. POWER_IFU packs the slots into runs of eight: 16 to 23 for link stack reads, 25 to
// 32 for link stack writes, 35 to 42 for fetches that cross a line. Index 24, between the first
// two runs, is the unit-wide ICACHE.RD.4cyc counter, so the first run has no room for a ninth
// slot.
constexpr PowerLine kIfuThreadLines[] = {
    {"IFU.EADIR.HIT_T%d", [](const S& s, int t, int) { return s.POWER_EAD[t + 1][1].count; },
     "# number of cycles a cache-line read hits in EADir by thread %d"},
    {"IFU.EADIR.MISS_T%d", [](const S& s, int t, int) { return s.POWER_EAD[t + 1][0].count; },
     "# number of cycles a cache-line read that misses in EADir by thread %d"},
    {"IFU.T%d_Rd_Lkstk", [](const S& s, int t, int) { return s.POWER_IFU[16 + t].count; },
     "# number of cycles Thread %d reads the link stack"},
    {"IFU.T%d_Wr_Lkstk", [](const S& s, int t, int) { return s.POWER_IFU[25 + t].count; },
     "# number of cycles Thread %d writes the link stack"},
    {"IFU.T%d_ICache.Fetch_Wrap", [](const S& s, int t, int) { return s.POWER_IFU[35 + t].count; },
     "# number of cycles when Thread %d sequential fetches cross a cache line boundary"},
    {"IFU.T%d_SHL_FLUSH", [](const S& s, int t, int) { return s.SHL_TABLE[t][2].count; },
     "# number of cycles there is a Thread %d Store-Hit-Load Flush"},
    {"IFU.FETCH_START_T%d", [](const S& s, int t, int) { return s.POWER_FETCH[t][0].count; },
     "# number of cycles a ifetch was started for thread %d"},
    {"IFU.INSTS_TO_IBUF_T%d", [](const S& s, int t, int) { return s.POWER_FETCH[t][1].count; },
     "# number of instructions written into the IBUF (not all are used) for thread %d"},
};

// A counter of one thread slot, summed over the eight slots.
template <typename Count>
std::int64_t over_threads(Count count) {
  // 64 bits hold the sum of eight counters near 2^31, about 2^34, without wrapping.
  std::int64_t sum = 0;
  // Every slot is added whether or not a thread ran in it, so the caller needs no thread count.
  for (int t = 0; t < kPowerThreads; ++t) sum += count(t);
  return sum;
}

// Each total is computed from the same counters as the matching per-thread lines, so it equals
// their sum. The inner lambda may capture s by reference because over_threads calls it at once and
// does not keep it.
constexpr PowerLine kFetchTotals[] = {
    {"IFU.FETCH_START",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_FETCH[t][0].count; }); },
     "# number of cycles a ifetch was started"},
    {"IFU.INSTS_TO_IBUF",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_FETCH[t][1].count; }); },
     "# number of instructions written into the IBUF (not all are used)"},
};

// The slot numbers of POWER_ICACHE_STATS do not follow the print order: reads come first from slot
// 0, then slots 4 to 14, and the hit and miss lines near the end use 1 and 2. Slots 5 to 8 split
// the sector reads by starting double word. EADIR_MISS_T reads slot 13 here and is a separate
// counter from EADIR.MISS_T, which comes from POWER_EAD, so the two labels must stay distinct.
constexpr PowerLine kIcacheThreadLines[] = {
    {"IFU.ICACHE.RD_T%d", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][0].count; },
     "# The I-cache is referenced (read) by thread %d"},
    {"IFU.ICACHE.RD_T%d_SL ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][4].count; },
     "# consecutive same line read by thread %d"},
    {"IFU.ICACHE.RD_T%d_DW0", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][5].count; },
     "# sector read starting in 1st double word by thread %d"},
    {"IFU.ICACHE.RD_T%d_DW1", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][6].count; },
     "# sector read starting in 2nd double word by thread %d"},
    {"IFU.ICACHE.RD_T%d_DW2", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][7].count; },
     "# sector read starting in 3rd double word by thread %d"},
    {"IFU.ICACHE.RD_T%d_DW3", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][8].count; },
     "# sector read starting in 4th double word by thread %d"},
    {"IFU.ICACHE.RELOAD_COMING_T%d", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][9].count; },
     "# number of cycles a reload coming sent by thread %d"},
    {"IFU.ICACHE.RELOAD_VALID_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][10].count; },
     "# number of cycles data valid is coming to by thread %d"},
    {"IFU.IMISS_AND_DRAINED_T%d  ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][11].count; },
     "# (Icache or ERAT miss pending) and Thread %d has drained"},
    {"IFU.DMISS_AND_FULL_T%d  ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][12].count; },
     "# number of cycles that DCache miss pending and Ibuffer full/issue blocked for thread %d"},
    {"IFU.EADIR_MISS_T%d  ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][13].count; },
     "# number of cycles there is a miss in the EADir by thread %d"},
    {"IFU.ICACHE.PREFETCH_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][14].count; },
     "# number of cycles there is an icache prefetch by thread %d"},
    {"IFU.ICACHE.FAST.PATH_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_FAST_PATH[t].count; },
     "# A critical I-cache sector was fast pathed to the thread %d IFU"},
    {"IFU.FETCH.REQ.KILLED_T%d ", [](const S& s, int t, int) { return s.POWER_L15_IFU_STATS[t][0].count; },
     "# An IFU fetch request for thread %d was killed"},
    {"IFU.ERAT.RELOAD_T%d ", [](const S& s, int t, int) { return s.POWER_IERAT_UPDATE[t].count; },
     "# An iERAT reload takes place for thread %d"},
    {"IFU.ICACHE.HIT_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][1].count; },
     "# A cache-line read by thread %d hits in the I-cache"},
    {"IFU.ICACHE.MISS_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_STATS[t][2].count; },
     "# A cache-line read by thread %d misses in the I-cache"},
    {"IFU.ICACHE.WR_T%d ", [](const S& s, int t, int) { return s.POWER_ICACHE_WRITE[t].count; },
     "# A data sector is written to the I-cache by thread %d"},
};

// The first four totals add up per-thread counters that the thread lines also print. The two ICBI
// lines instead add two rows of one table, slot 12 for requests received and slot 11 for lines
// invalidated. ICACHE.SHARE.LINE and the two ICACHE_RD_OR lines read a single member directly,
// without a count field.
constexpr PowerLine kIcacheTotals[] = {
    {"IFU.ICACHE.RD",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_ICACHE_STATS[t][0].count; }); },
     "# The I-cache is referenced (read)"},
    {"IFU.ICACHE.HIT ",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_ICACHE_STATS[t][1].count; }); },
     "# A cache-line read hits in the I-cache"},
    {"IFU.ICACHE.MISS ",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_ICACHE_STATS[t][2].count; }); },
     "# A cache-line read misses in the I-cache"},
    {"IFU.ICACHE.WR ",
     [](const S& s, int, int) { return over_threads([&](int t) { return s.POWER_ICACHE_WRITE[t].count; }); },
     "# A data sector is written to the I-cache"},
    {"IFU.ICACHE.SHARE.LINE", [](const S& s, int, int) { return s.POWER_ICACHE_SHARE; },
     "# A cache-line was hit and was valid for the other thread as well"},
    {"IFU.ICBI.RECV", [](const S& s, int, int) { return s.RUVAN_GPS_REJ[0][12].count + s.RUVAN_GPS_REJ[1][12].count; },
     "# A cache line invalidate request is received from L1.5"},
    {"IFU.ICBI.INV", [](const S& s, int, int) { return s.RUVAN_GPS_REJ[0][11].count + s.RUVAN_GPS_REJ[1][11].count; },
     "# A cache line is invalidated"},
    {"IFU.ICACHE_RD_OR_BRANCH", [](const S& s, int, int) { return s.POWER_ICREAD_BRU3; },
     "# number of cycles a cache read or a BRU[3] occurred"},
    {"IFU.ICACHE_RD_OR_ANY_FLUSH", [](const S& s, int, int) { return s.POWER_ICREAD_ISUF; },
     "# number of cycles cache read or any isu flush occurred"},
};

// The fetch-address hold lines: label and hold slot, no explanation.
struct IfarHold {
  const char* label;
  int slot;
};

// The order here is the print order within a thread. The slots run from 0 to 8 and then jump to
// 14, so a new entry needs its real slot rather than its position in the table.
constexpr IfarHold kIfarHolds[] = {
    {"IFU.ICG.ERAT.MISS_PENDING_T%d", 0}, {"IFU.ICG.ICACHE.MISS_PENDING_T%d", 1},
    {"IFU.ICG.ICACHE.WRITE_T%d", 2},      {"IFU.ICG.BHT.UPDATE_T%d", 3},
    {"IFU.ICG.THRD_ACCESS_DEFERRED_T%d", 4}, {"IFU.ICG.CLB.FULL_T%d", 5},
    {"IFU.ICG.BIQ.FULL_T%d", 6},          {"IFU.ICG.ICLI.RECV_T%d", 7},
    {"IFU.ICG.PREF.FILT_T%d", 8},         {"IFU.ICG.COSK_CLB_GATE_T%d", 14},
};

constexpr PowerLine kBhtLines[] = {
    {"IFU.BHT.RD", [](const S& s, int, int) { return s.BHT_ACC[0].count; }, "# The BHT is read"},
    {"IFU.BHT.WR", [](const S& s, int, int) { return s.BHT_ACC[1].count; }, "# The BHT is written"},
};
// An inclusive bound: the sector lines cover 0 to 8 branches, so POWER_BRS_PER_FETCH needs at
// least nine entries.
constexpr int kMostBranchesInSector = 8;
constexpr PowerLine kBranchesInSector = {"IFU.BR_IN_SECTOR_%d",
                                         [](const S& s, int b, int) { return s.POWER_BRS_PER_FETCH[b].count; },
                                         "# There are %d branches in sector read from I-cache"};
constexpr PowerLine kCountCacheLines[] = {
    {"IFU.CNTCACHE.RD", [](const S& s, int, int) { return s.POWER_CNT_CAH_READ; }, "# The count cache is read"},
    {"IFU.CNTCACHE.WR", [](const S& s, int, int) { return s.POWER_CNT_CAH_WRITE; }, "# The count cache is written"},
};
constexpr PowerLine kBranchThreadLines[] = {
    {"IFU.T%d_BCCTR_TAKEN_COMP", [](const S& s, int t, int) { return s.POWER_BR_COMPL[t][0].count; },
     "# number of cycles there is a BCCTR Taken branch completed for thread %d"},
    {"IFU.T%d_BCLR_TAKEN_COMP", [](const S& s, int t, int) { return s.POWER_BR_COMPL[t][1].count; },
     "# number of cycles there is a BCLR Taken branch completed for thread %d"},
};

// The cache-line buffer lines of a thread; the label takes the thread first,
// the explanation the number of quads first.
constexpr int kClbQuads = 16;
// The counter and the label take thread then quad, while the explanation names the quad first, so
// this entry and the next two go through clb_line, which swaps the arguments for the explanation.
constexpr PowerLine kClbWritten = {"IFU.CLB_T%d.WR_%d",
                                   [](const S& s, int t, int q) { return s.POWER_CLB_ALLOC[t][q].count; },
                                   "# %d quad  is  written to thread %d CLB"};
// Here q is an occupancy and may be 0; in the written and released lines it is the number of quads
// handled and starts at 1.
constexpr PowerLine kClbMoved = {"IFU.CLB_T%d.MOVE_%d",
                                 [](const S& s, int t, int q) { return s.POWER_CLB_TRICKLE[t][q].count; },
                                 "# %d quads in use when a quad was released for thread %d"};
constexpr PowerLine kClbReleased = {"IFU.CLB_T%d.CLEAR_%d",
                                    [](const S& s, int t, int q) { return s.POWER_CLB_FREE[t][q].count; },
                                    "# %d quad is released from thread %d CLB"};
// These take only the thread, so they need no argument swap. EMPTY adds two counters of the thread
// that differ in the middle index of DS_CLB.
constexpr PowerLine kClbThreadLines[] = {
    {"IFU.CLB.CLEARD_T%d", [](const S& s, int t, int) { return s.POWER_CLB_CLEAR[t].count; },
     "# How many cycles in which the entire CLB was cleared (branch mispredict) for thread %d"},
    {"IFU.CLB_T%d.EMPTY", [](const S& s, int t, int) { return s.DS_CLB[t][0][0].count + s.DS_CLB[t][1][0].count; },
     "# How many cycles in which the entire CLB empty for thread %d (not when the IFU thinks it is empty but when it "
     "is empty)"},
};

// Formats both texts itself and passes finished strings to named_line. For thread 2 and quad 1,
// kClbWritten gives the label IFU.CLB_T2.WR_1 and an explanation that begins with 1 quad and ends
// with thread 2 CLB. The templates are run-time format strings, so an entry passed here must hold
// exactly two %d in each text.
void clb_line(const PowerLine& line, int t, int q) {
  const S& s = power_stat();
  char label[64];
  char explanation[128];
  std::snprintf(label, sizeof label, line.label, t, q);
  // Quad before thread, the reverse of the label; in the other order the text would swap the two
  // numbers.
  std::snprintf(explanation, sizeof explanation, line.explanation, q, t);
  named_line(label, low32(line.count(s, t, q)), explanation);
}

// Decode stage s (numbered from 1 in the texts) and its eight slots j.
constexpr int kDecodeSlots = 8;
// The stage number n starts at 1 in the texts and n - 1 indexes the counter, so stage 1 reads
// element 0. A call with n = 0 would read before the array.
constexpr PowerLine kDecodeReceives = {"IFU.DECODE_%d",
                                       [](const S& s, int n, int) { return s.POWER_DECODE_STAGE2[n - 1].count; },
                                       "# Main decode pipe stage %d receives data"};
// The label gives stage then slot, but the array is indexed slot first: n = 3 and j = 5 stand for
// IFU.DECODE_35 and read POWER_DECODE_STAGE[5][2]. Unlike the stage, the slot is numbered from 0.
constexpr PowerLine kDecodeSlotReceives = {
    "IFU.DECODE_%d%d", [](const S& s, int n, int j) { return s.POWER_DECODE_STAGE[j][n - 1].count; },
    "# Main decode pipe stage %d slot %d receives data"};
constexpr PowerLine kDecodeStalls = {"IFU.DECODE_STALL_%d",
                                     [](const S& s, int n, int) { return s.POWER_DECODE_STALL2[n - 1].count; },
                                     "# Main decode pipe stage %d stalls with data"};
// Uses the same slot-first indexing as the receive line. The label has a dot before STALL where
// the whole-stage label has an underscore, so a search for one form misses the other.
constexpr PowerLine kDecodeSlotStalls = {
    "IFU.DECODE.STALL_%d%d", [](const S& s, int n, int j) { return s.POWER_DECODE_STALL[j][n - 1].count; },
    "# Main decode pipe stage %d slot %d stalls with data"};
constexpr PowerLine kDecodeFlushes = {"IFU.DECODE_FLUSH_%d",
                                      [](const S& s, int n, int) { return s.POWER_DECODE_FLUSH2[n - 1].count; },
                                      "# Main decode pipe stage %d flushes with data"};
constexpr PowerLine kMicrocodeLines[] = {
    {"IFU.UCODE.ACTIVE", [](const S& s, int, int) { return s.POWER_UCODE; }, "# Microcode is active"},
    {"IFU.UCODE.HOLD", [](const S& s, int, int) { return s.POWER_UCODE_STALL; },
     "# Microcode is active but stalled due to dispatch hold"},
    {"IFU.UCODE.START", [](const S& s, int, int) { return s.POWER_UCODE_START; },
     "# Microcode starts on an instruction"},
};

// Execute stages k = 1 to 4 read index k - 1; ports p = 1 to 3 read index p.
constexpr int kExecuteStages = 4;
// Element 0 of the port dimension is left out of the report, so the loop over p starts at 1.
constexpr int kCrPorts = 3;
// The first index picks the event, 0 active, 1 reject, 2 flush, for the branch and the conditional
// unit alike; the second is the stage less one, so BRU[4] reads element 3.
constexpr PowerLine kExecuteStageLines[] = {
    {"IFU.BRU[%d]", [](const S& s, int k, int) { return s.POWER_BRU[0][k - 1].count; },
     "# Branch execute stage %d is active"},
    {"IFU.REJECT.BRU[%d]", [](const S& s, int k, int) { return s.POWER_BRU[1][k - 1].count; },
     "# Branch execute stage %d reject"},
    {"IFU.FLUSH.BRU[%d]", [](const S& s, int k, int) { return s.POWER_BRU[2][k - 1].count; },
     "# Branch execute stage %d flush"},
    {"IFU.CRU[%d]", [](const S& s, int k, int) { return s.POWER_CRU[0][k - 1].count; },
     "# Conditional execute stage %d is active"},
    {"IFU.REJECT.CRU[%d]", [](const S& s, int k, int) { return s.POWER_CRU[1][k - 1].count; },
     "# Conditional execute stage %d reject"},
    {"IFU.FLUSH.CRU[%d]", [](const S& s, int k, int) { return s.POWER_CRU[2][k - 1].count; },
     "# Conditional execute stage %d flush"},
};
// The first index is the trace group, the second is 0 for the CR file, and the last is the port
// number that appears in the label.
constexpr PowerLine kCrPortLines[] = {
    {"IFU.CR.RD_%d_TRGRP0", [](const S& s, int p, int) { return s.POWER_REG_READ[0][0][p].count; },
     "# The CR regfile is read (%d port active) for trace group 0"},
    {"IFU.CR.RD_%d_TRGRP1", [](const S& s, int p, int) { return s.POWER_REG_READ[1][0][p].count; },
     "# The CR regfile is read (%d port active) for trace group 1"},
    {"IFU.CR.WR_%d_TRGRP0", [](const S& s, int p, int) { return s.POWER_REG_WRITE[0][0][p].count; },
     "# The CR regfile is written (%d port active) for trace group 0"},
    {"IFU.CR.WR_%d_TRGRP1", [](const S& s, int p, int) { return s.POWER_REG_WRITE[1][0][p].count; },
     "# The CR regfile is written (%d port active) for trace group 1"},
};
// The SPR counts come from the same read and write tables as the CR ports, at second index 4 and
// last index 1. Both groups share their explanations, so only TRGRP0 or TRGRP1 in the label tells
// them apart.
constexpr PowerLine kSprLines[] = {
    {"IFU.SPR.RD_TRGRP0", [](const S& s, int, int) { return s.POWER_REG_READ[0][4][1].count; },
     "# The SPR register is read"},
    {"IFU.SPR.WR_TRGRP0", [](const S& s, int, int) { return s.POWER_REG_WRITE[0][4][1].count; },
     "# The SPR register is written"},
    {"IFU.SPR.RD_TRGRP1", [](const S& s, int, int) { return s.POWER_REG_READ[1][4][1].count; },
     "# The SPR register is read"},
    {"IFU.SPR.WR_TRGRP1", [](const S& s, int, int) { return s.POWER_REG_WRITE[1][4][1].count; },
     "# The SPR register is written"},
    {"IFU.MTSPR_IFU_PC", [](const S& s, int, int) { return s.POWER_ISSUE_OPS[0][18].count; },
     "# number of cycles there is a move to IFU or PC SPR ( cr/cnt/link/ssr0/hssr0/siar/nia(scv) )"},
};

}  // namespace

// Goes from the model and thread mode to unit-wide lines, table rows, threads and totals. The mode
// lines compare number_of_traces with 2, 4 and 8, so at most one is 1 and a single-trace run gives
// three zeros.
void print_ifu_stats() {
  const kernel::RunParameters& p = kernel::run_parameters;
  named_text("MODEL_MODE", p.model_mode, "# processor being modeled");
  named_line("SMT_MODE", p.number_of_traces == 2, "# 0 = off, 1 = on");
  named_line("SMT4_MODE", p.number_of_traces == 4, "# 0 = off, 1 = on");
  named_line("SMT8_MODE", p.number_of_traces == 8, "# 0 = off, 1 = on");
  print_power_lines(kIfuLines);
  // Two loops rather than one keep the four write lines together, followed by the four
  // write-or-invalidate lines; merging them would interleave the two kinds.
  for (int r = 0; r < kShlRows; ++r) print_power_line(kShlWrite, r);
  for (int r = 0; r < kShlRows; ++r) print_power_line(kShlWriteOrInvalidate, r);
  print_per_thread(kIfuThreadLines);
  print_power_lines(kFetchTotals);
}

void print_icache_stats() {
  print_per_thread(kIcacheThreadLines);
  print_power_lines(kIcacheTotals);
}

// Prints all holds of one slot before the next, for all eight slots whatever the run's thread
// count: ten holds give 80 lines. It formats its own rows because there is no explanation column
// to fill.
void print_ifar_holds() {
  const S& s = power_stat();
  // The explicit cast to const char* matters because printf's variable arguments trigger no such
  // conversion by themselves. The temporary it is applied to lives until the printf statement
  // ends, so the text can be read during the call.
  for (int t = 0; t < kPowerThreads; ++t)
    for (const IfarHold& h : kIfarHolds)
      std::printf("| %-45s  %12d  \n", static_cast<const char*>(WithThread(h.label, t)),
                  low32(s.IFU_HOLD[t][h.slot].cnt));
}

void print_branch_stats() {
  print_power_lines(kBhtLines);
  // b is the counter index as well as the number in the text, from 0 for a sector without branches
  // up to 8.
  for (int b = 0; b <= kMostBranchesInSector; ++b) print_power_line(kBranchesInSector, b, b);
  print_power_lines(kCountCacheLines);
  print_per_thread(kBranchThreadLines);
}

// Finishes one thread before starting the next. Each thread gives 2 written, 16 moved, 1 released
// and 2 whole-buffer lines, 21 in all, or 168 for the eight slots.
void print_clb_stats() {
  for (int t = 0; t < kPowerThreads; ++t) {
    clb_line(kClbWritten, t, 1);
    clb_line(kClbWritten, t, 2);
    for (int q = 0; q < kClbQuads; ++q) clb_line(kClbMoved, t, q);
    clb_line(kClbReleased, t, 1);
    print_power_lines(kClbThreadLines, t);
  }
}

// The stage count comes from the run parameters and must not exceed the stage dimension of the
// decode counters. A count of 0 skips the loop and leaves just the microcode lines. Each stage
// prints 19 lines: received, its 8 slots, stalled, its 8 slots, flushed.
void print_decode_stats() {
  for (int n = 1; n <= kernel::run_parameters.number_of_decode_stages; ++n) {
    print_power_line(kDecodeReceives, n);
    for (int j = 0; j < kDecodeSlots; ++j) print_power_line(kDecodeSlotReceives, n, j);
    print_power_line(kDecodeStalls, n);
    for (int j = 0; j < kDecodeSlots; ++j) print_power_line(kDecodeSlotStalls, n, j);
    print_power_line(kDecodeFlushes, n);
  }
  print_power_lines(kMicrocodeLines);
}

// The table entry is the outer loop, so a kind's four stages print together, BRU[1] to BRU[4]
// before REJECT.BRU[1]; the decode part goes the other way, stage by stage. k starts at 1 because
// the lambdas subtract one from it, while p is used as it is.
void print_ifu_exe_units() {
  for (const PowerLine& line : kExecuteStageLines)
    for (int k = 1; k <= kExecuteStages; ++k) print_power_line(line, k);
  for (const PowerLine& line : kCrPortLines)
    for (int p = 1; p <= kCrPorts; ++p) print_power_line(line, p);
  print_power_lines(kSprLines);
}

}  // namespace stats
