// The prefetch streams' valid marks and threads as the statistics step counts
// them (the valid streams of each thread in use): every write of a stream's
// `valid` or `last_trace` notes it, and the step counts the streams again only
// after a noted write, or for another cache or another count of threads.
#pragma once

namespace model::prefetch {

class StreamWrites {
 public:
  static void noted() { written_ = true; }
  // True when a write was noted since the last call.
  static bool take() {
    const bool written = written_;
    written_ = false;
    return written;
  }

 private:
  inline static bool written_ = true;
};

}  // namespace model::prefetch
