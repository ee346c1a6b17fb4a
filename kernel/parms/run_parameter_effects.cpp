/*
 * Applies the value of a set_num line to the run parameters where more than a simple assignment is
 * needed: range checks, further operands, flag bits, tables and file names. Further operands come
 * from the same reader, so each function must consume exactly what its line holds. Several treat a
 * value of 0 or below as "leave the parameter alone". Values that would index outside a table end
 * the run before anything is written there.
 */
#include "kernel/parms/run_parameter_effects.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/settings/settings.hpp"
#include "support/random/random_streams.hpp"

namespace kernel {

void in_range(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::int32_t lo, std::int32_t hi,
              const char* name) {
  if (v < lo || v > hi) {
    std::fprintf(stderr, " %s = %d ???\n", name, v);
    in.fail("set_num %s %d is outside its range %d to %d", name, v, lo, hi);
  }
  x = v;
}

void positive_up_to(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::int32_t hi, const char* name) {
  // The lower bound of 0 cannot fail here because v is already positive; only hi can end the run.
  if (v > 0) in_range(in, v, x, 0, hi, name);
}

void dump_interval(std::int32_t v, std::int32_t& x, float& report_point) {
  if (v <= 0) return;
  x = v;
  report_point = static_cast<float>(v);
}

void hedge_fetch(ParmFileReader& in, std::int32_t v, RunParameters& p) {
  // Both operands are read before the check, because all three numbers index the table and the
  // error line prints them together.
  std::int32_t b = in.decimal();
  std::int32_t c = in.decimal();
  auto inside = [](std::int32_t i) { return i >= 0 && i < kHedgeFetchSize; };
  if (!inside(v) || !inside(b) || !inside(c)) {
    std::printf(" hedge_fetch error %d %d %d \n", v, b, c);
    std::exit(1);
  }
  p.hedge_fetch_table[v][b][c] = 1;
  p.hedge_fetch_optimal = 1;
}

void ts_prob(ParmFileReader& in, std::int32_t v, std::int32_t& x, double (&thresholds)[2]) {
  x = v;
  double p0 = in.number();
  double p1 = in.number();
  // The operands are separate probabilities and the thresholds are cumulative: 0.25 and 0.5 give
  // 0.25 and 0.75.
  thresholds[0] = p0;
  thresholds[1] = p0 + p1;
  // The run driver sets the third threshold (2.0) when the parameter is above 0.
  set_TS_thresholds(thresholds[0], thresholds[1], 0.0);
  std::fprintf(stderr, " 0 %f 1 %f \n", thresholds[0], thresholds[1]);
}

void prefetch_ramp(ParmFileReader& in, std::int32_t v, std::int32_t& x,
                   std::int32_t (&ramp)[kPrefetchRampSize]) {
  x = v;
  std::fprintf(stderr, "prefetch_ramp_cycles %d\n", v);
  // Must come before the loop, which writes v entries; with v at 0 or below no operand is read and
  // the ramp keeps its values.
  if (v > kPrefetchRampSize)
    in.fail("prefetch_ramp_cycles %d is more than the %d ramp values the statistics object keeps", v,
            kPrefetchRampSize);
  for (std::int32_t i = 0; i < v; ++i) ramp[i] = in.decimal();
}

void page_size(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::uint32_t& mask) {
  if (v < 1) in.fail("page size %d is below 1", v);
  x = v;
  mask = page_mask(v);
}

void guarded_mask(ParmFileReader& in, std::int32_t v, std::int32_t& x, std::uint32_t& mask, char side) {
  // Read even when v is not positive, or the hexadecimal word would be taken as the next keyword.
  // The mask is therefore replaced in either case, while x keeps its value.
  mask = in.hex();
  if (v <= 0) return;
  x = v;
  std::fprintf(stderr, " mask %c %8x\n", side, mask);
}

void fixed_cracked(std::int32_t v, std::int32_t& x, std::uint32_t& flags) {
  if (v > 0) x = v;
  // Tests the stored value, not v: a line with v = 0 still sets the flag when x was already 1.
  // Nothing here clears the flag.
  if (x == 1) flags |= kFixedCrackedFlag;
}

void condense_mtcrf(std::int32_t v, std::uint32_t& flags) {
  if (v > 0) flags |= kCondenseMtcrfFlag;
}

void spr_group(std::int32_t v, std::int32_t (&group)[kSprGroupSize]) {
  // The group starts at number 600, so 600 marks entry 0 and 600 + kSprGroupSize is the first
  // number refused.
  if (v < 600 || v >= 600 + kSprGroupSize) {
    std::fprintf(stderr, " illegal spr number %d \n", v);
    std::exit(1);
  }
  group[v - 600] = 1;
}

void nop_unfound_ops(std::int32_t v) {
  set_nop_unfound_ops(v);
  set_err_limit(v);
}

void file_name(ParmFileReader& in, std::int32_t v, TextParameter& name) {
  // Returns without reading, so no name is consumed when v is 0 or below.
  if (v <= 0) return;
  std::strcpy(name.text, in.token(kTextLength));
  name.given = true;
}

// "jobname" and all after it become the workload description.
void job_file_name(ParmFileReader& in, std::int32_t v, TextParameter& name, const char* parameter) {
  file_name(in, v, name);
  // Without a new name the text still holds an earlier one, which must not be rewritten.
  if (v <= 0) return;
  char* job = std::strstr(name.text, "jobname");
  if (!job) return;
  // With workload "w1", "out/jobname.txt" keeps the 4 characters "out/" and becomes "out/w1". The
  // combined length is checked before the copy.
  std::size_t kept = static_cast<std::size_t>(job - name.text);
  if (kept + std::strlen(in.workload()) > static_cast<std::size_t>(kTextLength))
    in.fail("%s with the workload description is longer than %d characters", parameter, kTextLength);
  std::strcpy(job, in.workload());
}

void model_mode(ParmFileReader& in, std::int32_t v, RunParameters& p) {
  if (v <= 0) return;
  // The limit leaves room for the closing NUL; a longer word ends the run inside the reader.
  std::strcpy(p.model_mode, in.token(kModelModeSize - 1));
  // The mode flags are only ever raised here, so a later line naming another mode leaves an
  // earlier flag set.
  if (std::strcmp(p.model_mode, "COSK") == 0) p.cosk_mode = 1;
  if (std::strcmp(p.model_mode, "DWYN") == 0) p.dwyn_mode = 1;
}

}  // namespace kernel
