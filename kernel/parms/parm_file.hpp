// The parameter file: it sets the run parameters and builds the model,
// creating the numbered structure instances and setting their variables and
// pointers by name. Cache and translation dumps are read back in the same
// syntax. The block and structure names it declares stay known for the run.
#pragma once

#include <cstdint>
#include <cstdio>

struct Header;

// Reads the parameter file named by args[1]; args[3], when n > 3, is the
// workload description. Returns 1.
int read_parms(int n, char** args);

// The type id of the newest block of that name; 0 and "Couldn't find dfn: %s"
// on standard output when there is none.
int lookup_Ttype(const char* name);
// The user part of the newest structure of that name; null and "Couldn't find
// dfn: %s" on standard output when there is none.
void* lookup_Tvar(const char* name);

// Resolves a variable path within the structure at `h`: 1 with the address,
// element information and kind (5 number, 6 datatime, 7 model pointer, ...);
// else 0 with the address untouched.
int lookup_var_addr(Header* h, const char* path, void** address, std::int64_t* info, std::int32_t* kind);

// Reads the data-cache probability section into the Markov tables, the first
// transition row being `first_row`.
void set_markov(std::FILE* file, int first_row);

// The runtime-error handler of the run (callback list 11): prints
// "(RUNTIME_CODE_ERROR) code %d at line %d" on standard output and standard
// error and ends the run with status 1.
void runtime_code_error_cb(void* user, std::int32_t code, std::int32_t line);
// Tracing handlers of the read-data and modify-data callback lists' shape
// (DataHandler): print the structure and the values read or written.
void read_ivalue_cb(void* user, std::int32_t unused, void* structure, std::int64_t first, std::int64_t second);
void write_ivalue_cb(void* user, std::int32_t unused, void* structure, std::int64_t first, std::int64_t second);

namespace kernel {
// Forgets the declared blocks and structures and restores every run parameter
// to its default (a fresh start for each test).
void reset_parameter_file();

// The path of the parameter file read, as given.
const char* parm_file_path();
// A run needs "start" before the first structure line: otherwise stops naming
// the structure line (or the missing "start") with status 1.
void require_start_before_structures();
}  // namespace kernel
