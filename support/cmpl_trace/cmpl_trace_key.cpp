/*
 * Builds the header text of a text trace as one string: a heading, the legend of column names, two
 * blank comment lines, the title line and the rule of dashes. The widths of the title line come
 * from the rule, which is scanned run by run, so a column is widened by editing its dashes alone.
 * Titles are matched to runs by position, so a new column needs a title and a run at the same
 * place. Nothing is written here; the caller gets the finished string.
 */
#include "support/cmpl_trace/cmpl_trace_key.hpp"

#include <cstring>
#include <string>

namespace {

// Explains the names in reading order, which is not column order: IMAGE follows BG here but stands
// before BT in kTitles. Each entry must end in its own newline, since the entries are joined as
// they are.
constexpr const char* kLegend[] = {
    "# ARCH_ID   - Architected instruction number (starts at 1)\n",
    "# I-EA      - 64 bit Instruction Effective Address\n",
    "# I-VSID    - 64 bit (48 bit valid) Instruction Virtual Segement Id\n",
    "# I-RPN     - 64 bit Instruction RPN\n",
    "# I-RA      - 64 bit Instruction RA\n",
    "# D-EA      - 64 bit Data Effective Address\n",
    "# D-VSID    - 64 bit (48 bit valid) Data Virtual Segement Id\n",
    "# D-RPN     - 64 bit Data RPN\n",
    "# D-RA      - 64 bit Data RA\n",
    "# BT        - Number of bytes transfered by instruction\n",
    "# IT        - Instruction translation source, values: 1=ERAT 2=TLB 3=L1.5 4=L2 5=L3 6=MEM\n",
    "# ID        - Instruciton data source, values: 1=L1 2=L1.5 3=L2 4=L3 5=MEM\n",
    "# DT        - Load/Store translation source, values: 1=ERAT 2=TLB 3=L1.5 4=L2 5=L3 6=MEM\n",
    ("# DD        - Load/Store data source, values: 1=L1 2=L1.5 3=L2 4=L3 5=MEM 6=STORE_MISSED_L1 7=STORE_FOWARD "
     "8=STORE_HIT_L1\n"),
    "# BK        - Branch Type, values; 0=NON_BRACH,1=IMMEDIATE,2=TO_LINK/COUNT,3=AND_LINK\n",
    "# BG        - Branch Guess, values; 0=CORRECT 1=WRONG 2=INSERTED\n",
    "# IMAGE     - Instruction Image in Hex\n",
    "# TH        - Thread Number; starts with 0\n",
    "# IP        - Instruction Page Size, values: 0=SMALL 1=MEDIUM 2=LARGE\n",
    "# DP        - Data Page Size, values: 0=SMALL 1=MEDIUM 2=LARGE\n",
    "# FL        - Load/Store op caused a flush, values: 0=NO_FLUSH 1=FLUSH\n",
    "# RJ        - Load/Store op suffered a non-translate reject, values: 0=NO_REJECT >0=NUM REJECTS\n",
    "# BI        - Inserted branch count at decode time\n",
    "# DISP_TIME - Dispatch Time\n",
    "# ISS_TIME  - Issue Time\n",
    "# FIN_TIME  - Finish Time\n",
    "# CMPL_TIME - Completion Time\n",
};

// Column titles in the order of the data line, one per run of dashes of the rule.
constexpr const char* kTitles[] = {"ARCH_ID", "I-EA",  "I-VSID", "I-RPN",     "I-RA",     "D-EA",     "D-VSID",
                                   "D-RPN",   "D-RA",  "IMAGE",  "BT",        "IT",       "ID",       "DT",
                                   "DD",      "BK",    "BG",     "TH",        "IP",       "DP",       "FL",
                                   "RJ",      "BI",    "DISP_TIME", "ISS_TIME", "FIN_TIME", "CMPL_TIME"};

// One line made of three joined literals. title_line skips the leading # and stops at the newline,
// so both must stay.
constexpr const char* kRule =
    "#--------- ----------------- ----------------- ----------------- ----------------- ----------------- "
    "----------------- ----------------- ----------------- -------- ---- ---- ---- ---- ---- ---- ---- ---- ---- "
    "---- ---- ---- --------  -----------  ----------- ----------- -----------\n";

// Each title right-aligned over its run of dashes, the blanks kept.
std::string title_line() {
  std::string line = "#";
  std::size_t title = 0;
  for (const char* at = kRule + 1; *at != '\n';) {
    const std::size_t run = std::strspn(at, "-");
    if (run == 0) {
      line += *at++;
      continue;
    }
    // A run without a title left becomes blanks of the same width.
    const std::string text = title < std::size(kTitles) ? kTitles[title++] : "";
    // ARCH_ID, seven letters over nine dashes, gets two blanks. The test keeps the unsigned
    // difference from wrapping; a title longer than its run is written whole and shifts the
    // columns after it.
    if (text.size() < run) line.append(run - text.size(), ' ');
    line += text;
    at += run;
  }
  return line + "\n";
}

}  // namespace

std::string cmpl_trace_key() {
  std::string key = "# Zel Architected Instruction Completion Trace Key:\n#\n";
  for (const char* line : kLegend) key += line;
  return key + "# \n# \n" + title_line() + kRule;
}
