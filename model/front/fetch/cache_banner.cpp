// The box that describes the modelled storage hierarchy and clock, printed
// once per run by the first fetch agent. The figures are the model's built-in
// configuration; only the L3 latency (from the nest's reload buses) and the
// L3.1 section (the statistics' examine_L3) follow the run.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

// A cache section: its size, associativity, latency and line size go through
// the caller's scratch words, as the model keeps them.
struct CacheSection {
  const char* title;
  std::int64_t size, assoc, latency;
  bool half_cycle;  // the latency is printed with ".5"
  std::int64_t line;
};

void print_heading(const char* title) { std::printf("|\n| -- %s --\n", title); }

void print_cache(ctrl& d, const CacheSection& s) {
  d.dummy = s.size;
  d.dummy1 = s.assoc;
  d.dummy2 = s.latency;
  d.dummy3 = s.line;
  print_heading(s.title);
  std::printf("| Size:      %d bytes\n", static_cast<int>(d.dummy));
  std::printf("| Assoc:     %d way\n", static_cast<int>(d.dummy1));
  std::printf(s.half_cycle ? "| Latency:   %d.5 cycles\n" : "| Latency:   %d cycles\n", static_cast<int>(d.dummy2));
  std::printf("| Line Size: %d bytes\n", static_cast<int>(d.dummy3));
}

void print_erat(const char* title, int entries, int tlb_hit_latency) {
  print_heading(title);
  std::printf("| Size:    %d entries\n", entries);
  std::printf("| Assoc:   %d way\n", entries);
  std::printf("| Latency (tlb hit): %d cycles\n", tlb_hit_latency);
}

// 2k + 15 for the first reload bus k in use; 0 when none is.
std::int64_t l3_latency(const gps& nest) {
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(nest.reload_bus_req)); ++k)
    if (nest.reload_bus_req[k].use != 0) return 2 * k + 15;
  return 0;
}

void print_cache_config(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  ctrl& d = *c.data<ctrl>();
  std::printf("\n+----- Cache Configs -----\n");
  print_cache(d, {"L1 Data Cache", 65536, 8, 3, false, 128});
  print_cache(d, {"L1 Instruction Cache", 32768, 8, 3, false, 128});
  print_cache(d, {"L2 Cache", 524288, 8, 10, true, 128});
  print_cache(d, {"L3 Cache", 8388608, 8, l3_latency(*deref<gps>(ifu.newgps)), true, 128});
  if (deref<stat_>(ifu.stat_)->examine_L3 == 1) {
    print_cache(d, {"L3.1 Cache", 29360128, 56, 106, true, 32});
  } else {
    print_heading("L3.1 Cache");
    std::printf("| Size:      disabled\n| Assoc:     disabled\n| Latency:   disabled\n| Line Size: disabled\n");
  }
  print_heading("Memory");
  std::printf("| Size:    n/a\n| Assoc:   n/a\n| Latency: %d.5 cycles\n", 339);
  print_erat("IERAT", 64, 18);
  print_erat("DERAT", 48, 19);
  print_heading("TLB");
  std::printf("| Size:    %d entries\n| Assoc:   %d way\n", 2048, 4);
  print_heading("Core Frequency");
  std::printf("| Speed:   %d.%d GHz\n", 4, 0);
  std::printf("|\n+--------------------------\n\n");
  std::fflush(stdout);
}

const bool defined = define_method<&print_cache_config>(methods::ifetch_unit::print_cache_config_ctrl);

}  // namespace
}  // namespace model
