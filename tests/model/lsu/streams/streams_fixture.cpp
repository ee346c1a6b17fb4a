#include "tests/model/lsu/streams/streams_fixture.hpp"

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace streams_test {

std::vector<std::string> calls;
std::int64_t page_answer = 0;

namespace {

kernel::Task<std::int64_t> crosses_page(kernel::Ctx c) {
  calls.push_back("page:" + std::to_string(c.data<model::inst>()->v) + "@" + std::to_string(model::cycle()));
  co_return page_answer;
}

kernel::Task<> stride_check(kernel::Ctx c) {
  calls.push_back("stride:" + std::to_string(c.data<model::inst>()->stage) + "@" + std::to_string(model::cycle()));
  co_return;
}

const bool replaced = model::replace_method_for_test<&crosses_page>(m::L2cache::crosses_page_inst) &&
                      model::replace_method_for_test<&stride_check>(m::fx_unit::stride_N_check_inst);

}  // namespace

void StreamsTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  calls.clear();
  page_answer = 0;
  fxu = instance<model::fx_unit>("FXU0");
  l1 = instance<model::L1Dcache>("L1D");
  st = instance<model::stat_>("OUT");
  rec = kept_record<model::inst>();
}

std::vector<std::string> StreamsTest::bad_row_counts() const {
  std::vector<std::string> bad;
  for (int r = 0; r < kL1Rows; ++r) {
    int n = 0;
    // Counts marked cells, not the sum of want, so a want of 2 still adds one.
    for (int s = 0; s < kStreams; ++s) n += l1->L1_offset[r][s].want != 0;
    if (n != l1->L1_line_offsets[r].count) bad.push_back("L1 " + std::to_string(r));
  }
  for (int r = 0; r < kL2Rows; ++r) {
    int n = 0;
    for (int s = 0; s < kStreams; ++s) n += l1->L2_offset[r][s].want != 0;
    if (n != l1->L2_line_offsets[r].count) bad.push_back("L2 " + std::to_string(r));
  }
  return bad;
}

}  // namespace streams_test
