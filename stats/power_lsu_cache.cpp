// The load-store unit's data cache, store and prefetch lines.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/power_lsu.hpp"
#include "stats/power_rows.hpp"

namespace stats {
namespace {

using S = model::stat_;

// The two sides of a kind of load-store unit and the POWER_DCACHE instances
// that hold them.
struct UnitSides {
  // Starts each label, and also appears in the bank reject explanation; the hit and miss
  // explanations do not name the unit.
  const char* name;
  // Instances to read, not the side numbers that are printed: {"LU", 1, 3} is shown as sides 0 and
  // 1 but reads POWER_DCACHE[1] and POWER_DCACHE[3].
  int side0, side1;
};

// k selects the event: 0 for loads past translation, 1 for hits and 2 for bank rejects. Neither
// index is checked.
std::int64_t dcache(const S& s, int instance, int k) { return s.POWER_DCACHE[instance][k].count; }

// Hits, misses (loads past translation less hits) and bank rejects of side 0
// and side 1.
void print_hits_and_misses(const S& s, const UnitSides& unit) {
  // x is the side shown in the text and sides[x] the instance read. Keeping the two apart lets the
  // same loops serve both kinds of unit.
  const int sides[] = {unit.side0, unit.side1};
  // One loop for each event, instead of one for each side, keeps the sides of an event together:
  // DCHit.0, DCHit.1, DCMiss.0, DCMiss.1, DCBank.0, DCBank.1.
  for (int x = 0; x < 2; ++x)
    power_line(Formatted("%s.DCHit.%d", unit.name, x), dcache(s, sides[x], 1),
               Formatted("# load that is not rejected , and hits D$ on side %d, both pipes Combined , excluding "
                         "recyc",
                         x));
  // Misses are derived and not read from a counter, so the order of the two arguments matters:
  // with 1000 loads past translation and 940 hits the line shows 60.
  for (int x = 0; x < 2; ++x)
    power_line(Formatted("%s.DCMiss.%d", unit.name, x), difference(dcache(s, sides[x], 0), dcache(s, sides[x], 1)),
               Formatted("# data cache miss (all loads that pass tranalstion but miss the cache (merge is called hit) "
                         "side %d",
                         x));
  for (int x = 0; x < 2; ++x)
    power_line(Formatted("%s.DCBank.%d", unit.name, x), dcache(s, sides[x], 2),
               Formatted("# reject caused by bank/interleave collision for %s side %d", unit.name, x));
}

// The side parameter is unnamed throughout this table, so its rows read fixed elements whichever
// side index they are given. Some counters are plain numbers and others have a count member; a new
// row has to match the form of its counter.
constexpr PowerRow kCacheAccesses[] = {
    {"LSU.DCRd2", [](const S& s, int) { return s.POWER_DCACHE_DCRd2; },
     "# data cache read over 8b bound for all LSUs and LUs"},
    {"LSU.DCW32B",
     [](const S& s, int) {
       // The line is the total over the four elements of POWER_DCACHE_WRITE; the single elements
       // are not printed here.
       const auto& w = s.POWER_DCACHE_WRITE;
       return sum(w[0].count, w[1].count, w[2].count, w[3].count);
     },
     "# L1 Sector Writes"},
    {"LSU.NestXi", [](const S& s, int) { return sum(s.RUVAN_GPS_REJ[0][10].count, s.RUVAN_GPS_REJ[1][10].count); },
     "# Nest invalidate L1 Cache Page"},
    {"LSU.L15DmdIntf",
     [](const S& s, int) {
       // Adds column 1 of the four rows of POWER_GPS_REQ. The second index stays fixed, so
       // requests counted in other columns are left out of this line.
       const auto& r = s.POWER_GPS_REQ;
       return sum(r[0][1].count, r[1][1].count, r[2][1].count, r[3][1].count);
     },
     "# L1 demand fetch to L15 Intf excluding Prefetches to the L2"},
    {"LSU.ReloadComg", [](const S& s, int) { return s.POWER_DATA_COMING; }, "# Data reload coming (from anywhere)"},
    {"LSU.ISU.LMQ_ALLOC_0", [](const S& s, int) { return s.POWER_LMQ_ALLOC[0].count; },
     "# number of cycles there is 0 LMQ entry being allocated"},
    {"LSU.ISU.LMQ_ALLOC_1", [](const S& s, int) { return s.POWER_LMQ_ALLOC[1].count; },
     "# number of cycles there is 1 LMQ entry being allocated"},
    {"LSU.ISU.LMQ_ALLOC_2", [](const S& s, int) { return s.POWER_LMQ_ALLOC[2].count; },
     "# number of cycles there is 2 LMQ entry being allocated"},
    {"LSU.0.DC_Acc_Rd_4BY_BDY", [](const S& s, int) { return s.POWER_DC_4B_ACCESS[0].count; },
     "# A count of number of words accessed in the D$ for reads, regardless of resulting reject, flush or D$ hit or "
     "miss from LSU0"},
    {"LSU.1.DC_Acc_Rd_4BY_BDY", [](const S& s, int) { return s.POWER_DC_4B_ACCESS[1].count; },
     "# A count of number of words accessed in the D$ for reads, regardless of resulting reject, flush or D$ hit or "
     "miss from LSU1"},
    {"LSU.0.DC_Acc_Str_4BY_BDY", [](const S& s, int) { return s.POWER_ST_4B_ACCESS[0].count; },
     "# A count of number of words accessed in the D$ for stores, regardless of resulting reject, flush or D$ hit or "
     "miss from LSU0"},
    {"LSU.1.DC_Acc_Str_4BY_BDY", [](const S& s, int) { return s.POWER_ST_4B_ACCESS[1].count; },
     "# A count of number of words accessed in the D$ for stores, regardless of resulting reject, flush or D$ hit or "
     "miss from LSU1"},
    {"LSU.CWF", [](const S& s, int) { return s.POWER_CWF; },
     "A count of the number sectors that carry a CWF data element to xfer to GPR. (Note that 1 cycle may produce 2 CWF "
     "counts if 2 element of that sector are FWD'd to GPRs on 2 different pipes."},
};

// Kept apart from kStoreData because the lines of the sized stores are printed between the two
// tables.
constexpr PowerRow kStoreRequests[] = {
    {"LSU.STFWD", [](const S& s, int) { return s.POWER_LD_ST_FOWARD; },
     "# Sucessfull St Fwd Data to FXU/VSU , no rejects or flushes"},
    {"LSU.L1_StrReq", [](const S& s, int) { return s.POWER_STORE_SEND[1].count; },
     "# Store to L1 & L15 Cache for data (both get written)"},
};

constexpr int kSizedStores = 9;     // stores of 0 to 8 bytes
// A store of b bytes is counted in slot 10 + b, so 0 bytes is slot 10 and 8 bytes slot 18. The
// 16-byte line in kStoreData fits the same rule with slot 26.
constexpr int kFirstSizedStore = 10;  // their POWER_STORE_SEND slots

// POWER_STORE_WRITE_SDQ holds the totals by source in elements 0 to 2, in the order FXU, FPU, VMX,
// and the part of 4 bytes or less in elements 3 to 5 in the same order. A source's small count is
// therefore three elements after its total; element 6 is the 16-byte VMX count.
constexpr PowerRow kStoreData[] = {
    {"LSU.L1_StrReq16b", [](const S& s, int) { return s.POWER_STORE_SEND[26].count; },
     "# Store 16b to L1 & L15 Cache for data (both get written)"},
    {"LSU.L2_StrReq", [](const S& s, int) { return s.POWER_STORE_SEND[0].count; },
     "# Store to L15 Cache (L15 is written, L1 is not be written)"},
    {"LSU.StrDataRecv.FXU", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[0].count; },
     "# Store data received from FX"},
    {"LSU.StrDataRecv.FXU.4B", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[3].count; },
     "# Store data received from FX that is 4B or less"},
    {"LSU.StrDataRecv.FPU", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[1].count; },
     "# Store data received from FP"},
    {"LSU.StrDataRecv.FPU.4B", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[4].count; },
     "# Store data received from FP that is 4B or less"},
    {"LSU.StrDataRecv.VMX", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[2].count; },
     "# Store data received from VX"},
    {"LSU.StrDataRecv.VMX.4B", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[5].count; },
     "# Store data received from VX that is 4B or less"},
    {"LSU.StrDataRecv.VMX.16B", [](const S& s, int) { return s.POWER_STORE_WRITE_SDQ[6].count; },
     "# Store data received from VX that is 16B wide"},
    {"LSU.STFwd_LHS_EA ", [](const S& s, int) { return s.POWER_LHS_EA_FULL; },
     "# Loads that hit the STQ based on EA 0:63"},
    {"LSU.STFwd_LHS_EA.48_63 ", [](const S& s, int) { return s.POWER_LHS_EA; },
     "# Loads that hit the STQ based on size and EA"},
};

