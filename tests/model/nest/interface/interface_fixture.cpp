/*
 * Runs chosen model methods at chosen cycles and hands their results back to the test. A test
 * stores steps under a cycle, the kernel runs up to that cycle, and the driver coroutine finds the
 * entry, runs it and leaves the last result behind. The two sides share function-local statics,
 * which SetUp empties before each test.
 */
#include "tests/model/nest/interface/interface_fixture.hpp"

namespace nest_if_test {
namespace {

struct Script {
  std::vector<model::MethodId> steps;
  std::function<void()> prepare;
};

std::map<std::int64_t, Script>& script() {
  static std::map<std::int64_t, Script> s;
  return s;
}

std::int64_t& last_result() {
  static std::int64_t r = 0;
  return r;
}

gpsctrlx*& driver_words() {
  static gpsctrlx* w = nullptr;
  return w;
}

kernel::Task<> scripted_driver(kernel::Ctx c) {
  driver_words() = c.data<gpsctrlx>();
  for (;;) {
    // The lookup needs an exact match: if steps begun in cycle 10 take three cycles, the next look
    // is at 14 and an entry for 12 never runs.
    if (auto it = script().find(static_cast<std::int64_t>(model::cycle())); it != script().end()) {
      if (it->second.prepare) it->second.prepare();
      // The copy keeps the steps alive while a call is suspended, even if the script changes
      // meanwhile.
      const std::vector<model::MethodId> steps = it->second.steps;
      for (const model::MethodId id : steps) last_result() = co_await model::call(id, c.object);
    }
    co_await kernel::wait_for(1);
  }
}

}  // namespace

bool script_the_driver() {
  return model::replace_method_for_test<&scripted_driver>(m::gps::core_L2_interface_gpsctrlx);
}

std::vector<Reached>& reached() {
  static std::vector<Reached> r;
  return r;
}

// Returns copies in order of arrival, which outlive a later clear of the record.
std::vector<Reached> reached_of(model::MethodId id) {
  std::vector<Reached> out;
  for (const Reached& r : reached())
    if (r.method == id.index) out.push_back(r);
  return out;
}

std::map<std::int32_t, std::int64_t>& answers() {
  static std::map<std::int32_t, std::int64_t> a;
  return a;
}

std::map<std::int32_t, std::function<void(gpsctrlx&)>>& effects() {
  static std::map<std::int32_t, std::function<void(gpsctrlx&)>> e;
  return e;
}

void NestTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  script().clear();
  reached().clear();
  answers().clear();
  effects().clear();
  driver_words() = nullptr;
  g = instance<gps>("NEWG");
  st = instance<model::stat_>("OUT");
  io = instance<model::core>("CORE");
  dc = instance<model::L1Dcache>("L1D");
}

void NestTest::start_driver() { start<gpsctrlx>(m::gps::core_L2_interface_gpsctrlx, g); }

std::int64_t NestTest::run_at(std::int64_t t, std::vector<model::MethodId> steps, std::function<void()> prepare) {
  EXPECT_GT(t, last_cycle()) << "cycle " << t << " has passed";
  script()[t] = Script{std::move(steps), std::move(prepare)};
  // Cleared first, so an empty step list returns 0 rather than an earlier run's result.
  last_result() = 0;
  run_until(t);
  return last_result();
}

void NestTest::stop_at(std::int64_t t, std::vector<model::MethodId> steps, std::function<void()> prepare) {
  script()[t] = Script{std::move(steps), std::move(prepare)};
  run_until_stop(t);
}

// Usable only once the started driver has first run; until then the pointer is null.
gpsctrlx& NestTest::words() { return *driver_words(); }

std::string not_built(const char* owner_and_name) {
  return std::string("ERROR: model method ") + owner_and_name + " is not built yet";
}

}  // namespace nest_if_test
