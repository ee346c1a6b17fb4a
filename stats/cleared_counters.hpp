// The index spans of the table of cleared counters (cleared_counters.def).
#pragma once

#include "model/meta/vocabulary.hpp"

namespace stats {

// An inclusive span of one dimension's indices.
struct Span {
  enum class Upto { given, whole, traces };
  int first = 0;
  int last = 0;
  Upto upto = Upto::whole;

  // The last index in a dimension of `extent` with `traces` traces in use.
  constexpr int last_index(int extent, int traces) const {
    return upto == Upto::given ? last : upto == Upto::whole ? extent - 1 : traces - 1;
  }
};

namespace spans {
inline constexpr Span all{};
inline constexpr Span trace_rows{0, 0, Span::Upto::traces};
constexpr Span span(int first, int last) { return {first, last, Span::Upto::given}; }
}  // namespace spans

// Clears the counters the table names in the statistics object, with
// `traces` traces in use.
void clear_counters(model::stat_& s, int traces);

}  // namespace stats
