// The quartets a thread's fetch ring holds valid at a cycle (buffers in use
// whose valid_time has come), and whether a buffer with quartets became valid
// at that cycle: the decode's CLB count.
//
// Kept between walks: a walk's answer holds until the first cycle at which a
// buffer's valid_time set ahead comes (or the cycle after a buffer became
// valid), or until a buffer's used, valid_time or quartets_used is written.
// Every such write calls `wrote(u)`; a test that writes buffers after the
// unit's first count calls it too or uses a fresh unit. The debug builds
// check each kept answer against a walk.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>

#include "model/front/fetch/ring_record.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

class ValidQuartets {
 public:
  struct Count {
    std::int64_t quartets;
    std::int64_t strobe;  // 1 when a buffer with quartets became valid at the cycle
  };

  // In line in its one caller, the decode's per-cycle count, as the walk was.
  [[gnu::always_inline]] static Count at(const ifetch_unit& u, std::int64_t now) {
    if (const Kept* k = Record::known(u); k != nullptr && k->from <= now && now < k->end) {
#ifndef NDEBUG
      const Count walked = walk(u, now).count;
      assert(k->count.quartets == walked.quartets && k->count.strobe == walked.strobe);
#endif
      return k->count;
    }
    const Kept w = walk(u, now);
    Record::learn(u, w);
    return w.count;
  }
  // A buffer of u's ring had its used, valid_time or quartets_used written.
  static void wrote(const ifetch_unit& u) { Record::forget(u); }

 private:
  struct Kept {
    Count count;
    std::int64_t from;  // the walk's cycle
    std::int64_t end;   // the first cycle the count may not hold at
  };
  using Record = RingRecord<ValidQuartets, Kept>;

  [[gnu::flatten]] static Kept walk(const ifetch_unit& u, std::int64_t now) {
    std::int64_t quartets = 0, strobe = 0;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
    // Summed in locals: the walk runs every cycle the count does not hold.
    UsedBuffers::walk(u, [&](const Decode_buf_save0_tag& b) {
      if (b.valid_time > 0 && b.valid_time <= now) quartets += b.quartets_used;
      if (b.quartets_used != 0 && b.valid_time == now) strobe = 1;
      if (b.valid_time > now && b.valid_time < end) end = b.valid_time;
    });
    return {{quartets, strobe}, now, strobe != 0 ? now + 1 : end};
  }
};

}  // namespace model::fetch
