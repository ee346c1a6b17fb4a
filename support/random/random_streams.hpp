// Random streams and draws of the model.
//
// Every random choice comes from one 31-bit generator step (multiplier 16807,
// modulus 2^31 - 1, formed from 16-bit halves). Two forms use it: the random
// stream table seeded once at start-up, and eight single-state generators with
// fixed initial values. No generator is ever reseeded, so runs repeat exactly.
#pragma once

#include <cstdint>

// The stream table. `binomial` and `negexp` take a stream number from 1 and use
// entry number - 1; `UNIFORM`, `NEGEXP` and `NORMAL` take the entry index.
void P_GETSEEDS(int n, int first_seed);
int P_mult(int a, int b);
double UNIFORM(int entry, double a, double b);
int binomial(int stream, double p);
int select_uniform_from_x(int x);
double NEGEXP(int entry, double mean);
int negexp(int stream, double mean);
double NORMAL(int entry, double mean, double sd);

// The single-state generators.
double get_rn(double a, double b);
double get_rn2(double a, double b);
std::int32_t get_rn3(std::uint64_t start, std::uint64_t end);
std::uint32_t get_rn4(std::uint64_t start, std::uint64_t end);
std::uint32_t get_rn5(int a, int b);
std::int32_t get_rn6(int a, int b);
std::int64_t get_rn_negexp(std::int64_t mean);
int int_NEGEXP(int mean);
std::uint64_t select_random(std::uint64_t n);
std::uint64_t select_random2(std::uint64_t n);
int check_prob_rn(std::uint64_t a, std::uint64_t b);
int calc_bt_hold(std::uint64_t n, std::uint64_t a, std::uint64_t b, std::uint64_t mode);

// Threshold picks.
void set_TS_thresholds(double first, double second, double third);
int TS_predict();

// The Markov data-cache model: filled by the parameter file's probability
// section, its count tables written by the statistics report.
inline constexpr int kMarkovStates = 18;
inline constexpr int kMarkovColumns = 15;
inline constexpr int kMarkovThresholdColumns = 4;
inline constexpr int kStoreStates = 3;  // rows "init", "tran_e", "tran_t"
inline constexpr int kStoreColumns = 4;
inline constexpr int kLoadCountColumns = 16;  // 15 next states and the row total
inline constexpr int kStoreCountColumns = 5;  // 4 next states and the row total

struct MarkovTable {
  double weights[kMarkovStates][kMarkovColumns];     // column 0 stays 0
  double cumulative[kMarkovStates][kMarkovColumns];  // made from the weights on first use
  int first_use = 1;
  double store_probability[kStoreStates][kStoreColumns];
  double store_cumulative[kStoreStates][kStoreColumns];
  double thresholds[kMarkovStates][kMarkovThresholdColumns];  // nothing fills it
  std::int32_t load_counts[kMarkovStates][kLoadCountColumns];
  std::int32_t store_counts[kStoreStates][kStoreCountColumns];
};

MarkovTable& markov_table();
void zero_markov();
void markov(int state, int next, int kind);
int markov_predict(int state, int mode);
