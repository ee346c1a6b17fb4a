// The debug printers of the L1.5 store queue on standard error: every entry
// with the stage-0 records, the store-conditional in progress and the oldest
// sync, and the entries of the store-prefetch pre-queue.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"
#include "model/nest/printers/printers.hpp"

namespace model::nest_printers {
namespace {

using namespace kernel;

// Sub-commands above 5 are the syncs.
inline constexpr std::int64_t kLastStoreSubCmd = 5;

// The line of one store-queue entry; `tail` prints its numbers too.
void print_entry(int num, const Request_tag& e, bool tail) {
  std::fprintf(stderr, "num %2d cmd %d sub %d addr %8x Haddr %8x state %d ready %d id %d thread %d master %d ", num,
               w(e.cmd), w(e.sub_cmd), hex(e.addr), hex(e.Haddr), w(e.state), w(e.ready_time), w(e.request_id),
               w(e.thread_id), w(e.master));
  if (tail) std::fprintf(stderr, "number %d elig %d ", w(e.number), w(e.elig));
  std::fputc('\n', stderr);
}

void print_headline(const char* title, const gpsctrlx& d) {
  std::fprintf(stderr, " %s \n", title);
  std::fprintf(stderr, " L15 store q requester %d  t %f \n", w(d.o), pass_time());
}

// The first thread with a store-conditional in progress; thread 0 (with its
// count 0) when none is.
int stwcx_thread(const gps& g) {
  for (int tr = 0; tr < nest::size_of(g.stage0_stwcx); ++tr)
    if (g.stage0_stwcx[tr].in_progress != 0) return tr;
  return 0;
}

// The smallest request id of the syncs in the store queue; 0 when it holds
// none.
std::int64_t oldest_sync(const gps& g) {
  std::int64_t id = 0;
  for (const Request_tag& e : g.L1_5_store_q)
    if (e.cmd != 0 && e.sub_cmd > kLastStoreSubCmd && (id == 0 || e.request_id < id)) id = e.request_id;
  return id;
}

void look_at_store_q(Ctx c) {
  const gps& g = *c.self<gps>();
  print_headline("store q", *c.data<gpsctrlx>());
  for (int k = 0; k < l15::kStoreQueue; ++k) print_entry(k, g.L1_5_store_q[k], true);
  std::fprintf(stderr, " stage0 \n");
  for (int k = 0; k < l15::kStoreGroups; ++k) print_entry(l15::kStoreQueue + k, g.stage0_L1_5[k], true);
  const int tr = stwcx_thread(g);
  std::fprintf(stderr, " stwcx in_progress tr %d %d \n", tr, w(g.stage0_stwcx[tr].in_progress));
  std::fprintf(stderr, " sync %d \n", w(oldest_sync(g)));
}

void look_at_store_q_pre(Ctx c) {
  const gps& g = *c.self<gps>();
  print_headline("store q prefetch", *c.data<gpsctrlx>());
  for (int k = 0; k < l15::kStoreQueue; ++k) print_entry(k, g.L1_5_store_q_pre[k], false);
}

const bool defined = define_method<&look_at_store_q>(methods::gps::look_at_store_q_gpsctrlx) &&
                     define_method<&look_at_store_q_pre>(methods::gps::look_at_store_q_pre_gpsctrlx);

}  // namespace
}  // namespace model::nest_printers
