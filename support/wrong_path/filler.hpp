// Building blocks of wrong-path records, shared by the window code and the
// wrong-path fill.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path {

// `slot` becomes a copy of the run's filler record for thread `thread`.
void put_filler(model::Inst_tag& slot, std::int64_t thread);

// Gives `slot` thread `thread` and that thread's three thread groups.
void stamp_thread(model::Inst_tag& slot, std::int64_t thread);

}  // namespace wrong_path
