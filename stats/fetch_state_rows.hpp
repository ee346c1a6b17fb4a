// The rows of the fetcher's state, redirect and hold tables, shared by the
// per-thread and the combined passes of the front-end report.
#pragma once

#include <span>

#include "model/meta/vocabulary.hpp"

namespace stats {

// A fetcher state k of IF[t][p][k] and its printed name; the combined pass
// names a few states differently.
struct StateRow {
  int state;
  const char* name;
  const char* combined_name = nullptr;
};

inline constexpr StateRow kFetchStates[] = {
    {0, "cache_wait"},
    {1, "trans_wait"},
    {2, "dec_biq_hold"},
    {52, "smt_reject_cycle"},
    {53, "smt_reject_priority"},
    {3, "flight_hold+icache_write_pri_hold"},
    {4, "fetch"},
    {5, "flush_load_hit_store_same_grp_overlap_or_no_sdq"},
    {6, "flush_mtmsr_rfid_sc", "flush_mtmsr_dd2"},
    {7, "flush_store_hit_load_same_grp"},
    {8, "flush_store_hit_load_diff_grp"},
    {9, "flush_lwarx_hits_later_load_same_line"},
    {10, "flush_lwarx_hits_later_lwarx"},
    {11, "flush_isync_on_context_switch"},
    {12, "flush_misalligned_load"},
    {13, "flush_dcbz_load"},
    {46, "flush_dispatch_held_gct_full (cg:cg/erat reject)"},
    {55, "flush_balance_gct"},
    {47, "flush_dispatch_held_lrq_full"},
    {56, "flush_balance_lrq"},
    {48, "flush_dispatch_held_srq_full"},
    {57, "flush_balance_srq"},
    {58, "flush_dispatch_held_fx_issue_full"},
    {59, "flush_balance_fx_issue"},
    {60, "flush_dispatch_held_L2_miss"},
    {61, "flush_balance_L2_miss"},
    {66, "flush_dispatch_held_pteg_miss"},
    {67, "flush_balance_pteg_miss"},
    {64, "flush_dispatch_held_cmpl_time"},
    {65, "flush_balance_cmpl_time"},
    {62, "flush_dispatch_held_biq_full"},
    {63, "flush_overflow_clb_new_ifu_dec"},
    {49, "flush_dispatch_held_spr_hold"},
    {50, "flush_dispatch_held_isync_hold"},
    {51, "flush_dispatch_held_sync_hold"},
    {76, "zeroed global history vector"},
};

// A short-labelled row: a state of IF, or a hold reason of IFU_HOLD.
struct LabelRow {
  int index;
  const char* label;
};

// The redirect rows, in groups that a newline ends.
inline constexpr LabelRow kSpinAndBruRedirects[] = {
    {30, "spin_flush"},    {22, "redir_BRU NS"},  {23, "redir_BRU ???"}, {24, "redir_BRU UIM"},
    {25, "redir_BRU CIM"}, {26, "redir_BRU ULK"}, {27, "redir_BRU CLK"}, {28, "redir_BRU UCT"},
    {29, "redir_BRU CCT"},
};
inline constexpr LabelRow kBhtRedirects[] = {
    {14, "redir_BHT 3br"}, {15, "redir_BHT BIQ"}, {16, "redir_BHT UIM"}, {17, "redir_BHT CIM"},
    {18, "redir_BHT ULK"}, {19, "redir_BHT CLK"}, {20, "redir_BHT UCT"}, {21, "redir_BHT CCT"},
};
// What follows the branch-table redirects in each pass.
inline constexpr LabelRow kThreadBtacRedirects[] = {
    {77, "redir_BTAC"}, {78, "redir_BTACBHTn"}, {79, "redir_BTACBHTt"}};
inline constexpr LabelRow kCombinedBtacRedirects[] = {{77, "redir_BTAC"}, {78, "redir_BTACBHT"}};
inline constexpr LabelRow kCombinedFetchHolds[] = {
    {40, "HOLD_CLB"}, {41, "HOLD_BTC"}, {42, "HOLD_CLB_BTC"}, {43, "HOLD_OVE"}, {44, "OVERFLOW_FET"}};

inline constexpr LabelRow kIfarHolds[] = {
    {0, "TRANS"},         {1, "MISS"},          {2, "IC_WRITE"},      {3, "BR..."},
    {4, "SMT_CYCLE"},     {5, "CLB_FULL"},      {6, "EAT_FULL"},      {16, "EAT_FULL_CG"},
    {7, "ICBI_READ"},     {8, "PREF_READ"},     {9, "ITAG_HOLD"},     {15, "BTCALC"},
    {10, "Throttle1 cg"}, {11, "Throttle1 wg"}, {12, "Throttle2 cg"}, {13, "Throttle2 wg"},
};

inline constexpr int kHoldReasons = 20;
inline constexpr int kSummedStates = 80;

// The fetcher's state counts of one pass: a thread's, or the 32-bit sums of
// all threads.
struct PathCounts {
  int cg[kSummedStates] = {};
  int wg[kSummedStates] = {};
};

// The state rows under their per-thread or combined names.
void print_state_rows(const PathCounts& counts, bool combined);

// Label rows "IFETCH STATE: <label>  (CG:..) (WG:..)".
void print_label_rows(std::span<const LabelRow> rows, const PathCounts& counts);

// "IFAR HOLDS " with the reasons of one slot, its throttle ratio and total.
void print_ifar_holds(const model::Cnt_tag (&holds)[kHoldReasons], double cycles);

// The glossaries of the state rows and of the redirect and hold rows
// (printed with explain_stats).
void print_state_glossary();
void print_redirect_glossary();

}  // namespace stats
