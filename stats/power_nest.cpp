// The nest counts a power model of the storage hierarchy reads: L2 and L3
// directory and array accesses, L2 dispatches, memory controller and fabric.
#include <cstdio>

#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;

// Memory reads (entry 0) and writes (entry 3).
std::int64_t memory_commands(const S& s) { return sum(s.RUVAN_GPS_MISC[3].count, s.RUVAN_GPS_MISC[0].count); }

// Fabric data beats: per read-side request (entries 2 and 0) and per three
// write-side requests (entries 4 and 3, divided in integers).
std::int64_t fabric_beats(const S& s, std::uint64_t per_read, std::uint64_t per_three_writes) {
  // Every counter becomes a 64-bit unsigned value before any arithmetic, so the additions, the
  // division by 3 and the products in the return statement are all unsigned. An oversized result
  // then wraps modulo 2 to the 64th, where signed overflow would be undefined. The lambda takes an
  // entry number of RUVAN_GPS_MISC and captures s by reference, so it reads the counters in place
  // and must not outlive this call.
  const auto misc = [&](int k) { return static_cast<std::uint64_t>(s.RUVAN_GPS_MISC[k].count); };
  // The two write-side entries are added before the division, and the division comes before the
  // multiplication; either change of order alters the rounding. With entries 2 and 0 at 10 and 5,
  // and entries 4 and 3 both at 5, the write part is 10 / 3 = 3 groups. Factors 4 and 8 then give
  // 4 * 15 + 8 * 3 = 84, and factors 2 and 12 give 2 * 15 + 12 * 3 = 66. Dividing each entry alone
  // would leave 2 groups, and multiplying first would turn 24 into 26. One or two write-side
  // requests in total add nothing.
  return static_cast<std::int64_t>(per_read * (misc(2) + misc(0)) + per_three_writes * ((misc(4) + misc(3)) / 3));
}

