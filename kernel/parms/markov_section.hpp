// The data-cache probability section at the end of a parameter file: the
// transition rows and the store probabilities of the Markov data-cache model.
#pragma once

#include "kernel/parms/parm_file_reader.hpp"

namespace kernel {

// Reads the section after its first "init", starting at transition row `row`.
void read_markov_section(ParmFileReader& in, int row);

// " read parms:<n> improper dcache probability format/data " and the end of the run.
[[noreturn]] void markov_format_error(int n);

}  // namespace kernel
