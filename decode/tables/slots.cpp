// The ten decode tables and the lookups over them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/settings/settings.hpp"
#include "decode/tables/decode_map.hpp"

namespace {

DecodeSlot g_opcode[68], g_iop[512], g_code4[2048], g_code19[1024], g_code30[16], g_code31[1024], g_code58[4],
    g_code59[1024], g_code62[4], g_code63[1024];

DecodeTable g_tables[kDecodeTables] = {
    {"Opcode Table", -1, 68, g_opcode},    {"Code 4 Table", 4, 2048, g_code4},    {"Code 19 Table", 19, 1024, g_code19},
    {"Code 30 Table", 30, 16, g_code30},   {"Code 31 Table", 31, 1024, g_code31}, {"Code 58 Table", 58, 4, g_code58},
    {"Code 59 Table", 59, 1024, g_code59}, {"Code 62 Table", 62, 4, g_code62},    {"Code 63 Table", 63, 1024, g_code63},
    {"IOP Table", 0, 512, g_iop},
};

UcodeGroup g_ucode[kUcodeBuckets];

std::uint32_t g_generation = 0;

}  // namespace

DecodeTable* decode_tables() { return g_tables; }
UcodeGroup* ucode_table() { return g_ucode; }

DecodeTable* table_of_primary(int p) {
  for (DecodeTable& t : g_tables)
    if (t.primary == p) return &t;
  return nullptr;
}

std::uint32_t decode_tables_generation() { return g_generation; }
void renew_decode_tables() { ++g_generation; }

void init_decode_tables(bool progress) {
  renew_decode_tables();
  for (DecodeTable& t : g_tables) {
    for (int i = 0; i < t.slots; ++i) {
      DecodeSlot& s = t.slot[i];
      s.opcode = t.primary < 0 ? i : t.primary;
      s.ext_opcode = t.primary < 0 ? 0 : i;
      s.slot_flags = slot_flag::kEmpty;
      s.count = 0;
      s.first = nullptr;
    }
    if (progress) {
      std::fprintf(stderr, "    %s INITIALIZED\n", t.title);
      std::fflush(stderr);
    }
  }
}

DecodeSlot* decode_slot(int p, int x) {
  if (p < 0 || p > 67) return nullptr;
  const DecodeTable* t = table_of_primary(p);
  if (!t) return &g_opcode[p];
  if (x < 0 || x >= t->slots) return nullptr;
  return &t->slot[x];
}

DecodeEntry* locate_op(int opcode, int ext_opcode, std::uint32_t image) {
  DecodeSlot* slot = decode_slot(opcode, ext_opcode);
  if (!slot) {
    char line[128];
    std::snprintf(line, sizeof line, "[QUILLON] Locate_op returning BAD instruction #%d! %2d/%3d\n",
                  decode::settings().instruction_count, opcode, ext_opcode);
    std::fputs(line, stderr);
    std::fflush(stderr);
    std::fputs(line, stdout);
    std::exit(1);
  }
  for (DecodeEntry* e = slot->first; e; e = e->next)
    if ((image & e->mask) == e->match) return e;
  return nullptr;
}

DecodeEntry* locate_op2(int opcode, int ext_opcode) {
  DecodeSlot* slot = decode_slot(opcode, ext_opcode);
  if (!slot) return nullptr;
  if (slot->first) return slot->first;
  decode::Settings& s = decode::settings();
  if (s.debug) {
    std::printf(table_of_primary(opcode) ? "ERROR!!! %d:%d maps to empty table!\n"
                                         : "ERROR!!! %d:%d maps to empty opcode table!\n",
                opcode, ext_opcode);
    std::snprintf(s.message, sizeof s.message, "[locate_op2] - Can't find op!\n");
    log_error_msg(s.message);
  }
  return nullptr;
}

DecodeEntry* search_for(const char* name, DecodeSlot* slots, int n) {
  for (int i = 0; i < n; ++i)
    for (DecodeEntry* e = slots[i].first; e; e = e->next)
      if (e->arch_name == name) return e;
  return nullptr;
}

namespace {

bool listed(int x, const int* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == x) return true;
  return false;
}

}  // namespace

int is_a_load(int opcode, int ext_opcode) {
  static const int loads[] = {6, 7, 38, 71, 103, 359, 519, 524, 551, 556, 588, 620, 775, 780, 807, 812, 844, 876};
  return opcode == 31 && listed(ext_opcode, loads, sizeof loads / sizeof loads[0]);
}

int is_a_store(int opcode, int ext_opcode) {
  static const int stores[] = {104, 135, 167, 199, 231, 647, 652, 679, 684, 716, 748, 903, 908, 935, 940, 972};
  return opcode == 31 && listed(ext_opcode, stores, sizeof stores / sizeof stores[0]);
}
