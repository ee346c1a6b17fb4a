// Words of an L3 slice of the slice model: the parts of a request's address
// (its 128-byte sector in the 512-byte line, its half, pool, bank and
// directory set) and the records they select.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model::slice_model {

constexpr std::uint64_t sector_of(std::int64_t addr) { return (u(addr) >> 7) & 3; }
constexpr std::uint64_t owner_of(std::int64_t addr) { return (u(addr) >> 9) & 3; }
constexpr std::uint64_t l3_line_of(std::int64_t addr) { return (u(addr) >> 9) & 0x7FFFFF; }
constexpr std::uint64_t l3_set_of(std::int64_t addr) { return (u(addr) >> 11) & 0x7FF; }

inline Ctrl_tag& half_of(L3slice& l3, std::int64_t addr) { return l3.ctrl[(u(addr) >> 12) & 1]; }
inline Pool_tag& pool_of(L3slice& l3, std::int64_t addr) { return half_of(l3, addr).pool[(u(addr) >> 11) & 1]; }
// The fill-line buffer a request holds, and its sector.
inline FIL_tag& buffer_of(L3slice& l3, const req& r) { return pool_of(l3, r.addr).FIL[r.FIL_slot]; }
inline Sect_tag& sector_in(L3slice& l3, const req& r) { return buffer_of(l3, r).sect[sector_of(r.addr)]; }

}  // namespace model::slice_model
