// The store-queue pool that the run driver builds once at start-up as a
// self-test of nested allocation.
#pragma once

#include <cstdint>

struct Stq_pool_tag {
  std::int64_t word;
  std::int64_t* block;  // a zero-filled block of two words
};

// A new array of `count` references, each to a new array of `n` zero-filled
// elements whose `block` refers to a new zero-filled block. The pool lives for
// the rest of the run.
Stq_pool_tag** create_stq(int count, int n);

// Stores 2 into the first word of the block that element 2 of array 2 of the
// pool refers to. Returns false, touching nothing, when `pool` is not a pool
// that create_stq made or is too small to have that element.
bool test_stq(Stq_pool_tag** pool);
