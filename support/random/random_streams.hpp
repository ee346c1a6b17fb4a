// Random streams and draws of the model.
//
// Every random choice comes from one 31-bit generator step (multiplier 16807,
// modulus 2^31 - 1, formed from 16-bit halves). Two forms use it: the random
// stream table seeded once at start-up, and eight single-state generators with
// fixed initial values. No generator is ever reseeded, so runs repeat exactly.
#pragma once

#include <cstdint>

// The stream table.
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

// Threshold picks and the Markov table.
int TS_predict();
void zero_markov();
void markov(int state, int next, int kind);
int markov_predict(int state, int mode);
