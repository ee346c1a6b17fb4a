// The 24 model structure types: their ids and their exact names.
#pragma once

#include <cstdint>

#define CORVANE_STRUCTURE_TYPES(X) \
  X(1, L2ctrl)                     \
  X(2, req)                        \
  X(3, arb)                        \
  X(4, core)                       \
  X(5, slice)                      \
  X(6, L2)                         \
  X(7, L3slice)                    \
  X(8, ref)                        \
  X(9, ctrl)                       \
  X(10, inst)                      \
  X(11, bb)                        \
  X(12, gpsctrlx)                  \
  X(13, gps)                       \
  X(14, trace_read)                \
  X(15, stat)                      \
  X(16, L1Icache)                  \
  X(17, L1Dcache)                  \
  X(18, L2cache)                   \
  X(19, mapper)                    \
  X(20, fx_unit)                   \
  X(21, fp_unit)                   \
  X(22, vmx_unit)                  \
  X(23, br_unit)                   \
  X(24, ifetch_unit)

namespace kernel {

// Type ids by name: kernel::type_id::ifetch_unit == 24.
namespace type_id {
#define CORVANE_TYPE_ID(id, name) inline constexpr std::int64_t name = id;
CORVANE_STRUCTURE_TYPES(CORVANE_TYPE_ID)
#undef CORVANE_TYPE_ID
}  // namespace type_id

// The type's name, or null outside 1..24.
const char* type_name(std::int64_t id);

}  // namespace kernel
