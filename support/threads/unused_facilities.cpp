// Analysis facilities that the model does not call.
#include <cstdint>
#include <cstdio>

#include "support/random/random_streams.hpp"
#include "support/threads/model_functions.hpp"

namespace {

// A stamp of 0 marks an empty way, because the counter is raised before a way is first filled.
struct CacheWay {
  int tag = 0, thread = 0, stamp = 0;
};
inline constexpr int kSets = 256;
CacheWay l1d_ways[kSets][2];
int l1d_stamp = 0;
int l1d_misses = 0;

struct PriorityPick {
  int w1 = 0, w2 = 0, base = 0;
  unsigned mask = 0, shift = 0;
};
PriorityPick pick;

// Thresholds of find_on_chip_mem; nothing in the program sets them.
float on_chip_thresholds[4] = {};

const int* saved_pointer = nullptr;

// The n low bits of a word set (every bit from 32 on).
unsigned low_bits(int n) { return n <= 0 ? 0 : n >= 32 ? ~0u : (1u << n) - 1; }

}  // namespace

// Returns 0 and leaves both carries unwritten unless ea equals ra + rb modulo 2^64. Low words
// 0xFFFFFFFF and 1 with zero high words give c32 = 1 and c48 = 0.
int get_carrys_xform(std::uint32_t ea_low, std::uint32_t ea_high, std::uint32_t ra_low, std::uint32_t ra_high,
                     std::uint32_t rb_low, std::uint32_t rb_high, int* c32, int* c48) {
  const std::uint64_t ea = std::uint64_t{ea_high} << 32 | ea_low;
  const std::uint64_t ra = std::uint64_t{ra_high} << 32 | ra_low;
  const std::uint64_t rb = std::uint64_t{rb_high} << 32 | rb_low;
  if (ea != ra + rb) {
    std::fprintf(stderr, "MISMATCH: full addr %016llx  RA %016llx RB %016llx full? %016llx \n",
                 static_cast<unsigned long long>(ea), static_cast<unsigned long long>(ra),
                 static_cast<unsigned long long>(rb), static_cast<unsigned long long>(ra + rb));
    return 0;
  }
  *c32 = static_cast<int>(((ra & 0xFFFFFFFF) + (rb & 0xFFFFFFFF)) >> 32);
  constexpr std::uint64_t kLow48 = (std::uint64_t{1} << 48) - 1;
  *c48 = static_cast<int>(((ra & kLow48) + (rb & kLow48)) >> 48);
  return 1;
}

int my_l1D_cache(int thread, std::uint32_t address) {
  ++l1d_stamp;
  // Bits 7 to 14 of the address pick the set and the bits from 15 on form the tag, so 0x8080 falls
  // in set 1 with tag 1.
  CacheWay* set = l1d_ways[(address >> 7) & (kSets - 1)];
  const int tag = static_cast<int>(address >> 15);
  for (int w = 0; w < 2; ++w)
    if (set[w].tag == tag && set[w].thread == thread && set[w].stamp > 0) return 1;
  ++l1d_misses;
  // A hit leaves its stamp alone, so the way filled longer ago is replaced, not the one used
  // longer ago. On a tie way 0 goes first.
  CacheWay& victim = set[1].stamp < set[0].stamp ? set[1] : set[0];
  victim = {tag, thread, l1d_stamp};
  return 1;
}

int kesk_thread_pri(int a, int w1, int w2) {
  if (w1 != pick.w1 || w2 != pick.w2) {
    const unsigned wa = low_bits(w1), wb = low_bits(w2);
    pick.w1 = w1;
    pick.w2 = w2;
    // The mask keeps the bits by which the wider width exceeds the other: widths 5 and 3 give 0x1F
    // and 0x07, hence mask 0x18 and base 0.
    if ((wa & ~wb) != 0) {
      pick.mask = wa & ~wb;
      pick.base = 0;
    } else {
      pick.mask = wb & ~wa;
      pick.base = 1;
    }
  }
  const unsigned s = pick.shift;
  // The new bit is 1 when bits 0, 1 and 7 hold an even number of ones, which lets the register
  // leave its initial 0.
  const unsigned in = (((s >> 1) ^ (s >> 7)) & 1) == (s & 1) ? 1 : 0;
  pick.shift = ((s << 1) | in) & 0xFF;
  // Equal widths give mask 0, so the test holds and odd and even a get opposite answers.
  const bool all_set = (pick.mask & pick.shift) == pick.mask;
  if (all_set && a % 2 == 1) return 1 - pick.base;
  return pick.base;
}

int find_on_chip_mem(std::uint32_t address) {
  const double u = get_rn(0.0, 1.0);
  if (u >= on_chip_thresholds[0]) {
    const double v = get_rn(0.0, 1.0);
    if (v <= on_chip_thresholds[1]) return 1;
    if (v <= on_chip_thresholds[2]) return 2;
    if (v <= on_chip_thresholds[3]) return 3;
    return 6;
  }
  // Address 0x180 has 1 in bits 8 and 9 and gives 2; when those bits are 0, bit 7 decides between
  // 0 and 1.
  switch ((address >> 8) & 3) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return static_cast<int>((address >> 7) & 1);
  }
}

// The pointer is read here and must not be null. Only the low 32 bits of its address are printed.
void save_addr_call(const int* pointer) {
  saved_pointer = pointer;
  std::fprintf(stderr, "saving addr 0x%8x value 0x%8x\n",
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer)), static_cast<unsigned>(*pointer));
}

int infinite() { return 1; }
