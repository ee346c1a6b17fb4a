// The queue grid's printed rows: occupancy rows (two lines, tens over units)
// and code rows (one character per cycle), each with a code label before and a
// name label after the numbers.
#pragma once

namespace scroll {

// Fills the two label tables; until then every label is empty.
void install_row_labels();

}  // namespace scroll

// The core queue rows of thread 0 and the per-thread code rows, inside the
// window; their cells are cleared in every case.
void print_q_core(long long key, int now);
// The nest occupancy rows, inside the window; their cells are cleared always.
void print_q_gps(long long key, int now);