// The counter arrays are named one level below the labels: L2 lines read the L1_5 arrays and L3
// lines read the L2 arrays, so pick an array by the row that uses it. In the directory and L3
// cache arrays, first index 0 holds reads and 1 writes, and row_sum folds the remaining dimension.
// L1_5_write_type is indexed by size, then by use: 0 to 3 stand for 32, 16, 8 and 1 bytes, and 4
// for the js variant of 8 bytes; the second index runs sr8, sr2, sw, rw8. Thus L2.DATA_WRITE_16_sw
// is [1][2].
constexpr PowerRow kNest[] = {
    {"L2.DIR_READ", [](const S& s, int) { return row_sum(s.L1_5_dir_acc[0]); },
     "# number of L2 directory reads   "},
    {"L2.DIR_WRITE", [](const S& s, int) { return row_sum(s.L1_5_dir_acc[1]); },
     "# number of L2 directory writes  "},
    {"L2.LRU_READ", [](const S& s, int) { return s.POWER_GPS[26].count; },
     "# number of dispatches for rc machines "},
    {"L2.LRU_WRITE", [](const S& s, int) { return s.POWER_GPS[27].count; },
     "# number of successful dispatches for rc machines "},
    {"L2.L1_PF_1ST_HIT", [](const S& s, int) { return s.POWER_GPS[22].count; },
     "# number of 1st time L1 prefetches that hit L2 "},
    {"L2.L1_PF_1ST_MISS", [](const S& s, int) { return s.POWER_GPS[23].count; },
     "# number of 1st time L1 prefetches that missed L2 "},
    {"L2.STORE_QUE_WRITE_EVEN", [](const S& s, int) { return s.POWER_GPS[24].count; },
     "# number of stores writing byte range [0,7] "},
    {"L2.STORE_QUE_WRITE_ODD", [](const S& s, int) { return s.POWER_GPS[25].count; },
     "# number of stores writing byte range [8,15] "},
    {"L2.DATA_8WAY_READ", [](const S& s, int) { return s.L1_5_read_type[0].count; },
     "# number of p-clock cycles of L2 cache 8-way reads "},
    {"L2.DATA_2WAY_READ", [](const S& s, int) { return s.L1_5_read_type[1].count; },
     "# number of p-clock cycles of L2 cache 2-way reads "},
    {"L2.DATA_8WAY_READ_ST", [](const S& s, int) { return s.L1_5_read_type[2].count; },
     "# number of p-clock cycles of L2 cache 8-way reads by stores "},
    {"L2.DATA_2WAY_READ_ST", [](const S& s, int) { return s.L1_5_read_type[3].count; },
     "# number of p-clock cycles of L2 cache 2-way reads by stores "},
    {"L2.DATA_16BYTE_FULL_READ_store", [](const S& s, int) { return s.read16[0][0].count; },
     "# number of 16 byte L2 cache reads from sector pairs by stores during full (8way) reads "},
    {"L2.DATA_16BYTE_FULL_READ_load", [](const S& s, int) { return s.read16[0][1].count; },
     "# number of 16 byte L2 cache reads from sector pairs by loads during full (8way) reads"},
    {"L2.DATA_8BYTE_FULL_READ_store", [](const S& s, int) { return s.read8[0][0].count; },
     "# number of  8 byte L2 cache reads from one sector by stores during full (8way) reads "},
    {"L2.DATA_16BYTE_TARGETTED_READ_store", [](const S& s, int) { return s.read16[1][0].count; },
     "# number of 16 byte L2 cache reads from sector pairs by stores during targetted (2way) reads "},
    {"L2.DATA_16BYTE_TARGETTED_READ_load", [](const S& s, int) { return s.read16[1][1].count; },
     "# number of 16 byte L2 cache reads from sector pairs by loads during targetted (2way) reads"},
    {"L2.DATA_16BYTE_TARGETTED_READ_cstot", [](const S& s, int) { return s.read16[1][2].count; },
     "# number of 16 byte L2 cache reads from sector pairs by castouts during targetted (2way) reads"},
    {"L2.DATA_8BYTE_TARGETTED_READ_store", [](const S& s, int) { return s.read8[1][0].count; },
     "# number of  8 byte L2 cache reads from one sector by stores during targetted (2way) reads "},
    {"L2.DATA_16BYTE_WRITE_store", [](const S& s, int) { return s.writ16[0].count; },
     "# number of 16 byte L2 cache writes by stores "},
    {"L2.DATA_16BYTE_WRITE_rload", [](const S& s, int) { return s.writ16[1].count; },
     "# number of 16 byte L2 cache writes by line reloads "},
    {"L2.DATA_8BYTE_WRITE_store", [](const S& s, int) { return s.writ8[0].count; },
     "# number of 8 byte L2 cache writes by stores "},
    {"L2.DATA_WRITE", [](const S& s, int) { return s.L1_5_writ[0][1].count; },
     "# number of p-clock cycles of L2 cache writes "},
    {"L2.DATA_WRITE_32_sr8", [](const S& s, int) { return s.L1_5_write_type[0][0].count; },
     "# number of sectors read by stores for partially filled sector writes, during full (8way) reads "},
    {"L2.DATA_WRITE_32_sr2", [](const S& s, int) { return s.L1_5_write_type[0][1].count; },
     "# number of sectors read by stores for partially filled sector writes, during targetted (2way) reads  "},
    {"L2.DATA_WRITE_32_sw", [](const S& s, int) { return s.L1_5_write_type[0][2].count; },
     "# number of sectors to be written by stores "},
    {"L2.DATA_WRITE_32_rw8", [](const S& s, int) { return s.L1_5_write_type[0][3].count; },
     "# number of sectors to be written by line reloads "},
    {"L2.DATA_WRITE_16_sr8", [](const S& s, int) { return s.L1_5_write_type[1][0].count; },
     "# number of 16 byte reads by stores for partially filled 16 byte writes, during full (8way) reads "},
    {"L2.DATA_WRITE_16_sr2", [](const S& s, int) { return s.L1_5_write_type[1][1].count; },
     "# number of 16 byte reads by stores for partially filled 16 byte writes, during targetted (2way) reads "},
    {"L2.DATA_WRITE_16_sw", [](const S& s, int) { return s.L1_5_write_type[1][2].count; },
     "# number of 16 byte writes by stores "},
    {"L2.DATA_WRITE_16_rw8", [](const S& s, int) { return s.L1_5_write_type[1][3].count; },
     "# number of 16 byte writes by line reloads "},
    {"L2.DATA_WRITE_8_sr8", [](const S& s, int) { return s.L1_5_write_type[2][0].count; },
     "# number of 8 byte reads by stores for partially filled 8 byte writes, during full (8way) reads "},
    {"L2.DATA_WRITE_8_sr2", [](const S& s, int) { return s.L1_5_write_type[2][1].count; },
     "# number of 8 byte reads by stores for partially filled 8 byte writes, during targetted (2way) reads "},
    {"L2.DATA_WRITE_8_sw", [](const S& s, int) { return s.L1_5_write_type[2][2].count; },
     "# number of 8 byte writes by stores "},
    {"L2.DATA_WRITE_8_rw8", [](const S& s, int) { return s.L1_5_write_type[2][3].count; },
     "# number of 8 byte writes by line reloads "},
    {"L2.DATA_WRITE_8_sr8_js", [](const S& s, int) { return s.L1_5_write_type[4][0].count; },
     "# number of 8 byte reads by stores for partially filled 8 byte writes if single sector store, else "
     "+4 for multi-sector store, during full (8way) reads"},
    {"L2.DATA_WRITE_8_sr2_js", [](const S& s, int) { return s.L1_5_write_type[4][1].count; },
     "# number of 8 byte reads by stores for partially filled 8 byte writes if single sector store, else "
     "+4 for multi-sector store, during full (8way) reads"},
    {"L2.DATA_WRITE_8_sw_js", [](const S& s, int) { return s.L1_5_write_type[4][2].count; },
     "# number of 8 byte store writes ( +1 per non-zero 8 byte chunk if single sector store, else +4 per "
     "sector for multi-sector store "},
    {"L2.DATA_WRITE_1_sr8", [](const S& s, int) { return s.L1_5_write_type[3][0].count; },
     "# N/A"},
    {"L2.DATA_WRITE_1_sr2", [](const S& s, int) { return s.L1_5_write_type[3][1].count; },
     "# N/A"},
    {"L2.DATA_WRITE_1_sw", [](const S& s, int) { return s.L1_5_write_type[3][2].count; },
     "# number of 1 byte writes by stores "},
    {"L2.DATA_WRITE_1_rw8", [](const S& s, int) { return s.L1_5_write_type[3][3].count; },
     "# number of 1 byte writes by line reloads "},
    {"L3.DIR_READ", [](const S& s, int) { return row_sum(s.L2_dir_acc[0]); },
     "# number of L3 directory reads  "},
    {"L3.DIR_WRITE", [](const S& s, int) { return row_sum(s.L2_dir_acc[1]); },
     "# number of L3 directory writes "},
    {"L3.DATA_READ", [](const S& s, int) { return row_sum(s.L2_cac_acc[0]); },
     "# number of L3 cache reads "},
    {"L3.DATA_WRITE", [](const S& s, int) { return row_sum(s.L2_cac_acc[1]); },
     "# number of L3 cache writes"},
    {"L3.L3_PF_HIT", [](const S& s, int) { return s.POWER_GPS[28].count; },
     "# number of L3 prefetch hits"},
    {"L3.L3_PF_MISS", [](const S& s, int) { return s.POWER_GPS[29].count; },
     "# number of L3 prefetch misses"},
    {"L3.L3_CO", [](const S& s, int) { return s.POWER_GPS[30].count; },
     "# number of L3 castouts "},
    {"L2.CLKG", [](const S& s, int) { return s.POWER_GPS[0].count; },
     "# N/A"},
    {"L2.LD_HIT", [](const S& s, int) { return s.POWER_GPS[1].count; },
     "# number of load type (returns data to core) dispatches that hit in L2 "},
    {"L2.LD_L2", [](const S& s, int) { return s.POWER_GPS[2].count; },
     "# number of load type (returns data to core) dispatches that missed L2 but hit L3 "},
    {"L2.LD_L21_ADJ", [](const S& s, int) { return s.POWER_GPS[3].count; },
     "# number of load type (returns data to core) dispatches that missed L2, L3, but hit L3.1 "},
    {"L2.LD_L21_FAR", [](const S& s, int) { return s.POWER_GPS[4].count; },
     "# N/A"},
    {"L2.LD_MEM", [](const S& s, int) { return s.POWER_GPS[5].count; },
     "# number of load type (returns data to core) dispatches that missed L2, L3, L3.1, but hit mem "},
    {"L2.STR_HIT", [](const S& s, int) { return s.POWER_GPS[6].count; },
     "# number of store dispatches that hit in L2 "},
    {"L2.STR_L2", [](const S& s, int) { return s.POWER_GPS[7].count; },
     "# number of store dispatches that missed L2 but hit L3 "},
    {"L2.STR_L21_ADJ", [](const S& s, int) { return s.POWER_GPS[8].count; },
     "# number of store dispatches that missed L2, L3, but hit L3.1 "},
    {"L2.STR_L21_FAR", [](const S& s, int) { return s.POWER_GPS[9].count; },
     "# N/A"},
    {"L2.STR_MEM", [](const S& s, int) { return s.POWER_GPS[10].count; },
     "# number of store dispatches that missed L2, L3, L3.1, but hit mem "},
    {"L2.STR_GATHER_SAME", [](const S& s, int) { return s.POWER_GPS[11].count; },
     "# number of stores that merged into a valid stq "},
    {"L2.STR_GATHER_OTHER", [](const S& s, int) { return s.POWER_GPS[12].count; },
     "# number of stores that allocated a stq given a valid stq entry to that same line"},
    {"L2.CO_DATA", [](const S& s, int) { return s.POWER_GPS[13].count; },
     "# number of L2 castouts to L3 "},
    {"L2.CO_STATE", [](const S& s, int) { return s.POWER_GPS[14].count; },
     "# number of suppressed L2 castouts to L3 (because hit in L3) "},
    {"L2.RELOAD_RETRY", [](const S& s, int) { return s.POWER_GPS[15].count; },
     "# number of retry sectors returned on reload bus to core, that hit in L2 "},
    {"PB.NP_CMD", [](const S& s, int) { return memory_commands(s); },
     "# sum of MC.READ + MC.WRITE "},
    {"HT.SNOOP", [](const S& s, int) { return memory_commands(s); },
     "# sum of MC.READ + MC.WRITE "},
    {"MC.READ", [](const S& s, int) { return s.RUVAN_GPS_MISC[0].count; },
     "# number of read requests to mem "},
    {"MC.WRITE", [](const S& s, int) { return s.RUVAN_GPS_MISC[3].count; },
     "# number of L3.1 cache reads "},
    {"PB.DATA_32B_ONE_ON_CHIP_HOP", [](const S& s, int) { return fabric_beats(s, 4, 8); },
     "# confirm ?? "},
    {"PB.DATA_32B_HOP", [](const S& s, int) { return fabric_beats(s, 2, 12); },
     "# confirm ?? "},
};

}  // namespace

