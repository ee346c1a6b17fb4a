// Tests of the store address pipe on the fixed-point pipes' fixture: a store
// is issued to FXU0's store pipe by hand; besides the fixture's stand-ins,
// recording stand-ins take the place of the SRQ tag, LSQA, translation-side
// and ERAT methods the pipe and its agents reach. The SRQ entry methods and
// the common reject step are the real ones.
#pragma once

#include <cctype>
#include <string>

#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace store_test {

using namespace fx_test;

enum StoreCallee {
  RealTag, Delay5Ntf, Misaligned, ToLsqa, AwaitLsqa, LsqaSrq, DstStream, FinalSrq, MergeDump, DropLsqaTag,
  ClearIerat, ClearDerat, kStoreCallees
};
inline std::array<Calls, kStoreCallees> store_calls;
inline std::array<std::int64_t, kStoreCallees> store_results;
inline std::array<void*, kStoreCallees> called_on;  // the object (its header) of the last call

// Plain: it takes the place of methods that plain bodies run by id too.
template <StoreCallee K>
std::int64_t plain_store_stand_in(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  Calls& r = store_calls[K];
  ++r.count;
  r.cycle = static_cast<std::int64_t>(model::cycle());
  r.x = op->x;
  called_on[K] = c.object;
  return store_results[K];
}

template <StoreCallee K>
kernel::Task<std::int64_t> store_stand_in(kernel::Ctx c) {
  const std::int64_t result = plain_store_stand_in<K>(c);
  if constexpr (K == AwaitLsqa) {
    retry = c.data<model::inst>()->retry_issue;
    co_await kernel::end_agent();
  }
  co_return result;
}

inline const bool store_stand_ins =
    model::replace_method_for_test<&plain_store_stand_in<RealTag>>(m::mapper::get_real_lrq_srq_inst) &&
    model::replace_method_for_test<&store_stand_in<Delay5Ntf>>(m::mapper::check_delay5_ntf_inst) &&
    model::replace_method_for_test<&store_stand_in<Misaligned>>(m::fx_unit::check_misalligned_store_inst) &&
    model::replace_method_for_test<&store_stand_in<ToLsqa>>(m::mapper::transfer_to_lsqa_inst) &&
    model::replace_method_for_test<&store_stand_in<AwaitLsqa>>(m::mapper::await_lsqa_issue_inst) &&
    model::replace_method_for_test<&store_stand_in<LsqaSrq>>(m::mapper::get_lsqa_srq_inst) &&
    model::replace_method_for_test<&store_stand_in<DstStream>>(m::mapper::vmx_prefetch_stream_inst) &&
    model::replace_method_for_test<&store_stand_in<FinalSrq>>(m::L1Dcache::final_srq_processing_inst) &&
    model::replace_method_for_test<&store_stand_in<MergeDump>>(m::mapper::look_at_lsqa_store_merge_inst) &&
    model::replace_method_for_test<&store_stand_in<DropLsqaTag>>(m::mapper::drop_lsqa_tag_inst) &&
    model::replace_method_for_test<&store_stand_in<ClearIerat>>(m::ifetch_unit::clear_thread_ierat_inst) &&
    model::replace_method_for_test<&store_stand_in<ClearDerat>>(m::L1Dcache::clear_derat_inst);

// The cycle in which a store issued in kIssue generates its address: the
// four-thread build's load-store pipes have no second register-read cycle.
inline constexpr std::int64_t kAgen = kIssue + (model::fx::kShortPipe ? 2 : 3);

// The test name of a case of a table: the letters and digits of its name.
inline std::string case_name(const char* name) {
  std::string s;
  for (const char* p = name; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)) != 0) s += *p;
  return s;
}

class StoreTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    store_calls = {};
    store_results.fill(1);
    called_on = {};
  }

  // A store of thread 0 (the fixture's operation, side 0) issued to the
  // store pipe in cycle kIssue.
  model::inst& store(std::int64_t etype = 0x20) {
    model::inst& op = issued_to(m::fx_unit::lsu_stagen_inst, model::fx::Pipe::Ls);
    op.access = 0;
    op.etype = etype;
    return op;
  }

  // The operation's issue mailbox: entry 5 of the statistics object's.
  void give_mailbox(model::inst& op, std::int64_t go) {
    st->mail[5].go = go;
    ptr_assign(&op.mailbox, header_of(&op), &st->mail[5], header_of(st));
  }
};

}  // namespace store_test
