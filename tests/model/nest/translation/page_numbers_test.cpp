// The page numbers of the page classes on the data and instruction sides,
// the next page's address, the page-crossing test of the prefetch engine and
// the classes each method refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

// Checks the page arithmetic by giving each method a record whose result words hold this marker
// and comparing every word of interest afterwards. A word that still holds -7 was not written,
// which matters because the methods leave some words alone depending on the page class. Class 0 is
// a small 4 KB page, 1 a medium 64 KB page and 2 a large page. The tests go through run(), which
// calls the method on l2 and returns its result, except for the refused classes, which end the
// process and are run in death tests.
constexpr std::int64_t kKept = -7;  // a word the method must leave as the caller set it

class PageNumbers : public CallTest {
 protected:
  template <class Data>
  Data* words() {
    auto* r = record<Data>();
    // z is the result on the fetch side and x on the data side, so presetting both shows a method
    // that writes the wrong one.
    r->a = r->b = r->c = r->x = r->z = kKept;
    return r;
  }
  // Advances with each call, so that call_at is not asked for a cycle that has already run.
  std::int64_t at = 0;  // the cycle of the next call
  template <class Data>
  std::int64_t run(model::MethodId id, Data* r) {
    return call_at(at++, id, l2, r);
  }
};

TEST_F(PageNumbers, DataPagesByClassOnBothRecords) {
  // Medium: 0x12345678 shifted right by 16 and cut to 12 bits is 0x234. Large: the low 16 bits of
  // xaddr_b, 0xabcd, move up four places and take bits 24 to 27 of xaddr_a, 0xa, giving 0xabcda. c
  // keeps the whole segment word, which is why 0x7779abcd changes c but not x.
  const struct {
    const char* what;
    std::int64_t page_size, xaddr_a, xaddr_b, x, a, b, c;
  } cases[] = {
      {"small: the caller's words stay", 0, 0x12345678, 0x9abc, kKept, kKept, kKept, kKept},
      {"medium: bits 16 to 27", 1, 0x12345678, 0x9abc, 0x234, 1, kKept, kKept},
      {"large: segment bits 0 to 15 above bits 24 to 27", 2, 0x1a345678, 0x0009abcd, 0xabcda, 2, 12, 0x0009abcd},
      {"large: segment bits above 15 do not count", 2, 0x1a000000, 0x7779abcd, 0xabcda, 2, 12, 0x7779abcd},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto* op = words<model::inst>();
    auto* r = words<model::ref>();
    op->page_size = r->page_size = k.page_size;
    op->xaddr_a = r->xaddr_a = k.xaddr_a;
    op->xaddr_b = r->xaddr_b = k.xaddr_b;
    // Both record types share one table because they differ only in a: the instruction gets the
    // class there, the reference does not.
    EXPECT_EQ(run(m::L2cache::get_v_page_num_inst, op), 1);
    EXPECT_EQ(run(m::L2cache::get_v_page_num_ref_ref, r), 1);
    EXPECT_EQ(op->x, k.x);
    EXPECT_EQ(op->a, k.a);
    EXPECT_EQ(op->b, k.b);
    EXPECT_EQ(op->c, k.c);
    EXPECT_EQ(r->x, k.x);
    EXPECT_EQ(r->a, kKept) << "the reference's class stays";
    EXPECT_EQ(r->b, k.b);
    EXPECT_EQ(r->c, k.c);
    // Neither method writes z, so the sum is still -14.
    EXPECT_EQ(op->z + r->z, 2 * kKept);
  }
}

