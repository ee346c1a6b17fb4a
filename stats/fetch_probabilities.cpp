#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "stats/icache_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// A numerator and a denominator of each (path, branch) pair, in the pair order
// CG_BNT, CG_BT, WG_BNT, WG_BT.
struct PairCounts {
  std::int64_t n[4];
  std::int64_t d[4];
};

// How a row combines its pairs into the CG, WG, BNT, BT and ALL columns.
enum class Combine {
  sums,    // CG and WG of 64-bit sums; BNT, BT and ALL of 32-bit sums
  shares,  // denominators added as floats, numerators 64-bit sums but ALL's 32-bit
};

struct ProbabilityRow {
  const char* binomial;
  const char* poisson;
  int columns;  // 9, or 6 without BNT, BT and ALL
  Combine combine;
  PairCounts (*counts)(const model::stat_&);
};

template <class Pick>
PairCounts per_pair(const model::stat_& st, Pick pick) {
  PairCounts c{};
  for (int i = 0; i < 4; ++i) pick(st, i / 2, i % 2, c.n[i], c.d[i]);
  return c;
}

constexpr ProbabilityRow kRows[] = {
    {" HIT_L1 (B):         ", " HIT_L1 (P):         ", 9, Combine::sums,
     [](const model::stat_& st) {
       return per_pair(st, [](const model::stat_& s, int g, int b, std::int64_t& n, std::int64_t& d) {
         n = s.IC[g][b][1].count;
         d = s.IC[g][b][0].count;
       });
     }},
    {" HIT_L1_instant (B)  ", " HIT_L1_instant (P)  ", 6, Combine::sums,
     [](const model::stat_& st) {
       return per_pair(st, [](const model::stat_& s, int g, int b, std::int64_t& n, std::int64_t& d) {
         n = s.IC_PROB[g][b][1].count;
         d = s.IC_PROB[g][b][0].count;
       });
     }},
    // The prefetch-buffer hits over the fetches that missed the L1. The
    // fetch's SHR count is a hit on a line another thread brought in, an L1
    // hit, so it is not the numerator.
    {" HIT_BUF/MIS_L1 (B): ", " HIT_BUF/MIS_L1 (P): ", 9, Combine::shares,
     [](const model::stat_& st) {
       return per_pair(st, [](const model::stat_& s, int g, int b, std::int64_t& n, std::int64_t& d) {
         n = s.IC_PROB[g][b][3].count;
         d = s.IC[g][b][0].count - s.IC[g][b][1].count;
       });
     }},
    {" HIT_BUF_instant(B)  ", " HIT_BUF_instant(P)  ", 6, Combine::sums,
     [](const model::stat_& st) {
       return per_pair(st, [](const model::stat_& s, int g, int b, std::int64_t& n, std::int64_t& d) {
         n = s.IC_PROB[g][b][3].count;
         d = s.IC_PROB[g][b][2].count;
       });
     }},
    // The L2 and L3 counts in sectors, as counted.
    {" HIT_L2/MISS_L1 (B): ", " HIT_L2/MISS_L1 (P): ", 9, Combine::shares,
     [](const model::stat_& st) {
       return per_pair(st, [](const model::stat_& s, int g, int b, std::int64_t& n, std::int64_t& d) {
         n = s.IC[g][b][5].count;
         d = s.IC[g][b][5].count + s.IC[g][b][6].count;
       });
     }},
};

float wide(const std::int64_t (&v)[4], int i, int j) { return as_float(v[i] + v[j]); }

float narrow(const std::int64_t (&v)[4], std::initializer_list<int> pairs) {
  Sum32 s;
  for (int i : pairs) s += v[i];
  return s.as_float();
}

// The nine columns CG_BNT, CG_BT, CG, WG_BNT, WG_BT, WG, BNT, BT, ALL.
void column_values(const PairCounts& c, Combine how, double (&values)[9]) {
  float n[9], d[9];
  const auto& cn = c.n;
  const auto& cd = c.d;
  n[0] = as_float(cn[0]), n[1] = as_float(cn[1]), n[2] = wide(cn, 0, 1);
  n[3] = as_float(cn[2]), n[4] = as_float(cn[3]), n[5] = wide(cn, 2, 3);
  n[8] = narrow(cn, {0, 1, 2, 3});
  if (how == Combine::sums) {
    n[6] = narrow(cn, {0, 2}), n[7] = narrow(cn, {1, 3});
    d[0] = as_float(cd[0]), d[1] = as_float(cd[1]), d[2] = wide(cd, 0, 1);
    d[3] = as_float(cd[2]), d[4] = as_float(cd[3]), d[5] = wide(cd, 2, 3);
    d[6] = narrow(cd, {0, 2}), d[7] = narrow(cd, {1, 3}), d[8] = narrow(cd, {0, 1, 2, 3});
  } else {
    n[6] = wide(cn, 0, 2), n[7] = wide(cn, 1, 3);
    const float f[4] = {as_float(cd[0]), as_float(cd[1]), as_float(cd[2]), as_float(cd[3])};
    d[0] = f[0], d[1] = f[1], d[2] = f[0] + f[1];
    d[3] = f[2], d[4] = f[3], d[5] = f[2] + f[3];
    d[6] = f[0] + f[2], d[7] = f[1] + f[3], d[8] = ((f[0] + f[1]) + f[2]) + f[3];
  }
  for (int i = 0; i < 9; ++i) values[i] = static_cast<double>(n[i] / d[i]);
}

}  // namespace

void print_fetch_probabilities(const model::stat_& st, bool explain) {
  std::puts(" Ifetch_probabilities: binomial/poisson ");
  std::puts("                     CG_BNT  CG_BT   CG   WG_BNT  WG_BT    WG    BNT    BT     ALL    ");
  for (const ProbabilityRow& row : kRows) {
    double values[9];
    column_values(row.counts(st), row.combine, values);
    std::fputs(row.binomial, stdout);
    for (int i = 0; i < row.columns; ++i) std::printf("%6.4f ", values[i]);
    std::fputs("\n", stdout);
    std::fputs(row.poisson, stdout);
    for (int i = 0; i < row.columns; ++i) std::printf("%6.2f ", poisson(values[i]));
    std::fputs("\n", stdout);
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: CG_BNT = Ifetch following a correct guess branch not taken",
               "       CG_BT  = Ifetch following a correct guess branch taken",
               "       CG     = Ifetch following a correct guess",
               "       WG_BNT = Ifetch following a wrong guess branch not taken",
               "       WG_BT  = Ifetch following a wrong guess branch taken",
               "       CG     = Ifetch following a wrong guess",
               "       BNT    = Ifetch following a branch not taken",
               "       BT     = Ifetch following a branch taken",
               "       ALL    = All Ifetches",
               "       HIT_L1          = Hit in L1, includes trailing edge fetches that are cancelled and never look "
               "in the cache",
               "       HIT_L1_instant  = Hit in L1, excludes trailing edge fetches that are cancelled and never look "
               "in the cache",
               "       HIT_BUF/MIS_L1  = Hit in the prefetch buffer after a miss in L1, includes trailing edge fetches",
               "       HIT_BUF_instant = Hit in the prefetch buffer after a miss in L1, excludes trailing edge fetches",
               "       HIT_L2/MISS_L1  = Missed L1 but hit in L2",
               "       (B) = Binomial Probability",
               "       (P) = Poisson Probability\n\n"});
}

}  // namespace stats
