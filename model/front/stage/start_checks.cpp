#include "model/front/stage/start_checks.hpp"

#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::stage {
namespace {

constexpr std::int64_t kThreadTables = std::extent_v<decltype(stat_::decoder)>;
constexpr std::int64_t kLmqRing = std::extent_v<decltype(L1Dcache::tLMQ), 1>;

void check_pattern(const Thread_tag (&pattern)[32], const char* name) {
  for (int k = 0; k < 32; ++k) {
    const std::int64_t thread = pattern[k].thread;
    if (thread >= 0 && thread < kThreadTables) continue;
    std::fprintf(stderr, "ERROR: %s[%d].thread = %lld names no hardware thread (0 to %lld)\n", name, k,
                 static_cast<long long>(thread), static_cast<long long>(kThreadTables - 1));
    java_exit(kernel::pass_time());
  }
}

}  // namespace

void check_core_settings(const fetch::Unit& u) {
  check_pattern(u.cmpl->smt_ifetch_cycle_pattern, "smt_ifetch_cycle_pattern");
  check_pattern(u.cmpl->smt_decode_cycle_pattern, "smt_decode_cycle_pattern");
  const std::int64_t d = u.dcache->delay_lmq_info;
  if (d >= 0 && d < kLmqRing) return;
  std::fprintf(stderr, "ERROR: delay_lmq_info = %lld lies outside the %lld-entry ring of load-miss-queue views (0 to %lld)\n",
               static_cast<long long>(d), static_cast<long long>(kLmqRing), static_cast<long long>(kLmqRing - 1));
  java_exit(kernel::pass_time());
}

}  // namespace model::stage
