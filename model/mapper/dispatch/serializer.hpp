// A thread group's dispatch serializer and dispatcher: taken and freed per
// entry, or in builds that dispatch one group of the whole core at a time,
// in every entry at once (the holder words then stay as they were).
#pragma once

#include <cstdint>

#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"

namespace model::dispatch {

using Serializer = Dispatcher_busy_tag[std::extent_v<decltype(mapper::serializer)>];

inline void take(Serializer& entries, std::int64_t group, const inst& op) {
  if constexpr (kBuild.core_wide_dispatch) {
    for (Dispatcher_busy_tag& e : entries) e.taken = 1;
  } else {
    entries[group] = {1, op.id, op.trace};
  }
}

inline void release(Serializer& entries, std::int64_t group) {
  if constexpr (kBuild.core_wide_dispatch) {
    for (Dispatcher_busy_tag& e : entries) e.taken = 0;
  } else {
    entries[group].taken = 0;
  }
}

// Whether the entry an op of the group tests is taken (with whole-core
// dispatch, the entry of the op's thread).
inline bool taken(const Serializer& entries, std::int64_t group, std::int64_t thread) {
  return entries[kBuild.core_wide_dispatch ? thread : group].taken != 0;
}

}  // namespace model::dispatch
