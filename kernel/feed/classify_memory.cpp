// Store generations, cache-touch and stream kinds, and the data page counts.
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/pages/pages.hpp"

namespace feed {
namespace {

void store_generation(Translation& t) {
  model::Inst_tag& I = t.inst;
  // Moves the store-generation mark from the etype bit to its own field, so later code has to test
  // both to find every store generation.
  auto make_storagen = [&I] {
    I.really_a_storagen = 1;
    I.etype &= ~static_cast<std::int64_t>(cls::kStagen);
  };
  I.not_really_a_load = (I.opcode == 31 && (I.opcode_ext == 6 || I.opcode_ext == 38)) ? 1 : 0;
  I.really_a_storagen = 0;
  // An operation without a slot keeps its etype bit and is not converted here.
  if ((I.etype & cls::kStagen) && !(I.flags & rec_flag::kNoSlot)) make_storagen();
  if (kernel::run_parameters.stfdx_is_cracked > 0 && I.opcode == 31) {
    // Taken before expand_type is overwritten below, which would otherwise make the test fail.
    const bool first_of_two = I.expand_type == 2 && I.expand_seq == 1;
    if (listed({663, 727}, I.opcode_ext) && first_of_two) make_storagen();
    if (listed({695, 759}, I.opcode_ext)) {
      if (first_of_two) make_storagen();
      // Both operations of these two forms become microcoded, not just the first.
      I.expand_type = 1;
    }
  }
}

// FDCP counters of the touch hint TH: 120.. for dcbt, 160.. for dcbtst.
void count_touch_hint(const model::Inst_tag& I) {
  const std::int64_t th = (I.image >> 21) & 31;
  const int hints[] = {0, 1, 3, 8, 10, 16};
  // Column 6 collects every hint not in the list. For example, a dcbt with TH 10 is counted in
  // cell 124, and one with TH 5 in cell 126.
  int column = 6;
  for (int k = 0; k < 6; ++k)
    if (hints[k] == th) column = k;
  // stat_object starts null, so it must be set before the first touch is classified.
  driver::stat_object->FDCP[(I.opcode_ext == 278 ? 120 : 160) + column].count += 1;
}

void cache_touch(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  I.dcbt = 0;
  I.dcbz = 0;
  if (I.opcode != 31) return;
  if (I.opcode_ext == 278 || I.opcode_ext == 246) {
    count_touch_hint(I);
    // A behaviour outside 0 to 3 leaves access as it was and dcbt at 0.
    switch (p.dcbt_behavior) {
      case 0: I.access = 0; break;
      case 1:
        // An address of 0 counts as having none, so the touch makes no access.
        if (I.addr == 0) {
          I.access = 0;
        } else {
          I.access = 1;
          I.dcbt = 1;
        }
        break;
      case 2: I.access = 1; I.dcbt = 1; break;
      case 3: {
        I.access = 1;
        I.dcbt = 1;
        // Only the low four bits of TH are used here, unlike the count above. TH 16 gives 0 and
        // stays at kind 1, and TH 17 gives 1 and becomes kind 2.
        const std::int64_t th4 = (I.image >> 21) & 15;
        if (th4 == 1) I.dcbt = 2;
        if (th4 == 3) I.dcbt = 3;
        if (th4 == 8) I.dcbt = 4;
        if (th4 == 10) I.dcbt = 5;
        break;
      }
      default: break;
    }
  }
  if (listed({86, 758, 1014}, I.opcode_ext)) {
    const bool has_address = I.addr != 0;
    // Behaviours 1 and 3 need an address, while 2 and 4 do without. Only 3 and 4 also set dcbz;
    // other values change nothing.
    switch (p.dcbz_behavior) {
      case 1: if (has_address) I.really_a_storagen = 1; break;
      case 2: I.really_a_storagen = 1; break;
      case 3: if (has_address) { I.dcbz = 1; I.really_a_storagen = 1; } break;
      case 4: I.dcbz = 1; I.really_a_storagen = 1; break;
      default: break;
    }
  }
}

// A dst's control word: the stream descriptor its trace record carries as
// its four data bytes, most significant first (0 when the record has none).
// The adapter's data value holds those bytes in the order of the record, the
// first byte lowest.
std::int64_t dst_control_word(const instr_struct_type& rec) {
  if ((rec.flags & rec_flag::kDvalValid) == 0) return 0;
  std::uint32_t word = 0;
  // With the bytes 0x11, 0x22, 0x33, 0x44 from the lowest up, the word becomes 0x11223344.
  for (int b = 0; b < 4; ++b) word = word << 8 | ((rec.dval >> (8 * b)) & 0xFF);
  return word;
}

void data_stream(Translation& t) {
  model::Inst_tag& I = t.inst;
  const int behavior = kernel::run_parameters.dst_behavior;
  I.dst = 0;
  if (I.opcode != 31) return;
  if (I.opcode_ext == 342 || I.opcode_ext == 374) {
    // Behaviour 1 treats the instruction as a serialising touch load, 2 adds the stream mark and
    // control word, and 3 does the same without serialising.
    if (behavior >= 1 && behavior <= 3) {
      I.serialize = behavior == 3 ? 0 : 1;
      I.dcbt = 1;
      I.access = 1;
      if (behavior >= 2) {
        I.dst = 1;
        // classify_units clears val1, so it has to run before this step or the control word is
        // lost.
        I.val1 = dst_control_word(t.rec);
      }
    }
    if (behavior == 4) I.serialize = 0;
  } else if (I.opcode_ext == 822) {
    if (behavior >= 0 && behavior <= 2) I.serialize = 1;
    if (behavior == 2 || behavior == 3) {
      I.dst = 2;
      I.access = 0;
    }
    if (behavior == 3 || behavior == 4) I.serialize = 0;
  }
}

void count_data_page(Translation& t) {
  const model::Inst_tag& I = t.inst;
  // Tests both store-generation marks, since store_generation may have moved the bit.
  const bool memory = (I.etype & cls::kStagen) || I.access == 1 || I.really_a_storagen == 1;
  if (!memory) return;
  PageSizeTables& pages = page_size_tables();
  const int page = static_cast<int>(I.page_size);
  count_page(pages.d_page_size_trace, t.thread, page);
  // The second table counts every memory record, under kPageUnknown when the trace gives no valid
  // data page.
  if (kernel::run_parameters.use_full_ra_d >= 1)
    count_page(pages.d_page_size_all, t.thread, (t.rec.flags & rec_flag::kDaddrPageValid) ? page : kPageUnknown);
}

}  // namespace

// The page count comes last because the steps before it change access and really_a_storagen, which
// decide whether a record is counted.
void classify_memory(Translation& t) {
  store_generation(t);
  cache_touch(t);
  data_stream(t);
  count_data_page(t);
}

}  // namespace feed
