// The kernel's power-of-two pool: every model structure and the schedule-list
// array come from it. Blocks are rounded up to a power of two, recycled through
// one free list per size class and never returned to the system.
#pragma once

#include <cstdint>

// Null block: take a block of at least `size` bytes (contents not cleared).
// Non-null block: give it back under the size it was taken with; result null.
void* alloc_node(void* block, int size);

void mem_zero(void* dest, std::uint32_t count);
void mem_copy(void* dest, const void* src, std::uint32_t count);
