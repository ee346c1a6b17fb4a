// The model structure types: their ids and their exact names.
#pragma once

#include <cstdint>

// CORVANE_STRUCTURE_TYPES(X): X(id, name) for every type, generated from the
// structure vocabulary (model/meta/vocabulary.def).
#include "kernel/structure_types.inc"

namespace kernel {

#define CORVANE_COUNT_TYPE(id, name) +1
inline constexpr int kTypeCount = 0 CORVANE_STRUCTURE_TYPES(CORVANE_COUNT_TYPE);
#undef CORVANE_COUNT_TYPE

// Type ids by name: kernel::type_id::ifetch_unit == 24.
namespace type_id {
#define CORVANE_TYPE_ID(id, name) inline constexpr std::int64_t name = id;
CORVANE_STRUCTURE_TYPES(CORVANE_TYPE_ID)
#undef CORVANE_TYPE_ID
}  // namespace type_id

// The type's name, or null outside 1..24.
const char* type_name(std::int64_t id);

}  // namespace kernel
