// Per-cycle rows that most cycles leave at zero: the store-hit-load table's
// write and clear counts (write_shl_table, clear_shl_table, a row each by
// table entry; written by the table's install and its line clear) and the
// vector pipes' register-file and execution flags (vmx_rf_per, vmx_rf_oth,
// vmx_exe_per, vmx_exe_oth; written by the vector pipe). Every write of them
// marks them, and the sampling reads and clears them only when marked. Rows
// not marked hold zeros: a new statistics object starts with zero rows, and
// the mark starts set so that the first clear covers any row set before the
// run.
#pragma once

namespace model::fetch_stats {

inline bool rare_rows_written = true;

inline void mark_rare_rows() { rare_rows_written = true; }

}  // namespace model::fetch_stats
