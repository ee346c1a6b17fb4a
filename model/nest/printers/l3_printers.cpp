// The debug printers of the L3 slices on standard error: the command queue
// and the castouts waiting for the banks of slice `n`.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/printers/printers.hpp"

namespace model::nest_printers {
namespace {

using namespace kernel;

template <std::size_t N>
void print_requests(const Request_tag (&requests)[N], std::int64_t count) {
  for (std::int64_t j = 0; j < in_use(count, N); ++j) {
    const Request_tag& r = requests[j];
    std::fprintf(stderr, " num %d req_id %d cmd %d addr %8x Haddrx %8x lmq %d iid %d replace %d \n", w(j),
                 w(r.request_id), w(r.cmd), hex(r.addr), hex(r.Haddr), w(r.lmqid), w(r.iid), w(r.replace));
  }
}

constexpr char kCommands[] = " commands bank %d command_L3_num %d  t %f \n";
constexpr char kCastouts[] = " castout bank %d castout_B3_num %d  t %f \n";

// The headline and the requests of one queue of L3 slice `n`.
template <auto Count, auto Queue, const char* Headline>
void look_at_slice_queue(Ctx c) {
  const std::int64_t n = c.data<gpsctrlx>()->n;
  gps& g = *c.self<gps>();
  if (n < 0 || n >= nest::size_of(g.L3_slice)) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  const L3_slice_tag& s = g.L3_slice[n];
  std::fprintf(stderr, Headline, w(n), w(s.*Count), pass_time());
  print_requests(s.*Queue, s.*Count);
}

const bool defined =
    define_method<&look_at_slice_queue<&L3_slice_tag::command_L3_num, &L3_slice_tag::command, kCommands>>(
        methods::gps::look_at_commands_gpsctrlx) &&
    define_method<&look_at_slice_queue<&L3_slice_tag::castout_B3_num, &L3_slice_tag::castout_B3, kCastouts>>(
        methods::gps::look_at_castouts_gpsctrlx);

}  // namespace
}  // namespace model::nest_printers
