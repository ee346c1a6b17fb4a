// The L2's front end of a fetch: it numbers the request, folds the data-fetch
// commands into command 3 with flags, picks the slice, paces the load queue of
// the request's side and waits the request stall; and the echo of a request
// as one of the next core.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

// A core command that the front end folds into a data fetch, with its flags.
struct Fold {
  std::int64_t cmd;
  std::int64_t req::*flags[2];
};

constexpr Fold kFolds[] = {
    {5, {&req::no_data_to_core, nullptr}},         {6, {&req::no_data_to_core, &req::force_L2_miss}},
    {7, {&req::PTEG_fetch, nullptr}},              {8, {&req::PTEG_fetch, &req::no_data_to_core}},
    {9, {&req::stcx, nullptr}},                    {10, {&req::cancelled, nullptr}},
};

constexpr std::int64_t kGoSpacing = 4;  // cycles between load-queue go times of one side

void fold(req& r) {
  for (const Fold& f : kFolds)
    if (r.cmd == f.cmd) {
      r.cmd = 3;
      for (std::int64_t req::*flag : f.flags)
        if (flag) r.*flag = 1;
    }
  if (r.NS_prefetch_count != 0) r.cmd = 3;
}

Task<> spec_fetch(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  r.bypass_disabled = core_at(l, r.core_id).disable_bypass;
  r.seq = ++l.seq_num;
  fold(r);
  r.source = 1;
  r.rej_cause = 0;
  r.ccreate_time = static_cast<std::int64_t>(now());
  r.dbus_type = r.count = r.prearb_Qing = r.L2arb_Qing = 0;
  r.rej_rcq_full_Qing = r.rej_rcq_cmp_Qing = r.rej_stq_cmp_Qing = r.pacing_Qing = 0;
  r.L2_pass[0].latency = r.L2_pass[1].latency = 0;
  r.slice_id = static_cast<std::int64_t>(slice_of(u(r.addr)));
  r.try_time = r.ccreate_time;
  if (!is_fetch(r.cmd)) co_await unhandled_value();
  const Inst_stall_tag& stall = stall_of(l, r);
  std::int64_t& go = data_side(r.cmd) ? l.prev_d_ldq_go_time : l.prev_i_ldq_go_time;
  r.i = static_cast<std::int64_t>(now() + u(stall.req) + u(stall.back));
  if (u(r.i) >= u(go) + kGoSpacing) {
    r.ldq_delay = 0;
  } else {
    if (r.cancelled != 0 && r.cancelled != 1) co_await unhandled_value();
    if (data_side(r.cmd) && r.cancelled == 1) co_await transfer(methods::L2::finished_req, c.object);
    r.ldq_delay = static_cast<std::int64_t>(u(go) + kGoSpacing - u(r.i));
  }
  go = r.i + r.ldq_delay;
  if (stall.req != 0) co_await wait_for(stall.req);
  co_await transfer(methods::slice::spec_fetch_req, l.slice[r.slice_id].interface);
}

// Only a request of core 0 in directory half 0 has a next core and a next
// half in the two-entry tables the echo indexes.
Task<> echo_spec_fetch(Ctx c) {
  req& r = *c.data<req>();
  if (r.core_id != 0 || r.L2echo != 0)
    nest::stop(
        "ERROR: the slice L2 model cannot echo request %lld of core %lld with L2echo %lld; only a request of core 0 "
        "with L2echo 0 has a next core\n",
        static_cast<long long>(r.seq), static_cast<long long>(r.core_id), static_cast<long long>(r.L2echo));
  ++r.core_id;
  ++r.Haddr;
  ++r.L2echo;
  co_await wait_for(0);
  co_await transfer(methods::L2::spec_fetch_req, c.self<slice>()->interconnect);
}

const bool defined = define_method<&spec_fetch>(methods::L2::spec_fetch_req) &&
                     define_method<&echo_spec_fetch>(methods::slice::echo_spec_fetch_req);

}  // namespace
}  // namespace model