// This function does not fetch the counters itself; each lambda of the table receives them as its
// first argument, so a new line in the section needs only a new row in kNest. Several rows share
// counters and must stay consistent with each other: with RUVAN_GPS_MISC[0] at 5 and [3] at 4,
// MC.READ shows 5, MC.WRITE shows 4, and PB.NP_CMD and HT.SNOOP both show 9 through
// memory_commands. The same two entries also feed both PB.DATA lines, so a change to what they
// count moves six lines at once.
void print_power_nest(const PowerFrame& frame) {
  // The banner is printed before the table so that it heads the rows. puts adds the line end
  // itself, which is why the text has none, and it does not interpret the text as a format.
  std::puts("|-------------------------------- Nest STATS ----------------------------------------------|");
  // The frame is handed on unchanged, but its values do not alter which counter a nest row reads:
  // every lambda in kNest leaves its int parameter unnamed, and no row names a PowerMode, unlike
  // the LU rows of the translation table. The position of a row is also unrelated to its counter
  // index. POWER_GPS entries 22 to 30 appear among the earlier L2 and L3 rows, entries 0 to 15
  // follow after L3.L3_CO, and entries 16 to 21 have no row, so rows can be moved freely as long
  // as each lambda keeps its index.
  print_rows(kNest, frame);
}

}  // namespace stats
