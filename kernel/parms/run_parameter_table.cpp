/*
 * Finds the row for a set_num name by binary search over the generated rows, then scans the
 * neighbouring rows of the same name for the wanted block. The caller hands the row to
 * apply_run_parameter, which passes its id, the value and the reader on to change the single
 * run_parameters object defined here. The search depends on the name order that is checked at
 * compile time.
 */
#include "kernel/parms/run_parameter_table.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "kernel/parms/run_parameter_effects.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace kernel {

RunParameters run_parameters;

namespace {

#include "kernel/parms/run_parameter_table.inc"

constexpr bool sorted_by_name() {
  return std::is_sorted(std::begin(kRunParameterRows), std::end(kRunParameterRows),
                        [](const RunParameterRow& a, const RunParameterRow& b) {
                          // string_view and strcmp both compare bytes as unsigned, so this order
                          // is the one the lookup expects.
                          return std::string_view(a.name) < std::string_view(b.name);
                        });
}
static_assert(sorted_by_name(), "the lookup searches the rows by name");

}  // namespace

const RunParameterRow* find_run_parameter(const char* name, const char* block) {
  const RunParameterRow* row = std::lower_bound(
      std::begin(kRunParameterRows), std::end(kRunParameterRows), name,
      [](const RunParameterRow& r, const char* n) { return std::strcmp(r.name, n) < 0; });
  // One name may have rows in several blocks; lower_bound lands on the first of them.
  for (; row != std::end(kRunParameterRows) && std::strcmp(row->name, name) == 0; ++row)
    if (std::strcmp(row->block, block) == 0) return row;
  return nullptr;
}

void apply_run_parameter(const RunParameterRow& row, std::int32_t v, ParmFileReader& in) {
  apply_row(row.id, v, in, run_parameters);
}

}  // namespace kernel
