// The pipe-viewer objects a stream's instruction opens when it allocates or
// moves the stream.
#pragma once

#include "kernel/pipeview/pipeview.hpp"
#include "model/common/common.hpp"

namespace model::prefetch {

// The objects of the instruction that last moved the stream end; the new
// instruction's stream object (230 + thread) hangs below its own (100 +
// thread), with its objects 210 and 220 below that, and carries the stream's
// number.
inline void open_stream_viewer_objects(const Tessel_prq_tag& e, const inst& rec) {
  if (e.last_id != 0) {
    destroy_end(0, e.last_trace + 210, e.last_id);
    destroy_end(0, e.last_trace + 220, e.last_id);
  }
  const std::int64_t t = rec.trace, i = rec.id;
  begin_create_24_32(t + 230, i);
  associate_24_32(t + 230, i, t + 100, i);
  begin_create_24_32(t + 210, i);
  associate_24_32(t + 210, i, t + 230, i);
  begin_create_24_32(t + 220, i);
  associate_24_32(t + 220, i, t + 230, i);
  annotate_16_32(12, rec.stream, t + 230, i);
}

}  // namespace model::prefetch
