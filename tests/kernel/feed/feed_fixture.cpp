#include "tests/kernel/feed/feed_fixture.hpp"

#include <unistd.h>

#include <vector>

#include "decode/opcode/opcode.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/trace_feed.hpp"

namespace feed_test {

void FeedTest::SetUpTestSuite() {
  // The trace adapter reads "decode.map" and "quorl.arch" from the working directory.
  ASSERT_EQ(chdir(CORVANE_DATA_DIR), 0);
  opc_init();  // as the run driver does at start-up
}

void FeedTest::SetUp() {
  kernel::run_parameters = kernel::RunParameters{};
  // No read-ahead: each refill stops after one instruction unless a test sets it.
  kernel::run_parameters.correct_path_adv = 0;
  feed::feed_state() = feed::FeedState{};
  reader = std::make_unique<model::trace_read>();
  stat = std::make_unique<model::stat_>();
  model::trace_read& t = *reader;
  t.first_read = 1;
  t.head_count = t.tail_count = 1;
  keep_ring_from(0, 0);  // no completion behind the head unless a test keeps records
  for (model::Kill_on_tag& k : stat->kill_on) k.count = 1000000000;
  driver::stat_object = stat.get();
  driver::trace_readers[0] = reader.get();
  driver::scroll_window = 0;
  driver::rearrange_mode = 0;
  driver::max_inst = 1000000;
}

void FeedTest::TearDown() {
  // A trace left unfinished gives its descriptor back.
  for (zaravi_workload_handle_type& wh : driver::driver_parameters.whs)
    if (wh.qtfile != ZARAVI_INVALID_FDESCR && !reader->end_of_trace) ZARAVI_Fclose(wh.qtfile);
  driver::stat_object = nullptr;
  driver::trace_readers[0] = nullptr;
  keep_ring_from(0, 0);
  kernel::run_parameters = kernel::RunParameters{};
}

std::string FeedTest::trace_path(const std::string& name) const {
  std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : test)
    if (c == '/') c = '_';  // parameterised tests
  return testing::TempDir() + "feed_" + test + "_" + name + ".zt";
}

void FeedTest::open(const std::string& path) {
  std::vector<std::string> words = {"model", "--WORKLOAD", "-format", "zaravi", "-name", path, "--DRIVER", "-name",
                                    "feed"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int driver_argc = 0;
  char** driver_argv = nullptr;
  testing::internal::CaptureStderr();
  zaravi_driverparms_type& workloads = driver::driver_parameters;
  workloads = zaravi_driverparms_type{};
  zaraviinit(static_cast<int>(words.size()), argv.data(), &workloads, &driver_argc, &driver_argv);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(workloads.number_of_traces, 1);
}

int FeedTest::fill() {
  testing::internal::CaptureStdout();
  const int result = fill_inst_buffer(reader.get(), 1.0);
  out = testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace feed_test
