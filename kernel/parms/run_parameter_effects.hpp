// What a "set_num" line with the value v does to the run parameters, one
// function per kind of row of kernel/parms/run_parameters.def. The generated
// row table calls them; those that read further operands take the reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/parms/parm_file_reader.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace kernel {

inline void store(std::int32_t& x, std::int32_t v) { x = v; }
inline void store_positive(std::int32_t& x, std::int32_t v) {
  if (v > 0) x = v;
}
inline void flag_positive(std::int32_t& x, std::int32_t v) {
  if (v > 0) x = 1;
}
inline void flag_one(std::int32_t& x, std::int32_t v) {
  if (v == 1) x = 1;
}
inline void thread_count(std::int32_t& x, std::int32_t v) { x = v >= 2 ? v : 1; }
inline void set_one(std::int32_t& x) { x = 1; }

// Stores v when lo <= v <= hi; otherwise ends the run naming the file, the
// line, the parameter, the value and its range.
void in_range(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::int32_t lo, std::int32_t hi,
              const char* name);
// Stores v when 0 < v <= hi, keeps the variable when v <= 0; above hi ends the
// run as in_range.
void positive_up_to(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::int32_t hi, const char* name);
void dump_interval(std::int32_t v, std::int32_t& x, float& report_point);
void hedge_fetch(ParmFileReader& in, std::int32_t v, RunParameters& p);
void ts_prob(ParmFileReader& in, std::int32_t v, std::int32_t& x, double (&thresholds)[2]);
void prefetch_ramp(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::int32_t (&ramp)[kPrefetchRampSize]);
void page_size(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::uint32_t& mask);
void guarded_mask(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::uint32_t& mask, char side);
void fixed_cracked(std::int32_t v, std::int32_t& x, std::uint32_t& flags);
void condense_mtcrf(std::int32_t v, std::uint32_t& flags);
void spr_group(std::int32_t v, std::int32_t (&group)[kSprGroupSize]);
void nop_unfound_ops(std::int32_t v);
void file_name(ParmFileReader& in, std::int32_t v, TextParameter& name);
void job_file_name(ParmFileReader& in, std::int32_t v, TextParameter& name, const char* parameter);
void model_mode(ParmFileReader& in, std::int32_t v, RunParameters& p);

// Hexadecimal words after v (kept) or alone.
template <std::size_t N>
void hex_words(ParmFileReader& in, std::uint32_t (&words)[N]) {
  for (std::uint32_t& w : words) w = in.hex();
}
template <std::size_t N>
void hex_words(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::uint32_t (&words)[N]) {
  x = v;
  hex_words(in, words);
}

}  // namespace kernel
