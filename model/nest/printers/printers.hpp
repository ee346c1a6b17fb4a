// What the nest printers share: the number formats of the model words and
// the bounded count of a table's entries in use.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/common/common.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest_printers {

using nest::hex;
using nest::w;

// The entries a table of `room` holds by its count word: the printers run on
// the way to consistency stops, so a count gone wrong must not lead them past
// the table.
inline std::int64_t in_use(std::int64_t count, std::int64_t room) { return std::clamp<std::int64_t>(count, 0, room); }

}  // namespace model::nest_printers
