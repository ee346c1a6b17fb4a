// The instruction and data addresses of a ring record and their real forms.
#include <cstdio>
#include <cstdlib>

#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/real_address.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/pages/pages.hpp"
#include "support/threads/thread_groups.hpp"

namespace feed {
namespace {

[[noreturn]] void invalid_page_size(const char* format, const Translation& t, std::uint64_t size) {
  std::printf(format, static_cast<int>(t.inst.id), t.thread, static_cast<int>(hi(size)),
              static_cast<int>(lo(size)));
  std::exit(1);
}

// One side (instruction or data) of a record's translation from the trace.
struct TracedPage {
  bool valid;  // the trace gives the page size and the real page number
  std::uint64_t size, ea, rpn;
  int mode;    // use_full_ra_i or use_full_ra_d
  const char* invalid_message;
};

// The fields the traced translation of one side fills.
struct PageFields {
  // These are references into the record, so traced_page writes its results in place although it
  // takes the struct by value. Callers fill it by position: class, address low and high, page
  // number low and high.
  std::int64_t &page_class, &ra_low, &ra_high, &rpn_low, &rpn_high;
};

// The page class of the traced page size (-1 when the trace gives none); with
// mode 1 the real address and page number come from the trace too.
int traced_page(const Translation& t, const TracedPage& side, PageFields f) {
  if (!side.valid) {
    // The page class and real address are not written on this path, so the caller's earlier values
    // stand: class 1000 for an instruction, the range_page_class result for data.
    f.rpn_low = f.rpn_high = kNoRpn;
    return -1;
  }
  const int page = page_class(side.size);
  if (page < 0) invalid_page_size(side.invalid_message, t, side.size);
  f.page_class = page;
  if (side.mode == 1) {
    const std::uint64_t ra = page_real_address(side.size, side.ea, side.rpn);
    f.ra_low = lo(ra);
    f.ra_high = hi(ra);
    f.rpn_low = lo(side.rpn);
    f.rpn_high = hi(side.rpn);
  } else {
    f.rpn_low = f.rpn_high = kNoRpn;
  }
  return page;
}

// Page class, counts and real address from the trace's page size (`use_full_ra_i`).
void instruction_page(Translation& t) {
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  const TracedPage side{(rec.flags & rec_flag::kIaddrPageValid) != 0, rec.iaddr_page_size, rec.iaddr,
                        rec.iaddr_rpn, kernel::run_parameters.use_full_ra_i,
                        "invalid ipage_size id %d trace %d size %08d%08d\n"};
  const int page = traced_page(t, side, {I.iipage_size, I.raddr_a, I.raddr_b, I.iaddr_rpn_a, I.iaddr_rpn_b});
  count_page(page_size_tables().i_page_size_trace, t.thread, page < 0 ? kPageUnknown : page);
}

std::uint32_t thread_offset(std::int32_t offset, int thread) {
  return static_cast<std::uint32_t>(offset) * static_cast<std::uint32_t>(thread);
}

// Adds a 32-bit offset to the low word of a 64-bit record field.
void add_to_low(std::uint64_t& field, std::uint32_t offset) {
  // A carry out of the low word is dropped: 0xFFFFF000 plus 0x2000 gives 0x1000 with the high word
  // unchanged.
  field = (field & 0xFFFFFFFF00000000ull) | static_cast<std::uint32_t>(lo(field) + offset);
}

}  // namespace

// Has to run before translate_branch, which works out the next-instruction address and the
// synthetic target from the iaddr set here. I.lpar_id must already be filled when
// traces_ra_i_have_lpar is 1.
void translate_instruction_address(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  instr_struct_type& rec = t.rec;
  if (p.Quorth_prob > 0) {
    // synthetic_target moves this counter on only after the record has taken its address, so the
    // iops of one untaken expanded instruction share it.
    I.iaddr = feed_state().synthetic_address;
  } else {
    // Changes rec.iaddr itself, so the hash and the traced page below both work from the shifted
    // address.
    if (p.tr1_i_ea_offset > 0) add_to_low(rec.iaddr, thread_offset(p.tr1_i_ea_offset, t.thread));
    I.iaddr = lo(rec.iaddr);
    I.iaddr_d = hi(rec.iaddr);
    I.iaddr_b = lo(rec.iaddr_vsid);
    I.iaddr_c = hi(rec.iaddr_vsid);
    I.raddr_b = 0;
    const RealAddress ra =
        hash_address(p.hash_addresses_i, rec.iaddr, rec.iaddr_vsid, p.identify_guarded_i, p.identify_guarded_i_mask);
    I.raddr_a = ra.low;
    I.raddr_b = ra.high;
    I.iipage_size = 1000;
    if (p.use_full_ra_i > 0) instruction_page(t);
    // The tag bits go in after instruction_page, because mode 1 there replaces raddr_b and would
    // wipe them. They are ORed over what the word holds: thread 3 adds 0x30000000 and partition 2
    // adds 0x02000000.
    std::uint32_t high = static_cast<std::uint32_t>(I.raddr_b);
    if (p.traces_have_diff_ra_i == 1) high |= static_cast<std::uint32_t>(t.thread) << 28;
    if (p.traces_have_diff_ra_i == 2) high |= static_cast<std::uint32_t>(calc_trace_grup_ifu(t.thread)) << 28;
    if (p.traces_ra_i_have_lpar == 1) high |= static_cast<std::uint32_t>(I.lpar_id) << 24;
    I.raddr_b = high;
  }
  if (p.tr1_i_ra_offset > 0)
    I.raddr_a = static_cast<std::uint32_t>(I.raddr_a) + thread_offset(p.tr1_i_ra_offset, t.thread);
}

namespace {

void data_page_from_trace(Translation& t) {
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  const TracedPage side{(rec.flags & rec_flag::kDaddrPageValid) != 0, rec.daddr_page_size, rec.daddr,
                        rec.daddr_rpn, kernel::run_parameters.use_full_ra_d,
                        "invalid page_size id %d trace %d size %08d%08d\n"};
  traced_page(t, side, {I.page_size, I.addr, I.addr_b, I.daddr_rpn_a, I.daddr_rpn_b});
}

// Thread, group and partition bits in the high word of the data real address.
void data_thread_bits(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  std::uint64_t x = t.rec.daddr;
  if (p.traces_have_diff_ra_d_mask > 0)
    x &= (std::uint64_t{p.traces_have_diff_ra_d_mask_words[0]} << 32) | p.traces_have_diff_ra_d_mask_words[1];
  const bool excluded = (p.traces_have_diff_ra_d_exclude > 0 && address_in_range(p.traces_have_diff_ra_d_exclude_words, x)) ||
                        (p.traces_have_diff_ra_d_exclude2 > 0 && address_in_range(p.traces_have_diff_ra_d_exclude2_words, x));
  const std::uint32_t thread_bits = static_cast<std::uint32_t>(t.thread) << 28;
  const std::uint32_t group_bits = static_cast<std::uint32_t>(calc_trace_grup_ifu(t.thread)) << 28;
  const std::uint32_t lpar_bits = static_cast<std::uint32_t>(I.lpar_id) << 24;
  // Clears the top four bits so that a thread or group number replaces them instead of mixing with
  // them: 0xF0000012 becomes 0x20000012 for thread 2.
  std::uint32_t high = static_cast<std::uint32_t>(I.addr_b) & 0x0FFFFFFF;
  if (!excluded) {
    // Turning on either exclusion range gives thread bits to every address outside the ranges,
    // even when traces_have_diff_ra_d is 2; group bits then go only to excluded addresses.
    if (p.traces_have_diff_ra_d_exclude > 0 || p.traces_have_diff_ra_d_exclude2 > 0 || p.traces_have_diff_ra_d == 1)
      high |= thread_bits;
    else if (p.traces_have_diff_ra_d == 2)
      high |= group_bits;
    if (p.traces_ra_d_have_lpar >= 1) high |= lpar_bits;
  } else {
    // With traces_have_diff_ra_d at 1 an excluded address gets neither thread nor group bits,
    // which leaves it common to the threads.
    if (p.traces_have_diff_ra_d == 2) high |= group_bits;
    if (p.traces_ra_d_have_lpar == 2) high |= lpar_bits;
  }
  I.addr_b = high;
}

}  // namespace

// Has to run after translate_branch for two reasons: it reads the I.access and I.etype set there,
// and it shifts rec.daddr in place, which traced_target still needs unshifted as the target of a
// taken branch.
void translate_data_address(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  instr_struct_type& rec = t.rec;
  if (p.tr1_d_ea_offset > 0) add_to_low(rec.daddr, thread_offset(p.tr1_d_ea_offset, t.thread));
  I.xaddr_a = lo(rec.daddr);
  I.xaddr_b = lo(rec.daddr_vsid);
  I.xaddr_c = hi(rec.daddr_vsid);
  I.xaddr_d = hi(rec.daddr);
  I.page_size = range_page_class(rec.daddr);
  const RealAddress ra =
      hash_address(p.hash_addresses_d, rec.daddr, rec.daddr_vsid, p.identify_guarded_d, p.identify_guarded_d_mask);
  I.addr = ra.low;
  I.addr_b = ra.high;
  if (p.use_full_ra_d > 0) data_page_from_trace(t);
  // Replaces the high word from the hash or the trace and leaves the low word alone. The thread
  // bits have to follow, or this would erase them.
  if (p.use_full_ea > 0) I.addr_b = hi(rec.daddr);
  if (p.traces_have_diff_ra_d > 0) data_thread_bits(t);
  if (p.hash_page_bits == 0 && I.page_size != 0)
    I.addr = static_cast<std::uint32_t>(check_hashed_page_bits(static_cast<unsigned>(I.addr), lo(rec.daddr),
                                                               static_cast<int>(I.page_size),
                                                               static_cast<int>(feed_state().instructions_read)));
  const std::uint32_t addr = static_cast<std::uint32_t>(I.addr);
  // The end is inclusive: addr 0x1000 with dlen 8 ends at 0x1007, while dlen 0 ends at addr itself
  // rather than one byte before it.
  I.addr_end = rec.dlen != 0 ? static_cast<std::uint32_t>(addr + static_cast<std::uint32_t>(rec.dlen) - 1) : addr;
  if (I.access == 1 && (I.etype & cls::k3Src)) {
    if (rec.sequence == 1) I.addr_end = static_cast<std::uint32_t>(I.addr_end) & 0xFFFFFFF8;
    if (rec.sequence == 2) {
      I.addr = (static_cast<std::uint32_t>(I.addr_end) & 0xFFFFFFF8) + 1;
      I.xaddr_a = ((static_cast<std::uint32_t>(I.xaddr_a) + static_cast<std::uint32_t>(rec.dlen) - 1) & 0xFFFFFFF8) + 1;
    }
  }
  // Applied last, so that start and end move by the same amount and the page steps above see the
  // unshifted address; addr_b takes no carry.
  if (p.tr1_d_ra_offset > 0) {
    const std::uint32_t offset = thread_offset(p.tr1_d_ra_offset, t.thread);
    I.addr = static_cast<std::uint32_t>(I.addr) + offset;
    I.addr_end = static_cast<std::uint32_t>(I.addr_end) + offset;
  }
}

}  // namespace feed
