// The lines of the completion CPI stack in print order, and the gates that
// the stack and its glossary share.
#pragma once

#include <span>

namespace stats {

// Where a bucket line takes its count from.
enum class BucketSource {
  heading,  // a group heading, no count
  wait,     // one stall reason of the slot
  sum,      // the stall reasons first .. last, added in 32 bits
  sources,  // the stall reasons first .. last, added in 64 bits
  refill,   // the refill reasons first .. last of the slot
};

// When a line prints.
enum class BucketGate {
  always,
  no_hovl,      // hovl_stats is 0: the guarded-translation and virtual-queue lines
  access_code,  // hide_stats holds an access code: the defunct lines
};

struct Bucket {
  const char* label;
  int indent;  // 1 top level, 6 under contention, 4 under empty and refill
  BucketSource source;
  int first;
  int last;
  BucketGate gate;
};

std::span<const Bucket> cmpl_stack_buckets();

bool gate_open(BucketGate gate);

}  // namespace stats
