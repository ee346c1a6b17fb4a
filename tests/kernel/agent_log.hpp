// What the scheduling tests' agents did and when, in one log, and the fixture
// that starts each test with an empty log and one object to run on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/kernel_fixture.hpp"

namespace kernel_test {

using Events = std::vector<std::string>;
inline Events events;

// Logs "<what><agent id>@<pass time>#<cycle count>"; the id is the agent
// data's first number.
inline void note(const kernel::Ctx& c, const char* what) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld@%g#%llu", what, static_cast<long long>(node(c.agent_data)->x[0]),
                kernel::pass_time(), static_cast<unsigned long long>(kernel::running.agent->cycle_count));
  events.emplace_back(text);
}

class AgentLogTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    events.clear();
    object = make(kernel::type_id::ifetch_unit);
  }

  Header* object = nullptr;
};

}  // namespace kernel_test
