/*
 * Reads the architecture file line by line into three module arrays and translates SPR numbers to
 * unified ones. read_from sets default XER and CR maps, then lets the first word of a line choose
 * its handling; build_spr_entry turns an SPR line into a unit code stored under the unified
 * number. spr_xlate takes its answers from the same register table. init_it loads this file and
 * the decode map, unless the shared settings already mark the tables as loaded.
 */
#include "decode/tables/arch_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/settings/settings.hpp"
#include "decode/tables/decode_map.hpp"

namespace {

// Special registers: unified number, name in the architecture file (null:
// none) and the SPR numbers that translate to it (ended by -1).
struct SpecialRegister {
  std::int32_t number;
  const char* name;
  std::int32_t sprs[4];
};

// Name searches take the first row that fits. XER and FXCC share number 400, so the later of their
// SPR lines decides that slot of g_spr_mapper. A row without a name can be reached by SPR number
// only, as 152 gives 652.
constexpr SpecialRegister kSpecialRegisters[] = {
    {300, "LR", {8, -1}},       {301, "CTR", {9, -1}},      {400, "XER", {0, 1, -1}},   {400, "FXCC", {-1}},
    {401, "OCCA", {-1}},        {402, "TGCC", {-1}},        {403, "OVSO", {-1}},        {600, "XER3", {-1}},
    {619, "MSR", {-1}},         {620, "DSISR", {18, -1}},   {621, "DAR", {19, -1}},     {622, "DEC", {6, 22, -1}},
    {623, "SDR1", {25, -1}},    {624, "SRR0", {26, -1}},    {625, "SRR1", {27, -1}},    {626, "SPRG0", {272, -1}},
    {627, "SPRG1", {273, -1}},  {628, "SPRG2", {274, -1}},  {629, "SPRG3", {275, -1}},  {630, "ASR", {280, -1}},
    {631, "EAR", {282, -1}},    {632, "PVR", {287, -1}},    {633, "IBAT0U", {528, -1}}, {634, "IBAT0L", {529, -1}},
    {635, "IBAT1U", {530, -1}}, {636, "IBAT1L", {531, -1}}, {637, "IBAT2U", {532, -1}}, {638, "IBAT2L", {533, -1}},
    {639, "IBAT3U", {534, -1}}, {640, "IBAT3L", {535, -1}}, {641, "DBAT0U", {536, -1}}, {642, "DBAT0L", {537, -1}},
    {643, "DBAT1U", {538, -1}}, {644, "DBAT1L", {539, -1}}, {645, "DBAT2U", {540, -1}}, {646, "DBAT2L", {541, -1}},
    {647, "DBAT3U", {542, -1}}, {648, "DBAT3L", {543, -1}}, {649, "DABR", {1013, -1}},  {650, "TBL", {5, 268, 284}},
    {651, "TBU", {4, 269, 285}}, {652, nullptr, {152, -1}}, {653, nullptr, {256, -1}},  {698, "VSCR", {-1}},
};

constexpr struct {
  const char* name;
  std::uint32_t code;
} kUnits[] = {{"UNIT_BRU", 0x10000000}, {"UNIT_FPU", 0x20000000}, {"UNIT_FXU", 0x40000000}, {"UNIT_LSU", 0x80000000}};

constexpr std::int32_t kXerDefaults[10] = {600, 600, 600, 401, 401, 400, 402, 600, 600, 600};

// Indexed by unified number, so the numbers in kSpecialRegisters must stay below kSprMapperSize
// (700). A new read does not clear the array: registers the file leaves out keep their earlier
// code.
std::uint32_t g_spr_mapper[kSprMapperSize];
std::int32_t g_xer_map[10];
std::int32_t g_cr_map[8];
int g_spr_lines = 0;  // SPR lines of the latest file read

// Reads up to n blank-separated integers into `map`; stops at the first non-number.
void read_numbers(const char* text, std::int32_t* map, int n) {
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // No digits were found, which is also how the end of the line shows. The remaining places keep
    // their values: a CR line with 210 211 changes the first two defaults and leaves 202 to 207.
    if (end == text) return;
    map[i] = static_cast<std::int32_t>(v);
    text = end;
  }
}

