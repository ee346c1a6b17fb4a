// The tables of the PMU statistics: the event lines in printing order and the
// named codes of the nest's line sources.
#pragma once

#include <span>

#include "model/meta/vocabulary.hpp"

namespace stats {

enum class PmuLine {
  threads,         // one line per thread slot
  active_threads,  // the same, 0 for the slots of inactive threads
  once,            // one line
  ratio,           // one line with four decimals
};

struct PmuEvent {
  const char* label;  // "%d" stands for the thread
  PmuLine kind;
  int (*count)(const model::stat_&, int thread);  // null for a ratio line
  float (*ratio)(const model::stat_&);            // null otherwise
  const char* explanation;
};

extern const std::span<const PmuEvent> pmu_events;

// A source code of the lines the nest returns that has a name.
struct LineSource {
  int code;
  const char* name;
  const char* explanation;  // completed by the request kind's text
};

extern const std::span<const LineSource> line_sources;

}  // namespace stats
