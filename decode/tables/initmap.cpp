// Loading of "decode.map": the form section, then the microcode section.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/iop_count.hpp"
#include "decode/tables/map_lines.hpp"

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
void check_map_text(const char* path, std::string_view map_text) {
  MapLines lines(map_text);
  char text[kMapLine];
  int line = 0;
  int forms = 0;
  bool ended = false;
  while (!ended && lines.next(text, sizeof text)) {
    ++line;
    if (text[0] == '.' || text[0] == '#') continue;
    ended = std::strncmp(text, "END", 3) == 0;
    if (ended) break;
    if (std::strspn(text, "01-") < 32)
      map_file_fault(path, line, "is not an instruction form (32 columns of 0, 1 or -)");
    ++forms;
  }
  if (forms == 0) map_file_fault(path, 0, "holds no instruction forms");
  if (!ended) map_file_fault(path, 0, "ends before the END line of its instruction forms");
}

void announce(const char* section, const char* path) {
  std::fprintf(stderr, "[quillon] - Calling %s for %s\n", section, path);
  std::fflush(stderr);
}

// The file is read once; its check and both readers take their lines from
// that copy.
void load(const char* path) {
  MapText map;
  const bool read = read_map_text(path, map);
  const std::string_view map_text = map.view();
  if (read) check_map_text(path, map_text);
  clear_iop_tables();
  announce("READMAP", path);
  if (!read) readmap(path);  // reports the file that cannot be opened, and stops
  read_forms(map_text);
  announce("READTABLE", path);
  read_microcode(map_text);
}

}  // namespace

void vosk_initmap() { load("decode.map"); }
void vosk_initmap_hardc(const char* path) { load(path); }
