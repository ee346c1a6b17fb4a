/*
 * Joins a thread number with its three looked-up groups, ready to be copied into wrong-path
 * records.
 */
#include "support/wrong_path/filler.hpp"

#include "support/threads/kept_thread_groups.hpp"

namespace wrong_path {

ThreadStamp thread_stamp(std::int64_t thread) {
  const thread_groups::Groups& groups = thread_groups::of(static_cast<std::uint64_t>(thread));
  return {thread, groups.grup, groups.ifu, groups.vsx};
}

}  // namespace wrong_path