// The rows are in report order, not in slot order: POWER_DPF is read at 3, 0, 2, 4, 5 and then 1.
// The first row is the only one that adds two counters, and it takes them from FDCP.
constexpr PowerRow kPrefetches[] = {
    {"LSU.PrefAlloc_Upd", [](const S& s, int) { return sum(s.FDCP[22].count, s.FDCP[23].count); },
     "# prefetch stream allocate or update:  load or store w/ ERAT hit and missed confirm , except when lmq is "
     "full(lmq allocation is required for count)"},
    {"LSU.PrefCfirm", [](const S& s, int) { return s.POWER_DPF[3].count; },
     "# prefetch confirm: load or store w/ ERAT hit , minus pref blocking collision (currently none)"},
    {"LSU.L1PrefRq", [](const S& s, int) { return s.POWER_DPF[0].count; },
     "# L1 Pref req to sent to the L2 to fetch into L1  (how possible \"rejects\" of prefetch req?)"},
    {"LSU.L3PrefRq", [](const S& s, int) { return s.POWER_DPF[2].count; },
     "# L3 Pref Req to sent to the L2 to fetch into L3  (data forwarding stops at L3, not sent to L2)"},
    {"LSU.L3PrefRq_L2miss", [](const S& s, int) { return s.POWER_DPF[4].count; },
     "# L3 Pref Req to sent to the L2 to fetch into L3  (data forwarding stops at L3, not sent to L2)(only if it "
     "misses the l2)"},
    {"LSU.SW_L2_Pref", [](const S& s, int) { return s.POWER_DPF[5].count; },
     "# SW L2 Pref executed (1 count)   ( not modeled yet (ever))"},
    {"LSU.L15PrefIntf", [](const S& s, int) { return s.POWER_DPF[1].count; },
     "# L1 prefetch to L15 intf     ????  (TBD still)"},
};

}  // namespace

