#include "stats/labels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using stats::stat_label;

// The width a prefetch label is filled to, 0 for the slots that stand bare.
int width(int slot) {
  if (slot == 153 || slot >= 200) return 0;
  if ((slot >= 139 && slot <= 158) || (slot >= 167 && slot <= 171)) return 34;
  return 33;
}

bool empty_slot(int slot) { return slot == 159 || (slot >= 172 && slot < 200) || slot == 211 || slot >= 242; }

std::string trimmed(const char* label) {
  std::string s(label);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(StatLabels, EverySlotHasItsWidth) {
  for (int slot = 0; slot < stats::kStatLabels; ++slot) {
    if (empty_slot(slot)) {
      EXPECT_EQ(stat_label[slot], nullptr) << slot;
      continue;
    }
    ASSERT_NE(stat_label[slot], nullptr) << slot;
    const std::size_t length = std::strlen(stat_label[slot]);
    const std::size_t text = trimmed(stat_label[slot]).size();
    if (width(slot) > 0) {
      EXPECT_EQ(length, std::max<std::size_t>(width(slot), text)) << slot;
    } else {
      const bool trailing_blank = slot == 221 || slot == 235 || slot == 236;
      EXPECT_EQ(length, text + trailing_blank) << slot;
    }
  }
  EXPECT_EQ(std::string(stat_label[29]), std::string(33, ' '));
}

// The first and last text of every run of slots, so that a slot shifted or
// lost within a run shows.
TEST(StatLabels, RunsStartAndEndOnTheirTexts) {
  const struct {
    int slot;
    const char* text;
  } cases[] = {
      {0, "0_streams"},
      {9, "9_streams"},
      {10, "10_streams"},
      {19, "19_streams"},
      {20, "load_demand_miss_allocate_stream"},
      {28, "total_L1_touches_sent_to_gps"},
      {30, "L1_touch_stalled"},
      {58, "clear_stream_crosses_page"},
      {59, "L2_touch_sched_blocked_rate_limit"},
      {80, "steam_alloc_fail_stream_taken"},
      {81, "iaddr_tab_install_new"},
      {104, "stride_N_table_check_blocked"},
      {105, "lhs_shadow_prq_hit"},
      {126, "DCBT THother"},
      {127, "L2prefetch type A killed core 0"},
      {139, "stream not hit in L2 -> enable L2t"},
      {153, "DCBT turned to nop"},
      {158, "lmq full touch sent"},
      {160, "DCBTST TH00000"},
      {171, "L4 pf next 128B of 256B"},
      {200, "sources not rdy"},
      {210, "load hit stwcx"},
      {212, "lwarx waiting on lwarx"},
      {221, "LHR->no join, same cycle miss "},
      {235, "conc miss ra sub addr match "},
      {236, "conc miss L2 fast path comp "},
      {241, "store reject no SRQ"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(stat_label[c.slot], nullptr) << c.slot;
    EXPECT_EQ(c.slot >= 200 ? std::string(stat_label[c.slot]) : trimmed(stat_label[c.slot]), c.text) << c.slot;
  }
}

}  // namespace
