// The completed instructions of a thread, in id order, into the
// instruction-mix and register-write histograms.
#pragma once

// Counts the thread's instructions from the id of its previous call (1 at the
// first) up to id - 1 and remembers id; a wrong-path id (800000000 and up)
// changes nothing. An id at or below the previous one counts nothing and moves
// the mark back to it.
void count_now(int id, int thread);

// The id up to which (exclusive) the thread's instructions are counted: the
// id of its previous call, 1 before the first.
int counted_up_to(int thread);
