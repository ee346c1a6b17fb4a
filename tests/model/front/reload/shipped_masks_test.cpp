// The shipped thread masks with the reload's installs and the access agent's
// directory rules: a thread finds the lines it installs, the threads of a
// class share a line, an EA alias between two threads with different real
// lines leaves each with a copy of its own that it hits, and a thread left
// with two ways of one line, which the four-thread look-up does not search,
// asks the nest for it.
#include "model/front/fetch/l1i_access.hpp"
#include "model/front/l1i_masks/masks.hpp"
#include "tests/model/front/reload/reload_fixture.hpp"

namespace reload_test {
namespace {

using model::fetch::kBuild;
using model::fetch::kNoWay;
using model::fetch::RealLine;

constexpr std::int64_t kOtherReal = 0x91000;

inline kernel::Task<> reduce_caller(kernel::Ctx c) { co_await model::call(m::L1Icache::reduce_valids_ref, c.object); }
const bool caller_registered = kernel::register_method<&reduce_caller>(
    kernel::type_id::L1Icache, "shipped_masks_reduce_caller", kernel::type_id::ref, 990241);

class ShippedMasks : public ReloadTest {
 protected:
  std::int64_t ea_tag() const { return model::fetch::l1i_ea_tag_of(kEa); }
  static RealLine line(std::int64_t real) { return {model::fetch::l1i_real_tag_of(real), kRealB}; }

  // Thread t's request for the line at `real` and the return of its sector 0.
  void install(int t, std::int64_t real) {
    request(t, 0, 1, real);
    returned(cycle_, {&sector(t, 0, real)});
    cycle_ += 2;
    run_until(cycle_ - 1);
  }

  // The way thread t's EA search finds (kNoWay: none).
  std::int64_t found(int t) { return model::fetch::first_ea_match(set_of(), ea_tag(), ic->thread[t].bits); }

  bool hits(int t, std::int64_t real) {
    const std::int64_t w = found(t);
    return w != kNoWay && model::fetch::holds(set_of()[w], line(real)) && set_of()[w].sector[0].valid == 1;
  }

  // The access agent's EA alias: the thread comes off the way it found.
  void take_off_alias(int t, std::int64_t real) {
    const std::int64_t bits = ic->thread[t].bits;
    const std::int64_t w = model::fetch::ea_alias(set_of(), ea_tag(), bits, line(real));
    if (w == kNoWay) return;
    if (kBuild.direct_alias_clear) {
      set_of()[w].trace_field &= ~bits;
      return;
    }
    model::ref& r = *kept_record<model::ref>();
    r.trace = t;
    r.a = set_index();
    r.x = w;
    run_until(cycle_ - 1);
    T_inject(&r, ic, &kernel::MethodOf<&reduce_caller>::entry, 1.0);
    run_until(cycle_++);
  }

  std::int64_t cycle_ = 10;
};

TEST_F(ShippedMasks, AThreadFindsTheLinesItInstalls) {
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    restart();
    cycle_ = 10;
    install(t, kReal);
    EXPECT_TRUE(hits(t, kReal)) << t;
  }
}

TEST_F(ShippedMasks, TheThreadsOfAClassShareALineAndTheOtherClassDoesNot) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  install(0, kReal);
  const std::int64_t way = found(0);
  for (int t = 1; t < CORVANE_THREADS; ++t) {
    const bool same_class = model::l1i_masks::thread_class(t) == 0;
    if (same_class) {
      EXPECT_EQ(found(t), way) << t;
    } else if (CORVANE_THREADS == 4 || t == 2 || t == 3 || t == 6) {
      EXPECT_EQ(found(t), kNoWay) << t;  // mask 10 of thread 7 lies in class 0's union
    }
  }
}

TEST_F(ShippedMasks, AfterAnEaAliasEachThreadHitsACopyOfItsOwnLine) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  install(0, kReal);
  const struct {
    int thread;
    std::int64_t real;
  } fetches[] = {{1, kOtherReal}, {0, kReal}};
  for (int round = 0; round < 3; ++round)
    for (const auto& f : fetches) {
      if (hits(f.thread, f.real)) continue;
      take_off_alias(f.thread, f.real);
      install(f.thread, f.real);
    }
  EXPECT_TRUE(hits(0, kReal));
  EXPECT_TRUE(hits(1, kOtherReal));
  EXPECT_NE(found(0), found(1));
}

// Thread 1 alternates between two real lines under the EA tag of thread 0's
// line: each EA alias takes thread 1 off a way and each install gives the new
// way the class's mask, so its install of thread 0's line leaves thread 0 a
// second way of that line once thread 0 has come off the way of the other.
TEST_F(ShippedMasks, AThreadWithTwoWaysOfItsLineAsksTheNestWhereItsLookUpMisses) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  install(0, kReal);
  const struct {
    int thread;
    std::int64_t real;
  } fetches[] = {{1, kOtherReal}, {1, kReal}};
  for (const auto& f : fetches) {
    take_off_alias(f.thread, f.real);
    install(f.thread, f.real);
  }
  take_off_alias(0, kReal);
  const std::int64_t bits = ic->thread[0].bits;
  std::int64_t holding = 0;
  for (const model::Dir3_tag& w : set_of())
    holding += model::fetch::ea_match(w, ea_tag(), bits) && model::fetch::holds(w, line(kReal)) ? 1 : 0;
  EXPECT_EQ(holding, 2);
  // The builds that count the matching ways do not search the set, so the
  // look-up misses; the others search it and hit the first way.
  const bool searched = !kBuild.ea_match_count;
  if (searched) EXPECT_TRUE(hits(0, kReal));

  model::ref& r = *kept_record<model::ref>();
  r.trace = 0;
  r.addr = kEa;
  r.z = ea_tag();
  r.r_addr_a = kReal;
  r.r_addr_b = kRealB;
  model::fetch::Access a{*ifu, r, ifu->decode_buf[0], *ic, *model::deref<model::gps>(ifu->newgps), *st, 0};
  // Looking up again gives the line only where the look-up finds it.
  EXPECT_EQ(model::fetch::new_request(a, cycle_).kind,
            searched ? model::fetch::Next::Relookup : model::fetch::Next::Request);
}

}  // namespace
}  // namespace reload_test
