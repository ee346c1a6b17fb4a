// Copies of instruction records. A record's traced register values (its last
// four arrays, 960 of its 1,456 bytes) stay 0 in every record until the
// adapter first attaches a trace's values to one (note_traced_values); until
// then a copy leaves them out, both sides holding zeros there. Every record
// starts with zero values: static records, value-initialised ones and the
// pools' (decode/tables/pools.cpp).
#pragma once

#include <cstddef>

#include "decode/tables/instr_record.hpp"

namespace record_copy {

inline constexpr std::size_t kFrontBytes = offsetof(instr_struct_type, source_valid);
static_assert(offsetof(instr_struct_type, dest_valid) > kFrontBytes &&
                  offsetof(instr_struct_type, source_values) > offsetof(instr_struct_type, dest_valid) &&
                  offsetof(instr_struct_type, dest_values) > offsetof(instr_struct_type, source_values) &&
                  offsetof(instr_struct_type, dest_values) + sizeof(instr_struct_type::dest_values) ==
                      sizeof(instr_struct_type),
              "the traced register values are a record's last bytes");

// Whether any record may hold traced register values; never cleared.
inline bool traced_values_seen = false;

}  // namespace record_copy

// Called before the adapter writes a trace's register values into a record.
inline void note_traced_values() { record_copy::traced_values_seen = true; }

// `to = from`, the traced register values left out while no record holds any
// (the rest copied in line: fewer instructions than the library's call).
inline void copy_record(instr_struct_type& to, const instr_struct_type& from) {
  if (record_copy::traced_values_seen)
    to = from;
  else
    __builtin_memcpy_inline(&to, &from, record_copy::kFrontBytes);
}
