#include "kernel/parms/markov_section.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/parms/parm_file.hpp"
#include "support/random/random_streams.hpp"

namespace kernel {

namespace {

struct NamedRow {
  const char* name;
  int row;
};

// The transition rows after the first ("init", row 0).
constexpr NamedRow kTransitionRows[] = {
    {"tran_e", 1},   {"tran_t", 2},  {"dg_rej", 6},   {"lmq_lim", 9},  {"lmq_inv", 10},
    {"lmq_lat", 11}, {"cg_bus", 13}, {"init_gd", 15}, {"erat_gd", 16}, {"nxtc_gd", 17},
};
constexpr bool rows_fit() {
  for (const NamedRow& r : kTransitionRows)
    if (r.row >= kMarkovStates) return false;
  return true;
}
static_assert(rows_fit());

constexpr int kTransitionColumns = 14;  // columns 1..14; column 0 stays 0
constexpr int kStoreValues = 3;         // columns 1..3

bool is(const char* token, const char* text) { return std::strcmp(token, text) == 0; }

int transition_row(const char* token) {
  for (const NamedRow& r : kTransitionRows)
    if (is(token, r.name)) return r.row;
  return -1;
}

void read_store_rows(ParmFileReader& in, MarkovTable& m) {
  for (const char* t = in.token(); !is(t, "init"); t = in.token())
    if (is(t, "END") || in.at_end()) markov_format_error(4);
  int row = 0;
  for (;;) {
    double sum = 0.0;
    for (int c = 1; c <= kStoreValues; ++c) {
      double p = in.number();
      sum += p;
      m.store_probability[row][c] = p;
      m.store_cumulative[row][c] = sum;
    }
    const char* t = in.token();
    if (is(t, "END")) return;
    if (is(t, "tran_e"))
      row = 1;
    else if (is(t, "tran_t"))
      row = 2;
    else
      markov_format_error(5);
  }
}

}  // namespace

void markov_format_error(int n) {
  std::fprintf(stderr, " read parms:%d improper dcache probability format/data \n", n);
  std::exit(1);
}

void read_markov_section(ParmFileReader& in, int row) {
  if (row < 0 || row >= kMarkovStates) markov_format_error(2);
  MarkovTable& m = markov_table();
  const char* t;
  for (;;) {
    for (int c = 1; c <= kTransitionColumns; ++c) m.weights[row][c] = in.number();
    t = in.token();
    if (is(t, "END")) markov_format_error(2);
    int next = transition_row(t);
    if (next < 0) break;
    row = next;
  }
  if (!is(t, "Markov_state_transitions") || !is(in.token(), "probabilities_stores")) markov_format_error(3);
  read_store_rows(in, m);
}

}  // namespace kernel

void set_markov(std::FILE* file, int first_row) {
  kernel::ParmFileReader in(file, "(probability section)", "");
  kernel::read_markov_section(in, first_row);
}
