// The nest fixture after the nest's real set-up (cycle 0), with a stand-in for
// the nest's driver that runs chosen steps as sub-calls of its agent in chosen
// cycles, for the tests of the L1.5 and the return path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/nest/l15/l15.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

using model::gps;
using model::gpsctrlx;
using model::Recycle_queue_tag;
using model::Request_tag;
using Cycle = std::uint64_t;

class DriverStepTest : public NestTest {
 protected:
  void SetUp() override;

  // Runs the steps as sub-calls of the driver's agent in cycle t, after
  // `prepare`; returns the last step's result (results() holds them all).
  std::int64_t run_at(Cycle t, std::vector<model::MethodId> steps, std::function<void()> prepare = {});
  static const std::vector<std::int64_t>& results();
  // Runs every cycle up to and including t (no steps of its own).
  void run_through(Cycle t);

  // A data-side transfer of a load on return bus i: announced at t (core
  // queue 9), its data record at t + 4 unless `with_data` is false.
  Recycle_queue_tag& transfer(int bus, Cycle t, std::int64_t id, std::int64_t source, std::int64_t addr,
                              bool with_data = true);

  // The driver agent's words.
  gpsctrlx& words();
};

// The message a placeholder stops with.
std::string not_built(const char* owner_and_name);

// A request record with the fields tests usually set.
Request_tag request(std::int64_t cmd, std::int64_t id, std::int64_t addr, std::int64_t thread = 0);

}  // namespace nest_test
