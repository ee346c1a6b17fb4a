// The four software prefetch streams of the vector data-stream instructions:
// a dst sets up its stream from its start address and control word (block
// size, count and stride), a dss ends one stream or all four, and a walk
// (which nothing calls) serves the active streams in turn, one L2 touch of
// the next line a call, and ends a stream past its last line.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
using U = std::uint64_t;

constexpr std::int64_t kStreamsOfDst = std::extent_v<decltype(mapper::vmx_prefetch_stream)>;
constexpr std::int64_t kDss = 2;
constexpr U kAllStreamsBit = U(1) << 25;
constexpr U kNegativeStride = 0x8000;
constexpr std::int64_t kLongestStride = 128;  // a stride above it must be the block size
constexpr std::int64_t kTouchKind = 5;
constexpr std::int64_t kTouchOffset = 15;

std::int64_t stream_number(const inst& op) { return static_cast<std::int64_t>((U(op.image) >> 21) & 3); }

// The end of the stream a control word describes from `start`, or -1 when
// the word is not accepted.
std::int64_t stream_end(std::int64_t start, std::int64_t control) {
  const U word = U(control);
  const std::int64_t size_field = static_cast<std::int64_t>((word >> 24) & 0x1f);
  const std::int64_t count_field = static_cast<std::int64_t>((word >> 16) & 0xff);
  const std::int64_t size = size_field == 0 ? 512 : 16 * size_field;
  const std::int64_t count = count_field == 0 ? 256 : count_field;
  const std::int64_t stride = static_cast<std::int64_t>(word & 0xffff);
  if ((word & kNegativeStride) != 0) return -1;
  if (count == 1) return start + size;
  if (size == stride) return start + count * size;
  if (stride <= kLongestStride && size <= stride) return start + stride * count;
  return -1;
}

void vmx_prefetch_stream(Ctx c) {
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  stat_& st = stat_of(m);
  auto& streams = m.vmx_prefetch_stream;
  if (op.dst == kDss) {
    if ((U(op.image) & kAllStreamsBit) != 0) {
      ++st.VMX_dst[5].count;
      for (Vmx_prefetch_stream_tag& s : streams) s.iid = 0;
    } else {
      ++st.VMX_dst[6].count;
      streams[stream_number(op)].iid = 0;
    }
    return;
  }
  Vmx_prefetch_stream_tag& s = streams[stream_number(op)];
  if (s.iid != 0) ++st.VMX_dst[8].count;
  s.iid = op.id;
  const std::int64_t end = stream_end(op.addr, op.val1);
  if (end < 0) {
    ++st.VMX_dst[7].count;
    return;
  }
  ++st.VMX_dst[10].count;
  s.base_addr = op.addr;
  s.addr_max = end;
}

// One call serves the next active stream; with none active it sends nothing.
void dst_update_streams(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& rec = *c.data<inst>();
  stat_& st = stat_of(m);
  std::int64_t tries = 0;
  do {
    if (++tries > kStreamsOfDst) return;
    m.vmx_dst_active_stream = ring_index(m.vmx_dst_active_stream + 1, kStreamsOfDst);
  } while (m.vmx_prefetch_stream[m.vmx_dst_active_stream].iid == 0);
  rec.y = m.vmx_dst_active_stream;
  Vmx_prefetch_stream_tag& s = m.vmx_prefetch_stream[rec.y];
  rec.id = s.iid;
  rec.addr = static_cast<std::int64_t>((((U(s.base_addr) >> 7) & 0x1ffffff) + 1) << 7);
  s.base_addr = rec.addr;
  const bool print = st.print_pfq_status != 0;
  if (print)
    std::fprintf(stderr, "checking dst stream %d id %d with addr %08x and max %08x at time %f\n", as_int(rec.y),
                 as_int(rec.id), static_cast<unsigned>(rec.addr), static_cast<unsigned>(s.addr_max), pass_time());
  if (U(rec.addr) > U(s.addr_max)) {
    op_destroy_end(rec);
    ++st.VMX_dst[3].count;
    s.iid = 0;
    if (print)
      std::fprintf(stderr, "Stream done sending L2 touches for dst stream %d created by %d with addr %08x at time %f\n",
                   as_int(rec.y), as_int(rec.id), static_cast<unsigned>(rec.addr), pass_time());
    return;
  }
  ++st.VMX_dst[11].count;
  rec.stream = rec.y + kStreams;
  rec.a = kTouchOffset;
  rec.prefetch = kTouchKind;
  rec.addr_b = s.Haddr;
  rec.w = 0;
  spawn_on_copy(methods::mapper::make_L2_request_inst, c.agent_data, c.object);
  if (print)
    std::fprintf(stderr, "Sending L2 touch down for dst stream %d created by %d with addr %08x at time %f\n",
                 as_int(rec.y), as_int(rec.id), static_cast<unsigned>(rec.addr), pass_time());
}

const bool defined = define_method<&vmx_prefetch_stream>(methods::mapper::vmx_prefetch_stream_inst) &&
                     define_method<&dst_update_streams>(methods::mapper::dst_update_streams_inst);

}  // namespace
}  // namespace model
