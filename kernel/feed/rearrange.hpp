// Instruction rearrangement: a producer moved down the ring to sit directly
// before its consumer (or before the record that precedes the consumer), for
// the producer and consumer pairs that the rearrange parameters switch on.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace feed {

// Offers the record just written at the tail of the reader's ring (not yet
// numbered) as a consumer; `boundary` is the architected id of the head record.
void rearrange(model::trace_read& reader, std::int64_t boundary);

}  // namespace feed

// Dependence tests of the rearrangement.
// 0 when one of the first n registers is a source or one of the first two
// targets of p, else 1.
int check_regs_written(const model::Inst_tag* p, const int* regs, int n);
// 0 when one of the first n entries has p's key (addr_b) and a range that
// overlaps p's [addr, addr_end], else 1.
int check_mem_written(const model::Inst_tag* p, const int* keys, const int* starts, const int* ends, int n);
// 0 when one of the first n registers is one of the first two targets of p, else 1.
int check_regs_read(const model::Inst_tag* p, const int* regs, int n);
