// The slice model's fixed stimulus, standing in for a core's load-store unit:
// one data fetch and then 21 stores written into the core's request slots,
// one step per period as the holdoffs allow; a held step is retried each
// period without limit. The intake of the same core takes each request at its
// next activation.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kFetchCmd = 3;
constexpr std::int64_t kFetchAddr = 0x66666000;
constexpr std::int64_t kFetchLmqid = 6;
constexpr std::int64_t kStoreCmd = 1;

// The stores in order: seven lines 0x11111000 apart, then fourteen more to
// the first (bit 7 clear in each, so all go to slice 0).
constexpr std::int64_t kStoreAddrs[] = {
    0x11111000, 0x22222000, 0x33333000, 0x44444000, 0x55555000, 0x66666000, 0x77777000,
    0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000,
    0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000, 0x11111000};

Task<> driver(Ctx c) {
  core& k = *c.self<core>();
  co_await wait_for(1);
  while (k.dfetch_holdoff != 0) co_await wait_for(1);
  k.lsu0_req.cmd = kFetchCmd;
  k.lsu0_req.addr = kFetchAddr;
  k.lsu0_req.lmqid = kFetchLmqid;
  for (const std::int64_t addr : kStoreAddrs) {
    co_await wait_for(1);
    while (k.dstore_holdoff != 0) co_await wait_for(1);
    k.store_req.cmd = kStoreCmd;
    k.store_req.addr = addr;
  }
}

const bool defined = define_method<&driver>(methods::core::driver_L2ctrl);

}  // namespace
}  // namespace model