// Writes three headed groups, data cache, stores and prefetches. The tables go through print_rows
// with the frame, while the lines that need a loop are written in between.
void print_lsu_data_cache(const PowerFrame& frame) {
  // Dereferenced without a test, so the statistics object must be set before this is called.
  const S& s = *driver::stat_object;
  std::puts("|  ------------------------------ DATA CACHE ----------------------------------  |");
  // Side 0 is always instance 0, but the instance of side 1 comes from the frame, so it must not
  // be written here as a constant.
  print_hits_and_misses(s, {"LSU", 0, frame.side2});
  // The load units have lines only in the two-sided mode, where they are instances 1 and 3; in the
  // other mode their six lines are absent, not zero.
  if (two_sided_mode()) print_hits_and_misses(s, {"LU", 1, 3});
  print_rows(kCacheAccesses, frame);
  std::puts("|  ------------------------------ STORE STATS ---------------------------------  |");
  print_rows(kStoreRequests, frame);
  // b is both the size in the text and the offset of the slot, so for b = 4 the line
  // LSU.L1_StrReq4b reads slot 14.
  for (int b = 0; b < kSizedStores; ++b)
    power_line(Formatted("LSU.L1_StrReq%db", b), s.POWER_STORE_SEND[kFirstSizedStore + b].count,
               Formatted("# Store %db to L1 & L15 Cache for data (both get written)", b));
  print_rows(kStoreData, frame);
  std::puts("|  ------------------------------ PREFETCH STATS ------------------------------  |");
  print_rows(kPrefetches, frame);
}

}  // namespace stats
