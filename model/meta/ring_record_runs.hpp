// Clears of runs of consecutive ring records, by the host's build of the
// record writers (wide_record_writers) taken once for the run: the wrong-path
// filler writes a fetch-group half's records at once.
#pragma once

#include <cstddef>

#include "model/meta/vocabulary.hpp"

// `first[k] = {}` for every k below `count`.
void clear_ring_records(model::Inst_tag* first, std::size_t count);
