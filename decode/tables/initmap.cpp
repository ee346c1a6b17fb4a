// Loading of "decode.map": the form section, then the microcode section.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/iop_count.hpp"

namespace {

constexpr int kMapLine = 1024;  // longer than any line of the map

[[noreturn]] void map_file_fault(const char* path, int line, const char* what) {
  if (line > 0)
    std::fprintf(stderr, "[quillon] - ERROR: decode map %s line %d %s. Exiting.\n", path, line, what);
  else
    std::fprintf(stderr, "[quillon] - ERROR: decode map %s %s. Exiting.\n", path, what);
  std::exit(1);
}

// The map of a run must be whole: instruction forms (each beginning with the
// 32 columns of its match, 0, 1 or -) up to the END line, which the
// microcode section, if any, follows. An empty, foreign or cut file is refused here
// rather than blamed on the trace's first instruction.
void check_map_file(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  if (!in) return;  // the readers report it
  char text[kMapLine];
  int line = 0;
  int forms = 0;
  bool ended = false;
  while (!ended && std::fgets(text, sizeof text, in)) {
    ++line;
    if (text[0] == '.' || text[0] == '#') continue;
    ended = std::strncmp(text, "END", 3) == 0;
    if (ended) break;
    if (std::strspn(text, "01-") < 32) {
      std::fclose(in);
      map_file_fault(path, line, "is not an instruction form (32 columns of 0, 1 or -)");
    }
    ++forms;
  }
  std::fclose(in);
  if (forms == 0) map_file_fault(path, 0, "holds no instruction forms");
  if (!ended) map_file_fault(path, 0, "ends before the END line of its instruction forms");
}

void load(const char* path) {
  check_map_file(path);
  clear_iop_tables();
  std::fprintf(stderr, "[quillon] - Calling READMAP for %s\n", path);
  std::fflush(stderr);
  readmap(path);
  std::fprintf(stderr, "[quillon] - Calling READTABLE for %s\n", path);
  std::fflush(stderr);
  readtable(path);
}

}  // namespace

void vosk_initmap() { load("decode.map"); }
void vosk_initmap_hardc(const char* path) { load(path); }
