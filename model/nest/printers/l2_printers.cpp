// The debug printers of the L2 side of the nest on standard error: the L2
// read/claim machines, the blocked congruence classes, the reload queue, the
// ways of one class, the core queues with the L2 interface, and the store
// gathering directory.
#include <unistd.h>

#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/printers/printers.hpp"

namespace model::nest_printers {
namespace {

using namespace kernel;

inline constexpr std::int64_t kL2Classes = std::extent_v<decltype(gps::L2_dir)>;
inline constexpr int kL2Ways = std::extent_v<decltype(gps::L2_dir), 1>;
inline constexpr int kReloadQueue = 1;  // the L2 cache-array queue of the reloads

// The L2 read/claim machines of slice `n`. The nest has one L2 slice; callers
// that stop the run pass their own `n` (an L3 slice, say), and get its
// machines all the same.
void look_at_rcs(Ctx c) {
  const gps& g = *c.self<gps>();
  const std::int64_t n = c.data<gpsctrlx>()->n;
  const L2_slice_tag& slice = g.L2_slice[n >= 0 && n < nest::size_of(g.L2_slice) ? n : 0];
  std::fprintf(stderr, " rc list t %f \n", pass_time());
  std::fprintf(stderr, " rcs \n");
  for (int i = 0; i < nest::size_of(slice.rc); ++i) {
    const Request_tag& r = slice.rc[i];
    std::fprintf(stderr, " num %d cmd %d state %d loc %d request_id %8d cast_out %d ", i, w(r.cmd), w(r.state),
                 w(r.location), w(r.request_id), w(r.cast_out));
    std::fprintf(stderr, "addr %8x %8x ready %d count %d iid %d \n", hex(r.addr), hex(r.Haddr), w(r.ready_time),
                 w(r.count), w(r.iid));
  }
  std::fflush(stderr);
  fsync(fileno(stderr));
}

void look_at_L2_access(Ctx c) {
  const gps& g = *c.self<gps>();
  std::fprintf(stderr, " L2 acc list t %f \n", pass_time());
  for (std::int64_t cg = 0; cg < kL2Classes; ++cg)
    if (g.L2_dir_access[cg].blocked != 0) std::fprintf(stderr, " num %d blockid %d \n", w(cg), w(g.L2_dir_access[cg].blocked));
}

// The words of a reload after its lead ("stage1" or its number).
void print_reload(const Request_tag& r) {
  std::fprintf(stderr, " req_id %d cmd %d addr %8x Haddrx %8x cast_out %d ready %d dcbz %d \n", w(r.request_id),
               w(r.cmd), hex(r.addr), hex(r.Haddr), w(r.cast_out), w(r.ready_time), w(r.dcbz));
}

void look_at_L2_reloads(Ctx c) {
  const gps& g = *c.self<gps>();
  const L2_cac_queue_tag& q = g.L2_cac_queue[kReloadQueue];
  std::fprintf(stderr, " L2 reload num %d  t %f \n", w(q.request_num), pass_time());
  if (const Request_tag& stage1 = g.L2_cac_stage1[kReloadQueue]; stage1.cmd != 0) {
    std::fprintf(stderr, " stage1");
    print_reload(stage1);
  }
  for (std::int64_t j = 0; j < in_use(q.request_num, nest::size_of(q.request)); ++j) {
    std::fprintf(stderr, " num %d", w(j));
    print_reload(q.request[j]);
  }
}

// The ways of the class (`a` >> 7) of address `a`, unhashed, in this build's
// number of classes.
void look_at_L2_cg(Ctx c) {
  const gps& g = *c.self<gps>();
  const std::int64_t a = c.data<gpsctrlx>()->a;
  const std::int64_t cg = (a >> 7) & (kL2Classes - 1);
  std::fprintf(stderr, " L2 addr %8x cg %8x t %f \n", hex(a), hex(cg), pass_time());
  for (int way = 0; way < kL2Ways; ++way) {
    const L2_dir_tag& e = g.L2_dir[cg][way];
    std::fprintf(stderr, " slot %d addr %8x Haddr %8x ts %9d  cmdx %d valid %d lru %d  install id %d \n", way,
                 hex(e.addrx), hex(e.Haddrx), w(e.tstamp), w(e.cmdx), w(e.valid), w(e.lru), w(e.install_id));
  }
}

// The requests with a command among the first `count` of a queue.
template <std::size_t N>
void print_requests(const Request_tag (&requests)[N], std::int64_t count) {
  for (std::int64_t j = 0; j < in_use(count, N); ++j) {
    const Request_tag& r = requests[j];
    if (r.cmd == 0) continue;
    std::fprintf(stderr, "    num %d req_id %d cmd %d slc %d addr %8x Haddrx %8x lmq %d iid %d \n", w(j),
                 w(r.request_id), w(r.cmd), w(r.slice), hex(r.addr), hex(r.Haddr), w(r.lmqid), w(r.iid));
  }
}

void look_at_interface(Ctx c) {
  const gps& g = *c.self<gps>();
  for (int i = 0; i < nest::size_of(g.L2_interface); ++i) {
    const L2_interface_tag& s = g.L2_interface[i];
    std::fprintf(stderr, " slice %d holdl %d holds %d rc %d t %f \n", i, w(s.hold_load), w(s.hold_store),
                 w(s.rc_available), pass_time());
  }
  for (int q = 0; q < nest::size_of(g.core_queue); ++q) {
    const Core_queue_tag& queue = g.core_queue[q];
    std::fprintf(stderr, " core queue %d request_num %d t %f \n", q, w(queue.request_num), pass_time());
    print_requests(queue.request, queue.request_num);
  }
  std::fprintf(stderr, " gather_request %d t %f \n", w(g.gather_request_num), pass_time());
  print_requests(g.gather_request, g.gather_request_num);
  std::fprintf(stderr, "\n");
}

// The valid entries of the gathering directory for requester `o`, each with
// the byte maps of its sectors.
void look_at_gather_dir(Ctx c) {
  const gps& g = *c.self<gps>();
  std::fprintf(stderr, "\n gather dir requester %d  t %f \n", w(c.data<gpsctrlx>()->o), pass_time());
  for (int cg = 0; cg < nest::size_of(g.gather_dir); ++cg)
    for (int ass = 0; ass < nest::size_of(g.gather_dir[cg]); ++ass) {
      const Gather_dir_tag& e = g.gather_dir[cg][ass];
      if (e.valid == 0) continue;
      std::fprintf(stderr, " cg %2d ass %2d iid %8d valid %d tstamp %d Haddr %8x tag %8x sectors %d ", cg, ass,
                   w(e.request_id), w(e.valid), w(e.tstamp), hex(e.Haddrx), hex(e.tag), w(e.sector_num));
      for (const Sector_tag& s : e.sector) std::fprintf(stderr, "    %8x ", hex(s.byte_map));
      std::fputc('\n', stderr);
    }
}

const bool defined = define_method<&look_at_rcs>(methods::gps::look_at_rcs_gpsctrlx) &&
                     define_method<&look_at_L2_access>(methods::gps::look_at_L2_access_gpsctrlx) &&
                     define_method<&look_at_L2_reloads>(methods::gps::look_at_L2_reloads_gpsctrlx) &&
                     define_method<&look_at_L2_cg>(methods::gps::look_at_L2_cg_gpsctrlx) &&
                     define_method<&look_at_interface>(methods::gps::look_at_interface_gpsctrlx) &&
                     define_method<&look_at_gather_dir>(methods::gps::look_at_gather_dir_gpsctrlx);

}  // namespace
}  // namespace model::nest_printers