std::int32_t read_from(const char* path, std::int32_t flags) {
  decode::Settings& s = decode::settings();
  const bool progress = flags < 0 || s.debug;
  auto note = [progress](const char* text) {
    if (!progress) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
  };
  note("    Initializing arch tables\n");
  // The defaults go in before the open, so both maps are filled even when the file cannot be read.
  std::memcpy(g_xer_map, kXerDefaults, sizeof g_xer_map);
  for (int i = 0; i < 8; ++i) g_cr_map[i] = 200 + i;
  std::FILE* in = std::fopen(path, "r");
  if (!in) {
    std::snprintf(s.message, sizeof s.message, "[quillon] - ERROR: Architecture File Open Error on %s!\n", path);
    log_error_msg(s.message);
    return 13;
  }
  note("    Arch file is OPEN\n");
  init_decode_tables(progress);
  g_spr_lines = 0;
  char line[200];
  while (std::fgets(line, sizeof line, in)) {
    if (progress) {
      std::fprintf(stderr, "    input string=%s\n", line);
      std::fflush(stderr);
    }
    if (line[std::strspn(line, " ")] == '\0') continue;
    // Cutting at the first blank splits "SPR LR,UNIT_BRU" into the keyword SPR and the argument
    // LR,UNIT_BRU. A keyword directly followed by the line feed keeps it and so matches none of
    // the tests below.
    char* blank = std::strchr(line, ' ');
    const char* argument = "";
    if (blank) {
      *blank = '\0';
      argument = blank + 1;
    }
    if (std::strcmp(line, "SPR") == 0) {
      ++g_spr_lines;
      build_spr_entry(argument);
    } else if (std::strcmp(line, "XER") == 0 || std::strcmp(line, "CR") == 0) {
      const bool xer = line[0] == 'X';
      std::fprintf(stderr, xer ? "[quillon] - INFO: reading XER line %s %s" : "[quillon] - INFO: reading CR line %s %s",
                   line, argument);
      if (xer) {
        read_numbers(argument, g_xer_map, 10);
        std::fprintf(stderr, "[quillon] - INFO: XER Map = %d %d %d %d %d %d %d %d %d %d\n", g_xer_map[0], g_xer_map[1],
                     g_xer_map[2], g_xer_map[3], g_xer_map[4], g_xer_map[5], g_xer_map[6], g_xer_map[7], g_xer_map[8],
                     g_xer_map[9]);
      } else {
        read_numbers(argument, g_cr_map, 8);
        std::fprintf(stderr, "[quillon] - INFO: CR Map = %d %d %d %d %d %d %d %d\n", g_cr_map[0], g_cr_map[1],
                     g_cr_map[2], g_cr_map[3], g_cr_map[4], g_cr_map[5], g_cr_map[6], g_cr_map[7]);
      }
      std::fflush(stderr);
    } else if (std::strcmp(line, "*") != 0) {
      std::fprintf(stderr, "[quillon] - INFO: Ignoring line %s %s\n", line, argument);
    }
  }
  std::fclose(in);
  return 0;
}

}  // namespace

// The run's own file must name the special registers: an empty or foreign
// file is refused by name.
std::int32_t read_arch_file(std::int32_t flags) {
  const std::int32_t rc = read_from("quorl.arch", flags);
  // A failed open has already logged its error. Returning here avoids a second one, which would
  // exceed the default limit of 1 and end the run.
  if (rc != 0 || g_spr_lines > 0) return rc;
  decode::Settings& s = decode::settings();
  std::snprintf(s.message, sizeof s.message,
                "[quillon] - ERROR: Architecture file quorl.arch has no SPR lines (empty or not an architecture file)!\n");
  log_error_msg(s.message);
  return 13;
}

// The directory is joined as it stands and must bring its own trailing separator: "maps/" gives
// "maps/quorl.arch". Unlike read_arch_file, this accepts a file without SPR lines.
std::int32_t read_arch_file_hardc(const char* directory, std::int32_t flags) {
  char path[4096];
  const int n = std::snprintf(path, sizeof path, "%squorl.arch", directory);
  if (n < 0 || n >= static_cast<int>(sizeof path)) {
    decode::Settings& s = decode::settings();
    std::snprintf(s.message, sizeof s.message, "[quillon] - ERROR: Architecture File Open Error on %.200s...!\n",
                  directory);
    log_error_msg(s.message);
    return 13;
  }
  return read_from(path, flags);
}

// The register name ends at a comma or blank only: a name that ends its line
// keeps the line feed and is unknown. The unit also ends at the line feed.
void build_spr_entry(const char* text) {
  const char* p = text + std::strspn(text, ", ");
  const std::size_t name_length = std::strcspn(p, ", ");
  const std::string name(p, name_length);
  p += name_length;
  p += std::strspn(p, ", \n");
  const std::string unit(p, std::strcspn(p, ", \n"));

  std::int32_t number = 0;
  bool known = false;
  for (const SpecialRegister& r : kSpecialRegisters)
    if (r.name && name == r.name) {
      number = r.number;
      known = true;
      break;
    }
  if (!known) std::fprintf(stderr, "[quillon] - WARNING: Building SPR mapper,SPR %s Unknown\n", name.c_str());
  std::uint32_t code = 0;
  bool unit_known = false;
  for (const auto& u : kUnits)
    if (unit == u.name) {
      code = u.code;
      unit_known = true;
    }
  if (!unit_known) std::fprintf(stderr, "[quillon] - WARNING: Building SPR mapper,Unit %s Unknown\n", unit.c_str());
  // LR with UNIT_BRU puts 0x10000000 in slot 300. An unknown name leaves the number at 0, a slot
  // that no row of kSpecialRegisters uses; an unknown unit stores code 0 over any earlier one.
  g_spr_mapper[number] = code;
}

// The first row that lists the number decides: 6 and 22 both give 622. A number in no row gives
// 699, which no register in the table has and which is still a valid index into the mapper.
std::int32_t spr_xlate(std::int32_t spr) {
  for (const SpecialRegister& r : kSpecialRegisters)
    for (std::int32_t n : r.sprs) {
      if (n < 0) break;
      if (n == spr) return r.number;
    }
  return 699;
}

void init_it(const char* map_path, const char* directory) {
  decode::Settings& s = decode::settings();
  if (s.tables_initialized) return;
  read_arch_file_hardc(directory, 0);
  vosk_initmap_hardc(map_path);
  s.tables_initialized = true;
}

// The three accessors hand out the live arrays, so a later read changes what a held pointer shows.
const std::uint32_t* spr_mapper() { return g_spr_mapper; }
const std::int32_t* xer_map() { return g_xer_map; }
const std::int32_t* cr_map() { return g_cr_map; }
