/*
 * Reads the command line, opens the traces it names and passes the remaining arguments on to the
 * driver. zaraviinit walks the arguments from left to right and collects trace names in a table
 * that open_traces reads by trace number. The --DRIVER flag triggers the opening, so every
 * --WORKLOAD group must stand before it. A malformed group or a trace that cannot be read ends the
 * program with status 1.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/zaravi/uncompress.hpp"
#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_intfc/switches.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace {

// Trace names of the command line, by trace number.
std::string zaravi_fnames[ZARAVI_MAX_WORKLOADS];

// The message is itself the printf format, so it may hold at most one %s and no other conversion;
// a value it does not use is ignored.
[[noreturn]] void command_line_error(const char* message, const char* value = nullptr) {
  std::fputs("zaravi_intfc:zaraviinit: ERROR: ", stderr);
  std::fprintf(stderr, message, value);
  std::fflush(stderr);
  std::exit(1);
}

bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// Opens every trace named so far and reads its first record, which must be a
// file header (it gives the start address): anything else is not a zaravi
// trace. An empty file is an empty trace.
void open_traces(zaravi_driverparms_type* parms) {
  parms->whs.assign(parms->number_of_traces, zaravi_workload_handle_type{});
  for (int j = 0; j < parms->number_of_traces; ++j) {
    zaravi_workload_handle_type& wh = parms->whs[j];
    wh.name = zaravi_fnames[j];
    // Only the name used for opening changes; wh.name and the messages keep "stdin".
    const char* name = zaravi_fnames[j] == "stdin" ? "-" : zaravi_fnames[j].c_str();
    wh.qtfile = ZARAVI_Fopen(name, ZARAVI_READ);
    if (wh.qtfile == ZARAVI_INVALID_FDESCR)
      command_line_error("Cannot open zaravi file %s.\n", zaravi_fnames[j].c_str());
    // r points into its own handle, so the handles must stay where they are: copying or moving one
    // leaves r aimed at the old place.
    wh.r = &wh.zaravi_record1;
    ZARAVI_RECORD& first = wh.zaravi_record1;
    const int result = ZARAVI_FnextRecord(wh.qtfile, &first);
    // Tested before the result, because a result of 1 stands for a failed read as well as for an
    // empty trace.
    if (ZARAVI_FreadFailed(wh.qtfile)) command_line_error("cannot read trace %s.\n", zaravi_fnames[j].c_str());
    if (result == 1) continue;
    if (result != 0 || !first.header.control.file_header_present) {
      if (namedFailedDecompressor()) std::exit(1);
      command_line_error("%s is not a zaravi trace: it does not begin with a file header.\n", zaravi_fnames[j].c_str());
    }
    if (first.file_header->control.iar_is_present) wh.init_address = first.file_header->iar;
  }
}

}  // namespace

void zaraviinit(int argc, char** argv, zaravi_driverparms_type* parms, int* driver_argc, char*** driver_argv) {
  zaravi_reset_interface();
  parms->number_of_traces = 0;
  int i = 1;
  while (i < argc) {
    const char* argument = argv[i];
    // The flag and its value are skipped unread. If the value is missing, i ends one past argc,
    // which the i >= argc case at the end absorbs.
    if (is(argument, "-arch") || is(argument, "-debug")) {
      i += 2;
    } else if (is(argument, "--WORKLOAD")) {
      if (i + 1 >= argc || !is(argv[i + 1], "-format")) command_line_error("-format flag must follow --WORKLOAD.\n");
      if (i + 2 >= argc) command_line_error("-format flag must have argument.\n");
      if (!is(argv[i + 2], "zaravi"))
        command_line_error("zaravi is the only trace format supported.  Format %s no longer supported.\n", argv[i + 2]);
      // A command line that stops after the format is accepted: no trace is added and the driver
      // gets no arguments.
      if (i + 3 >= argc) {
        i = argc;
        break;
      }
      if (!is(argv[i + 3], "-name")) command_line_error("-name flag must follow -format <format>.\n");
      if (i + 4 >= argc) command_line_error("-name flag must have argument.\n");
      if (parms->number_of_traces >= ZARAVI_MAX_WORKLOADS)
        command_line_error("more than %s traces.\n", std::to_string(ZARAVI_MAX_WORKLOADS).c_str());
      zaravi_fnames[parms->number_of_traces++] = argv[i + 4];
      i += 5;
      if (i < argc && is(argv[i], "-error_threshold")) {
        if (i + 1 >= argc) command_line_error("-error_threshold flag must have argument. (%s)\n", "(null)");
        i += 2;
      }
    } else if (is(argument, "--DRIVER")) {
      open_traces(parms);
      if (i + 1 < argc) std::fprintf(stderr, "zaravi_argv[%d]=%s\n", i + 1, argv[i + 1]);
      if (i + 1 >= argc || !is(argv[i + 1], "-name")) command_line_error("-name flag must follow --DRIVER.\n");
      if (i + 2 >= argc) command_line_error("-name flag must have argument.\n");
      parms->driver_name = argv[i + 2];
      i += 3;
    } else {
      // The first argument not recognised here ends the walk and starts the driver's own
      // arguments.
      break;
    }
  }
  // The driver's vector starts one place before the first unread argument, which fills its
  // argv[0]. For "prog --DRIVER -name d x y", argc is 6 and i stops at 4, so the driver gets 3
  // arguments: d, x and y. With nothing left it gets a count of 0 and the vector's closing null.
  if (argc <= 1) {
    *driver_argc = argc;
    *driver_argv = argv;
  } else if (i >= argc) {
    *driver_argc = 0;
    *driver_argv = argv + argc;
  } else {
    *driver_argc = argc - (i - 1);
    *driver_argv = argv + (i - 1);
  }
  std::fflush(stderr);
}