TEST_F(PageNumbers, TheInstructionSideSeesLargePagesAs64KBAndItsEntryClassGivesTheNumber) {
  // Size 2 gives the same answer as size 1: class 1 and 0x1a345678 shifted right by 16 and cut to
  // 12 bits, 0xa34.
  const struct {
    std::int64_t ipage_size, a, z;
  } lookups[] = {{0, kKept, kKept}, {1, 1, 0xa34}, {2, 1, 0xa34}};
  for (const auto& k : lookups) {
    SCOPED_TRACE("ipage_size " + std::to_string(k.ipage_size));
    auto* r = words<model::ref>();
    r->ipage_size = k.ipage_size;
    r->addr = 0x1a345678;
    r->i_addr_b = 0x9abc;
    EXPECT_EQ(run(m::L2cache::get_v_ipage_num_ref, r), 1);
    EXPECT_EQ(r->a, k.a);
    EXPECT_EQ(r->z, k.z);
    EXPECT_EQ(r->b + r->c + r->x, 3 * kKept);
  }
  // Here the class is an input, read from a and not from ipage_size, so a class 2 entry does get
  // the large-page number: 0xabcd from i_addr_b and 0xa from addr make 0xabcda.
  const struct {
    std::int64_t a, z, b, c;
  } entries[] = {{0, kKept, kKept, kKept}, {1, 0xa34, kKept, kKept}, {2, 0xabcda, 12, 0x7779abcd}};
  for (const auto& k : entries) {
    SCOPED_TRACE("entry class " + std::to_string(k.a));
    auto* r = words<model::ref>();
    r->a = k.a;
    r->addr = 0x1a345678;
    r->i_addr_b = 0x7779abcd;
    EXPECT_EQ(run(m::L2cache::get_v_ipage_num_last_ref, r), 1);
    EXPECT_EQ(r->a, k.a);
    EXPECT_EQ(r->z, k.z);
    EXPECT_EQ(r->b, k.b);
    EXPECT_EQ(r->c, k.c);
  }
}

TEST_F(PageNumbers, TheNextPageKeepsTheOffset) {
  // The next page is one page size further: 0x12345678 plus 0x1000 is 0x12346678 for a small page,
  // and plus 0x10000 is 0x12355678 for a medium one.
  const struct {
    std::int64_t page_class, z;
  } cases[] = {{0, 0x12346678}, {1, 0x12355678}};
  for (const auto& k : cases) {
    if (CORVANE_THREADS == 4 && k.page_class == 0) continue;  // refused there: see below
    SCOPED_TRACE("class " + std::to_string(k.page_class));
    auto* d = words<model::ref>();
    d->page_size = k.page_class;
    d->xaddr_a = 0x12345678;
    // The data side works from xaddr_a and the fetch side from addr. The unused address of each
    // record holds 0x5555, so reading the wrong one gives a wrong z.
    d->addr = 0x5555;
    auto* i = words<model::ref>();
    i->ipage_size = k.page_class;
    i->addr = 0x12345678;
    i->xaddr_a = 0x5555;
    EXPECT_EQ(run(m::L2cache::get_next_page_ref, d), 1);
    EXPECT_EQ(run(m::L2cache::get_next_page_i_ref, i), 1);
    EXPECT_EQ(d->z, k.z);
    EXPECT_EQ(i->z, k.z);
  }
}

