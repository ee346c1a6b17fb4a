// The slice L2 model: a second, slice-organised model of the L2 and L3 that no
// run starts. One `L2` fronts two `core` records, two `slice` objects and four
// `L3slice` objects; the parameter file builds and links them. Its words are
// unsigned: every sum, difference and comparison of the model is taken on
// 64-bit unsigned values.
#pragma once

#include <cstdint>

#include "kernel/types.hpp"
#include "model/common/common.hpp"

namespace model::slice_model {

// A model word as the unsigned value the slice model computes with.
constexpr std::uint64_t u(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// The current cycle.
inline std::uint64_t now() { return cycle(); }

// The slice of an address: its bit 7 (the slices interleave on 128-byte
// blocks).
constexpr std::uint64_t slice_of(std::uint64_t address) { return (address >> 7) & 1; }

// An interface pointer of the `L2`, by its parameter-file path, and the type
// of the object it must lead to.
struct Link {
  const char* path;
  std::int64_t type;
  const FatPtr& (*field)(const L2&);
  bool in_statistics;  // the statistics visit every object but cpu[1]'s
};

// The L2's objects in the order the start-up and the statistics visit them:
// the two cores, the two slices, the four L3 slices.
inline constexpr Link kLinks[] = {
    {"cpu[0].interface", kernel::type_id::core, [](const L2& l) -> const FatPtr& { return l.cpu[0].interface; }, true},
    {"cpu[1].interface", kernel::type_id::core, [](const L2& l) -> const FatPtr& { return l.cpu[1].interface; }, false},
    {"slice[0].interface", kernel::type_id::slice, [](const L2& l) -> const FatPtr& { return l.slice[0].interface; },
     true},
    {"slice[1].interface", kernel::type_id::slice, [](const L2& l) -> const FatPtr& { return l.slice[1].interface; },
     true},
    {"L3[0].interface", kernel::type_id::L3slice, [](const L2& l) -> const FatPtr& { return l.L3[0].interface; }, true},
    {"L3[1].interface", kernel::type_id::L3slice, [](const L2& l) -> const FatPtr& { return l.L3[1].interface; }, true},
    {"L3[2].interface", kernel::type_id::L3slice, [](const L2& l) -> const FatPtr& { return l.L3[2].interface; }, true},
    {"L3[3].interface", kernel::type_id::L3slice, [](const L2& l) -> const FatPtr& { return l.L3[3].interface; }, true},
};

// The object a pointer of the L2 leads to (`path` names the pointer as a
// path from the L2): null when it is unset; one of another type than `type`
// stops the run with the path, status 1.
void* linked(const FatPtr& p, const char* path, std::int64_t type);

// The start-up's refusals, before anything starts: an interface pointer of
// kLinks, or the back pointer of its object to the L2 (`interconnect` of a
// core or slice, `source_L2` of an L3 slice), unset or leading to another
// type; a `stat` that leads to something other than the statistics object (an
// unset one is the start-up's runtime error 15); a back stall of inst_stall or
// datu_stall of 2 or more, which no return could ever pass. Each stops the run
// with its path, status 1.
void require_slice_model(const L2& l2);

}  // namespace model::slice_model
