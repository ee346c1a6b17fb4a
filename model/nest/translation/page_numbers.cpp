// The page numbers of the medium (64 KB) and large (16 MB) page classes that
// the data and instruction ERATs are tagged with, the same offset in the next
// page for the page-table group prefetch, and the page-crossing test of the
// stream prefetch engine. Each works on its caller's record and takes no
// time; a small page keeps the caller's words (the callers form its number),
// and a class a method does not handle is runtime error 15.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/tlb_words.hpp"

namespace model {
namespace {

using namespace kernel;
using U = std::uint64_t;

using tlb::kLarge;
using tlb::kLargeShift;  // b (and z of the crossing test) for a large page
using tlb::kMedium;
using tlb::kSmall;
using tlb::known_class;
using tlb::large_page;
using tlb::medium_page;

constexpr std::int64_t kSmallPage = 4096, kMediumPage = 65536;
constexpr std::int64_t kMarkerOne = 21;  // a caller's marker above it makes a page crossing answer 1

// The page number of data address word a with segment word b into x; for a
// large page also b := 12 and c := the segment word.
template <class Record>
void data_page(Record& r) {
  if (r.page_size == kMedium) {
    r.x = medium_page(r.xaddr_a);
  } else if (r.page_size == kLarge) {
    r.x = large_page(r.xaddr_a, r.xaddr_b);
    r.c = r.xaddr_b;
    r.b = kLargeShift;
  }
}

bool get_v_page_num(Ctx c) {
  inst& op = *c.data<inst>();
  if (!known_class(op.page_size)) { fail_body(15, here().value); return false; }
  data_page(op);
  if (op.page_size != kSmall) op.a = op.page_size;
  return true;
}

bool get_v_page_num_ref(Ctx c) {
  ref& r = *c.data<ref>();
  if (!known_class(r.page_size)) { fail_body(15, here().value); return false; }
  data_page(r);
  return true;
}

// The instruction ERAT holds a large page as a 64 KB page.
bool get_v_ipage_num(Ctx c) {
  ref& r = *c.data<ref>();
  if (!known_class(r.ipage_size)) { fail_body(15, here().value); return false; }
  if (r.ipage_size != kSmall) {
    r.a = kMedium;
    r.z = medium_page(r.addr);
  }
  return true;
}

// The page number of the fetch address by the class of its ERAT entry in a.
bool get_v_ipage_num_last(Ctx c) {
  ref& r = *c.data<ref>();
  if (!known_class(r.a)) { fail_body(15, here().value); return false; }
  if (r.a == kMedium) {
    r.z = medium_page(r.addr);
  } else if (r.a == kLarge) {
    r.z = large_page(r.addr, r.i_addr_b);
    r.b = kLargeShift;
    r.c = r.i_addr_b;
  }
  return true;
}

// The same offset in the next page of a small or medium page (the four
// threads' core prefetches no next page's group: only a medium page there).
std::int64_t page_bytes(std::int64_t page_class) {
  if (page_class == kMedium) return kMediumPage;
  if (page_class == kSmall && CORVANE_THREADS != 4) return kSmallPage;
  return 0;
}

bool get_next_page(Ctx c) {
  ref& r = *c.data<ref>();
  const std::int64_t bytes = page_bytes(r.page_size);
  if (bytes == 0) { fail_body(15, here().value); return false; }
  r.z = r.xaddr_a + bytes;
  return true;
}

bool get_next_page_i(Ctx c) {
  ref& r = *c.data<ref>();
  const std::int64_t bytes = page_bytes(r.ipage_size);
  if (bytes == 0) { fail_body(15, here().value); return false; }
  r.z = r.addr + bytes;
  return true;
}

// The page of a line address by the stream's page class.
std::int64_t page_of(std::int64_t page_class, std::int64_t v) {
  if (page_class == kSmall) return static_cast<std::int64_t>((U(v) >> 12) & 0xfffff);
  if (page_class == kMedium) return static_cast<std::int64_t>((U(v) >> 16) & 0xffff);
  return static_cast<std::int64_t>(((U(v) >> 12) & 0xffff) >> 12);
}

// Whether lines w (the stream's) and v (the new one) lie in different pages
// of the stream's class a: 1 or 2 (1 for a marker c above 21) when they do,
// else 3 when a 4 KB boundary lies between them and kill_stream_after_4k is
// set, else 0. A large page compares bits 24 to 27 only, which it leaves in v
// and w.
std::int64_t crosses_page(Ctx c) {
  inst& op = *c.data<inst>();
  const stat_& st = stat_of(*c.self<L2cache>());
  if (!known_class(op.a)) { fail_body(15, here().value); return 0; }
  if (st.kill_stream_after_page != 0) {
    if (op.a == kLarge) {
      op.z = kLargeShift;
      op.v = page_of(kLarge, op.v);
      op.w = page_of(kLarge, op.w);
    }
    const bool crossed = op.a == kLarge ? op.v != op.w : page_of(op.a, op.v) != page_of(op.a, op.w);
    if (crossed) return U(op.c) > kMarkerOne ? 1 : 2;
  }
  if (st.kill_stream_after_4k != 0 && ((op.v ^ op.w) & kSmallPage) != 0) return 3;
  return 0;
}

const bool defined = define_method<&get_v_page_num>(methods::L2cache::get_v_page_num_inst) &&
                     define_method<&get_v_page_num_ref>(methods::L2cache::get_v_page_num_ref_ref) &&
                     define_method<&get_v_ipage_num>(methods::L2cache::get_v_ipage_num_ref) &&
                     define_method<&get_v_ipage_num_last>(methods::L2cache::get_v_ipage_num_last_ref) &&
                     define_method<&get_next_page>(methods::L2cache::get_next_page_ref) &&
                     define_method<&get_next_page_i>(methods::L2cache::get_next_page_i_ref) &&
                     define_method<&crosses_page>(methods::L2cache::crosses_page_inst);

}  // namespace
}  // namespace model
