// Loading of "decode.map": the form section, then the microcode section.
#include <cstdio>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/iop_count.hpp"

namespace {

void load(const char* path) {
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