TEST_F(PageNumbers, ACrossingByClassMarkerAndParameters) {
  // w is the earlier line and v the later one. Result 2 is a page crossing, 1 the same crossing
  // with a marker in c above 21, 3 a 4 KB crossing inside the page, and 0 none. For a small page
  // 0x1f80 and 0x2000 lie in pages 1 and 2; for a medium page both lie in page 0, so only the 4 KB
  // rule can stop the stream.
  const struct {
    const char* what;
    std::int64_t after_page, after_4k, a, c, w, v, result;
  } cases[] = {
      {"small, last line of a page then the next page's first", 1, 0, 0, 0, 0x1f80, 0x2000, 2},
      {"the same with marker 21", 1, 0, 0, 21, 0x1f80, 0x2000, 2},
      {"the same with marker 22", 1, 0, 0, 22, 0x1f80, 0x2000, 1},
      {"a negative marker is above 21 unsigned", 1, 0, 0, -1, 0x1f80, 0x2000, 1},
      {"the page crossing wins over the 4 KB rule", 1, 1, 0, 0, 0x1f80, 0x2000, 2},
      {"small, one page", 1, 1, 0, 0, 0x1f00, 0x1f80, 0},
      {"medium, a 4 KB boundary inside the page", 1, 0, 1, 0, 0x1f80, 0x2000, 0},
      {"the same with kill_stream_after_4k", 1, 1, 1, 0, 0x1f80, 0x2000, 3},
      {"medium, the next 64 KB page", 1, 0, 1, 0, 0xff80, 0x10000, 2},
      {"page rule off, 4 KB rule on", 0, 1, 0, 0, 0x1f80, 0x2000, 3},
      {"both off", 0, 0, 0, 22, 0x1f80, 0x7000000, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    st->kill_stream_after_page = k.after_page;
    st->kill_stream_after_4k = k.after_4k;
    auto* op = words<model::inst>();
    op->a = k.a;
    op->c = k.c;
    op->v = k.v;
    op->w = k.w;
    EXPECT_EQ(run(m::L2cache::crosses_page_inst, op), k.result);
    // Small and medium pages leave both lines as they were, unlike large pages, which the next
    // test covers.
    EXPECT_EQ(op->v, k.v);
    EXPECT_EQ(op->w, k.w);
    EXPECT_EQ(op->z, kKept);
  }
}

TEST_F(PageNumbers, ALargePageComparesBits24To27AndLeavesThemInTheLines) {
  st->kill_stream_after_page = 1;
  st->kill_stream_after_4k = 1;
  // Only bits 24 to 27 are compared: 0x03000000 and 0x13000000 both give 3, hence no crossing even
  // with the 4 KB rule on, while 0x13ffff80 and 0x14000000 give 3 and 4.
  const struct {
    std::int64_t w, v, result, w_after, v_after;
  } cases[] = {
      {0x03000000, 0x13000000, 0, 3, 3},  // 256 MB apart, the same position
      {0x13ffff80, 0x14000000, 2, 3, 4},
  };
  for (const auto& k : cases) {
    auto* op = words<model::inst>();
    op->a = 2;
    op->c = 0;
    op->v = k.v;
    op->w = k.w;
    EXPECT_EQ(run(m::L2cache::crosses_page_inst, op), k.result) << std::hex << k.v;
    // The method reduces v and w in place, so a caller that still needs the full line addresses
    // has to keep its own copy.
    EXPECT_EQ(op->v, k.v_after);
    EXPECT_EQ(op->w, k.w_after);
    EXPECT_EQ(op->z, 12);
  }
}

TEST_F(PageNumbers, AClassOutsideAMethodsCasesIsRuntimeError15) {
  // Exactly one of the two member pointers is set in each row; it selects both the record type and
  // the field that receives the refused value.
  const struct {
    const char* what;
    model::MethodId id;
    std::int64_t model::ref::*ref_class;
    std::int64_t model::inst::*inst_class;
    std::int64_t value;
  } cases[] = {
      {"data page 3", m::L2cache::get_v_page_num_inst, nullptr, &model::inst::page_size, 3},
      {"data page -1", m::L2cache::get_v_page_num_ref_ref, &model::ref::page_size, nullptr, -1},
      {"fetch page 3", m::L2cache::get_v_ipage_num_ref, &model::ref::ipage_size, nullptr, 3},
      {"entry class 3", m::L2cache::get_v_ipage_num_last_ref, &model::ref::a, nullptr, 3},
      {"next page of a large page", m::L2cache::get_next_page_ref, &model::ref::page_size, nullptr, 2},
      {"next fetch page of a large page", m::L2cache::get_next_page_i_ref, &model::ref::ipage_size, nullptr, 2},
      {"next page of a small page, four threads", m::L2cache::get_next_page_ref, &model::ref::page_size, nullptr,
       CORVANE_THREADS == 4 ? 0 : 3},
      {"stream class 3", m::L2cache::crosses_page_inst, nullptr, &model::inst::a, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    if (k.ref_class != nullptr) {
      auto* r = record<model::ref>();
      r->*k.ref_class = k.value;
      pending = k.id;
      // This only queues the call. The method runs inside the death test below, so the error ends
      // the child process and the loop can go on.
      T_inject(r, l2, &kernel::MethodOf<&caller<model::ref, model::L2cache>>::entry, 1.0);
    } else {
      auto* op = record<model::inst>();
      op->*k.inst_class = k.value;
      pending = k.id;
      T_inject(op, l2, &kernel::MethodOf<&caller<model::inst, model::L2cache>>::entry, 1.0);
    }
    EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
  }
}

}  // namespace
}  // namespace translation_test
