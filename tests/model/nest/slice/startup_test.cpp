// The start-up of the slice model: what it hands on and starts, and its
// refusals of a model it cannot run (each pointer of the L2, of the cores,
// slices and L3 slices unset or leading to the wrong type, a back stall of 2
// or more, no statistics object). Also the L2's small control methods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/parms/parm_file.hpp"
#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::ExitedWithCode;

// The replacement is done while static objects are initialised, before a test runs, and SetUp
// checks the result. With it a store process started on a slice only logs its start and ends, so
// these tests see which slices were started without running the stores.
const bool stand_ins = record_starts_of<m::slice::process_dstore_L2ctrl>();

class StartUp : public SliceModelTest {
 protected:
  void SetUp() override {
    SliceModelTest::SetUp();
    ASSERT_TRUE(stand_ins);
  }
  // A pointer of an instance of the parameter file, by path.
  static FatPtr& pointer(const char* instance, const std::string& path) {
    // The kernel's own variable lookup resolves the path inside the instance, array indexes
    // included. The result is a reference to the pointer field itself, so a caller can overwrite
    // it in place.
    void* address = nullptr;
    std::int64_t info = 0;
    std::int32_t kind = 0;
    EXPECT_EQ(lookup_var_addr(header_of(lookup_Tvar(instance)), path.c_str(), &address, &info, &kind), 1) << path;
    return *static_cast<FatPtr*>(address);
  }
  static void point(const char* instance, const std::string& path, void* to) {
    // The target's header is stored along with its address. The wrong-type cases depend on this:
    // the pointer then leads to a real object whose type is not the one asked for.
    ptr_assign(&pointer(instance, path), header_of(lookup_Tvar(instance)), to, header_of(to));
  }
};

TEST_F(StartUp, HandsOnTheStatisticsAndStartsAnIntakePerCoreAndAStoreProcessPerSlice) {
  // Set before the start-up runs, because the slices are expected to hold the L2's value
  // afterwards.
  l2->L2_infinite = 1;
  // The method first runs in cycle 5 and the clock now stands at 4, so the values written next are
  // in place when it reads its record.
  model::L2ctrl* d = start_at(5, m::L2::process_L2ctrl, l2);
  *d = {11, 12, 13, 14};
  run_until(5);
  EXPECT_FALSE(has_agent(d));
  for (model::core* k : cpu) EXPECT_EQ(k->stat_.addr, out);
  for (model::slice* s : slices) {
    EXPECT_EQ(s->stat_.addr, out);
    EXPECT_EQ(s->L2_infinite, 1);
  }
  for (model::L3slice* n : L3) EXPECT_EQ(n->stat_.addr, out);
  // The log keeps the order of the starts, so the loop below also pins that slice 0 is started
  // before slice 1, both in the start-up's own cycle.
  const auto stores = started_of(m::slice::process_dstore_L2ctrl);
  ASSERT_EQ(stores.size(), 2u);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(stores[s].object, slices[s]);
    EXPECT_EQ(stores[s].cycle, 5);
    EXPECT_EQ(stores[s].control.m, 14);  // the start-up's own record, all four values
  }
  // The intakes ran their first activation in the start-up's cycle.
  EXPECT_EQ(cpu[1]->lsu1_req.lsu_id, 1);
  // Core 1 and its second load slot are checked because their ids are 1; an id of 0 would look the
  // same as a zeroed field.
  EXPECT_EQ(cpu[1]->store_req.core_id, 1);
  run_until(30);
  EXPECT_EQ(agents_with_data(model::L2ctrl::kTypeId), 2);
  EXPECT_EQ(cpu[0]->sstat_store.store_to_slice, 99999);
}

// A pointer and what breaks it: unset (to = null) or pointing at an object
// of another type; the message names its path from the L2.
struct Broken {
  const char* instance;
  const char* path;
  const char* to;
  // A regular expression that follows the fixed start of the error text, hence the escaped
  // brackets; .* skips wording that other cases already pin.
  const char* message;
};

