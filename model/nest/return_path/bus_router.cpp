// The router of the core record's two return buses that no method of the
// model calls: bus announcements and data go to the instruction side
// (`inst_back`, commands up to 2) or the data side (`datu_back`). A bus-1
// announcement made in the same pass as bus 0's is delivered one cycle late
// and remembered, and its data, four cycles on, are checked against it and
// delivered one cycle late too.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kLastInstructionCommand = 2;
constexpr std::int64_t kDataLead = 4;  // cycles from an announcement to its data
constexpr auto kDelaySlots = static_cast<std::int64_t>(std::extent_v<decltype(gps::delayed_valid)>);

// Runs `f` on the return record of the command's side.
template <class F>
void on_side(core& k, std::int64_t cmd, F f) {
  if (cmd <= kLastInstructionCommand)
    f(k.inst_back);
  else
    f(k.datu_back);
}

// One bus's announcement or data, as the router hands them on.
struct Beat {
  std::int64_t cmd, addr, haddr, lmqid, iid, source;
};

void announce(core& k, const Beat& b) {
  on_side(k, b.cmd, [&b](auto& side) {
    side.coming = 1;
    side.addr = b.addr;
    side.Haddr = b.haddr;
    side.lmqid = b.lmqid;
    side.iid = b.iid;
  });
}

void deliver(core& k, const Beat& b) {
  on_side(k, b.cmd, [&b](auto& side) {
    side.valid = 1;
    side.valid_addr = b.addr;
    side.valid_Haddr = b.haddr;
    side.valid_lmqid = b.lmqid;
    side.valid_iid = b.iid;
    side.stat_source = b.source;
  });
}

// The beat the delay agents carry in `a` to `f`.
Beat carried(const gpsctrlx& d) { return {d.a, d.b, d.c, d.d, d.e, d.f}; }
void carry(gpsctrlx& d, const Beat& b) {
  d.a = b.cmd;
  d.b = b.addr;
  d.c = b.haddr;
  d.d = b.lmqid;
  d.e = b.iid;
  d.f = b.source;
}

// Stops the run when the delivered bus-1 data differ from their delayed
// announcement.
void check_against_announcement(const Delayed_valid_tag& r, const Beat& b) {
  const struct {
    const char* what;
    std::int64_t announced, delivered;
  } checks[] = {{"cmds", r.bus1_coming_cmd, b.cmd},     {"addr", r.bus1_coming_addr, b.addr},
                {"Haddr", r.bus1_coming_Haddr, b.haddr}, {"lmqid", r.bus1_coming_lmqid, b.lmqid},
                {"iid  ", r.bus1_coming_iid, b.iid}};
  for (const auto& k : checks) {
    if (k.announced == k.delivered) continue;
    std::fprintf(stderr, " coming/valid mismatch %s %d %d t \n", k.what, as_int(k.announced), as_int(k.delivered));
    java_exit(pass_time());
  }
}

void look_at_veldt_back(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  core* k = deref<core>(g.core_interface);
  if (k == nullptr) {
    kernel::fail_body(15, here().value);
    return;
  }
  const auto t = static_cast<std::int64_t>(cycle());
  const Beat coming0{k->bus0_coming_cmd, k->bus0_coming_addr, k->bus0_coming_Haddr, k->bus0_coming_lmqid,
                     k->bus0_coming_iid, 0};
  const Beat coming1{k->bus1_coming_cmd, k->bus1_coming_addr, k->bus1_coming_Haddr, k->bus1_coming_lmqid,
                     k->bus1_coming_iid, 0};
  if (k->bus0_coming_valid != 0) announce(*k, coming0);
  if (k->bus1_coming_valid != 0) {
    if (k->bus0_coming_valid != 0) {
      carry(d, coming1);
      spawn(methods::gps::delay_coming_bus1_gpsctrlx, c.object);
      g.delayed_valid[(t + kDataLead) % kDelaySlots] = {t + kDataLead, coming1.cmd, coming1.addr, coming1.haddr,
                                                         coming1.lmqid, coming1.iid};
      k->bus1_coming_valid = 0;
    } else {
      announce(*k, coming1);
    }
  }
  if (k->bus0_data_valid != 0)
    deliver(*k, {k->bus0_data_cmd, k->bus0_data_addr, k->bus0_data_Haddr, k->bus0_data_lmqid, k->bus0_data_iid,
                 k->bus0_data_source});
  if (k->bus1_data_valid != 0) {
    const Beat data1{k->bus1_data_cmd, k->bus1_data_addr, k->bus1_data_Haddr, k->bus1_data_lmqid, k->bus1_data_iid,
                     k->bus1_data_source};
    const Delayed_valid_tag& r = g.delayed_valid[t % kDelaySlots];
    if (r.xtime == t) {
      check_against_announcement(r, data1);
      carry(d, data1);
      spawn(methods::gps::delay_data_bus1_gpsctrlx, c.object);
    } else {
      deliver(*k, data1);
    }
  }
  k->bus0_coming_valid = k->bus1_coming_valid = k->bus0_data_valid = k->bus1_data_valid = 0;
}

// The delay agents: one cycle, then the carried announcement or data.
template <void (*Write)(core&, const Beat&)>
Task<> delay_bus1(Ctx c) {
  co_await wait_for(1);
  core* k = deref<core>(c.self<gps>()->core_interface);
  if (k == nullptr) co_await fail(15, here());
  Write(*k, carried(*c.data<gpsctrlx>()));
  co_await end_agent();
}

const bool defined = define_method<&look_at_veldt_back>(methods::gps::look_at_veldt_back_gpsctrlx) &&
                     define_method<&delay_bus1<announce>>(methods::gps::delay_coming_bus1_gpsctrlx) &&
                     define_method<&delay_bus1<deliver>>(methods::gps::delay_data_bus1_gpsctrlx);

}  // namespace
}  // namespace model