// The instance and path say where the pointer is broken, the message how the L2 reaches it:
// interconnect of CPU1 is reported as cpu[1].interface.interconnect.
TEST_F(StartUp, RefusesAModelWithAPointerUnsetOrOfTheWrongType) {
  const Broken cases[] = {
      {"L2S", "cpu[0].interface", nullptr, "has no cpu\\[0\\].interface reference; the parameter file must set it"},
      {"L2S", "cpu[1].interface", nullptr, "has no cpu\\[1\\].interface reference; the parameter file must set it"},
      {"L2S", "slice[0].interface", nullptr, "has no slice\\[0\\].interface reference"},
      {"L2S", "slice[1].interface", nullptr, "has no slice\\[1\\].interface reference"},
      {"L2S", "L3[0].interface", nullptr, "has no L3\\[0\\].interface reference"},
      {"L2S", "L3[3].interface", nullptr, "has no L3\\[3\\].interface reference"},
      {"CPU0", "interconnect", nullptr, "has no cpu\\[0\\].interface.interconnect reference"},
      {"CPU1", "interconnect", nullptr, "has no cpu\\[1\\].interface.interconnect reference"},
      {"SLICE0", "interconnect", nullptr, "has no slice\\[0\\].interface.interconnect reference"},
      {"SLICE1", "interconnect", nullptr, "has no slice\\[1\\].interface.interconnect reference"},
      {"L3S1", "source_L2", nullptr, "has no L3\\[1\\].interface.source_L2 reference"},
      {"L3S2", "source_L2", nullptr, "has no L3\\[2\\].interface.source_L2 reference"},
      {"L2S", "cpu[1].interface", "SLICE1",
       "has a cpu\\[1\\].interface reference to SLICE1 \\(type slice\\); the parameter file must point it at a "
       "structure of type core"},
      {"L2S", "slice[0].interface", "CPU0",
       "has a slice\\[0\\].interface reference to CPU0 \\(type core\\).*type slice"},
      {"L2S", "L3[2].interface", "OUT", "has a L3\\[2\\].interface reference to OUT \\(type stat\\).*type L3slice"},
      {"CPU1", "interconnect", "CPU0",
       "has a cpu\\[1\\].interface.interconnect reference to CPU0 \\(type core\\).*type L2"},
      {"SLICE0", "interconnect", "OUT", "has a slice\\[0\\].interface.interconnect reference to OUT.*type L2"},
      {"L3S3", "source_L2", "L3S0",
       "has a L3\\[3\\].interface.source_L2 reference to L3S0 \\(type L3slice\\).*type L2"},
      {"L2S", "stat", "CPU0", "has a stat reference to CPU0 \\(type core\\).*type stat"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(std::string(c.instance) + "." + c.path);
    // The pointer is broken in the test process itself while only a child process exits, so each
    // case needs a fresh model or it would inherit the breakage of the one before.
    restart();
    // A misspelt target would be looked up as null and quietly turn a wrong-type case into an
    // unset one.
    ASSERT_TRUE(c.to == nullptr || lookup_Tvar(c.to) != nullptr);
    point(c.instance, c.path, c.to ? lookup_Tvar(c.to) : nullptr);
    start_at(5, m::L2::process_L2ctrl, l2);
    // The death test runs cycle 5 in a child process; the parent stays in cycle 4 with the agent
    // still waiting.
    EXPECT_EXIT(run_until_stop(5), ExitedWithCode(1), std::string("ERROR: the slice L2 model's L2 ") + c.message);
  }
}

// The limit is checked from both sides: 1 is accepted and 2 refused. A back stall of -1 is refused
// too, and since the pattern wants digits right after the blank, it must be printed without a
// sign.
TEST_F(StartUp, RefusesABackStallOf2OrMore) {
  const struct {
    const char* which;
    int c, s;
    std::int64_t back;
    bool refused;
  } cases[] = {{"inst_stall", 1, 0, 2, true},
               {"datu_stall", 0, 1, 2, true},
               {"inst_stall", 0, 0, 1, false},
               {"datu_stall", 1, 1, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.which) + " " + std::to_string(c.back));
    restart();
    // Bound by reference, so that the stall is written into the L2 and not into a copy.
    auto& stalls = std::string(c.which) == "inst_stall" ? l2->inst_stall : l2->datu_stall;
    stalls[c.c][c.s].back = c.back;
    start_at(5, m::L2::process_L2ctrl, l2);
    if (!c.refused) {
      run_until(5);
      // One recorded start per slice shows that the start-up got past its checks and did its work.
      EXPECT_EQ(started().size(), 2u);
      continue;
    }
    EXPECT_EXIT(run_until_stop(5), ExitedWithCode(1),
                std::string("ERROR: the slice L2 model's L2 has ") + c.which + "\\[" + std::to_string(c.c) + "\\]\\[" +
                    std::to_string(c.s) + "\\].back [0-9]+; a back stall must be 0 or 1");
  }
}

// An unset statistics pointer ends in the general runtime error, not in the message naming a path;
// that message comes for a stat pointer of the wrong type, as in the table above.
TEST_F(StartUp, WithoutAStatisticsObjectStopsWithRuntimeError15) {
  point("L2S", "stat", nullptr);
  start_at(5, m::L2::process_L2ctrl, l2);
  EXPECT_EXIT(run_until_stop(5), ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(StartUp, TheNoticeAndTheEmptyTracePointEndAtOnceAndTheIdleAgentStays) {
  // Capturing starts before the method's cycle and ends right after it, so the comparison covers
  // the whole of what was written to stderr.
  testing::internal::CaptureStderr();
  model::L2ctrl* notice = start_at(5, m::L2::seltra_L2ctrl, l2);
  run_until(5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " called tamsel_model_init \n");
  EXPECT_FALSE(has_agent(notice));
  model::req* trace = start<model::req>(m::L2::ref_trace_store_putaway_req, l2);
  model::L2ctrl* idle = start<model::L2ctrl>(m::L2::scroll_pipe_update_L2ctrl, l2);
  // The long run separates the two agents: the trace agent must be gone, while the idle one must
  // still exist without having ended by itself.
  run_until(50);
  EXPECT_FALSE(has_agent(trace));
  EXPECT_TRUE(has_agent(idle));
}

}  // namespace
}  // namespace slice_test
