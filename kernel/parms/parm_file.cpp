#include "kernel/parms/parm_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/callbacks.hpp"
#include "kernel/datatime.hpp"
#include "kernel/lexer.hpp"
#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/markov_section.hpp"
#include "kernel/parms/name_tables.hpp"
#include "kernel/parms/parm_file_reader.hpp"
#include "kernel/parms/run_parameter_table.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/parms/thread_mask_lines.hpp"
#include "kernel/registry.hpp"
#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/random/random_streams.hpp"

namespace kernel {

namespace {

// The file of the run, and its first structure line read before "start" (the
// run's schedule lists are made by "start"; line 0: none).
struct FileRecord {
  std::string path;
  int early_structure_line = 0;
  std::string early_structure;
  bool started = false;
} file_record;

// Where the reading stands.
struct FileState {
  ParmFileReader& in;
  const BlockName* block = nullptr;  // open begin_type ... end_type bracket
  void* structure = nullptr;         // made by the latest structure line
  int next_instance = 1;             // instance number of the next structure line
};

// Each rule returns true when the reading ends.
using Rule = bool (*)(FileState&);

bool skip_one_token(FileState& s) {
  s.in.token();
  return false;
}

bool nothing(FileState&) { return false; }

bool skip_rest_of_line(FileState& s) {
  s.in.skip_line();
  return false;
}

bool skip_sub(FileState& s) {
  s.in.decimal();
  s.in.character();
  return skip_rest_of_line(s);
}

bool skip_seeds(FileState& s) {
  s.in.decimal();
  s.in.decimal();
  return false;
}

bool skip_set_time(FileState& s) {
  s.in.token();
  s.in.number();
  return false;
}

bool skip_set_method(FileState& s) {
  for (int i = 0; i < 3; ++i) s.in.token();
  return false;
}

bool begin_type(FileState& s) {
  std::string name = s.in.token();
  int type = 0;
  if (name != "global") type = T_get_dfn_from_type(s.in.token());
  s.block = &add_block_name(name.c_str(), type);
  return false;
}

bool end_type(FileState& s) {
  s.block = nullptr;
  return false;
}

bool set_num(FileState& s) {
  std::string name = s.in.token();
  std::int32_t v = s.in.decimal();
  const char* block = s.block ? s.block->name : "";
  const RunParameterRow* row = find_run_parameter(name.c_str(), block);
  // hide_stats takes effect before the echo that it switches on.
  bool early = row && std::strcmp(row->name, "hide_stats") == 0;
  if (early) apply_run_parameter(*row, v, s.in);
  if (run_parameters.hide_stats == kSecondAccessCode)
    std::printf(" parm: structure %s const %s = %d \n", s.block ? block : "(none)", name.c_str(), v);
  if (row && !early) apply_run_parameter(*row, v, s.in);
  // An unknown name is skipped; a word keeps a typo from being lost.
  if (!row) s.in.warn("set_num %s names no run parameter%s%s; the line is skipped", name.c_str(),
                      s.block ? " of block " : "", block);
  return false;
}

bool start(FileState&) {
  file_record.started = true;
  T_initialize_execution();
  return false;
}

bool structure(FileState& s) {
  std::string name = s.in.token();
  std::string block = s.in.token();
  if (!file_record.started && file_record.early_structure_line == 0) {
    file_record.early_structure_line = s.in.line();
    file_record.early_structure = name;
  }
  int type = lookup_Ttype(block.c_str());
  if (type == 0) s.in.fail("structure %s: block %s names no structure type", name.c_str(), block.c_str());
  void* user = T_attach(type, s.next_instance++);
  if (!user) s.in.fail("structure %s could not be created", name.c_str());
  add_structure_name(name.c_str(), user);
  s.structure = user;
  return false;
}

// The lexer keeps 63 characters of a name; a longer one would name another variable.
// A name character of a path: a letter or digit of the C locale (the run
// never sets another), or '_'.
bool name_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

void check_path(const FileState& s, const char* path) {
  int run = 0;
  for (const char* c = path; *c; ++c) {
    run = name_character(*c) ? run + 1 : 0;
    if (run >= kIdentBufferSize)
      s.in.fail("variable path %s has a name longer than %d characters", path, kIdentBufferSize - 1);
  }
}

// The decode slots of a group's non-branch operations, one steering entry
// each (branches take the slots after them).
constexpr std::int32_t kLastNonBranchSlot = std::extent_v<decltype(model::mapper::uniq_steering)> - 1;
// A load marks its cache read two cycles plus its extra access cycles ahead
// in a ring of this many cycles.
constexpr std::int32_t kCacheReadRing = std::extent_v<decltype(model::L1Dcache::load_reads_cache_time)>;
// An operation's finish delay: far below the hang detector's million cycles.
constexpr std::int32_t kLongestFinishDelay = 1000;

bool is_use_mark(std::int32_t v) { return v == 0 || v == 1 || v == 2 || v == 9; }

// Unit settings the model has bodies for only within a range, that index its
// tables or rings, or under which it would stand still outside one, by
// structure type and path ("[]" stands for any index): a value outside its
// range stops the run.
struct SettingRange {
  std::int64_t type;
  const char* path;
  std::int32_t lo, hi;
};

constexpr SettingRange kSettingRanges[] = {
    {type_id::ifetch_unit, "trace_if", 0, CORVANE_THREADS - 1},
    {type_id::ifetch_unit, "decode_cache_active", 0, 0},  // the decode cache has no body
    {type_id::mapper, "grup_slot[][].slot", 0, kLastNonBranchSlot},
    {type_id::mapper, "grup_from_assign", 0, 1},
    {type_id::mapper, "delay_lsu_ops_side[].count", 0, kLongestFinishDelay},
    {type_id::L1Dcache, "extra_cache_access_cycles[].cyc", 0, kCacheReadRing - 3},
    {type_id::L1Dcache, "sectored_dcache", 0, 1},
    {type_id::L1Dcache, "dwyn_2nd_lru", 0, 3},
    // The store-merge queue's limit (0: no merging); every completed store
    // would wait for ever on a limit below 0.
    {type_id::L1Dcache, "lsqa_store_merge_q", 0, std::numeric_limits<std::int32_t>::max()},
    {type_id::stat, "misallign_store_alg", 0, 1},
    {type_id::gps, "chiplet_bw_on", 0, 1},
};

// The use patterns of the L2 banks and of the reload bus: each entry is one
// of the pattern's marks.
constexpr const char* kUsePatterns[] = {"reload_bus_req[].use", "intlv_req[][][].use"};

// Whether the path, the text inside its brackets left out, is the shape.
bool has_shape(const char* path, const char* shape) {
  bool in_index = false;
  for (const char* c = path; *c; ++c) {
    if (*c == ']') in_index = false;
    if (!in_index && *shape++ != *c) return false;
    if (*c == '[') in_index = true;
  }
  return *shape == '\0';
}

void check_setting_range(const FileState& s, const char* path, std::int32_t v) {
  const std::int64_t type = header_of(s.structure)->type;
  for (const SettingRange& r : kSettingRanges)
    if (r.type == type && (v < r.lo || v > r.hi) && has_shape(path, r.path))
      s.in.fail("assign_num %s %d is outside its range %d to %d", path, v, r.lo, r.hi);
  if (type != type_id::gps || is_use_mark(v)) return;
  for (const char* pattern : kUsePatterns)
    if (has_shape(path, pattern))
      s.in.fail("assign_num %s %d is no use-pattern mark (0 unused, 1 a tested beat, 2 booked, 9 the end)", path,
                v);
}

bool assign_num(FileState& s) {
  // The path stays in the reader's token buffer: the line reads no token after it.
  const char* path = s.in.token();
  check_path(s, path);
  std::int32_t v = s.in.decimal();
  void* address = nullptr;
  std::int64_t info = 0;
  std::int32_t kind = 0;
  if (!s.structure || !lookup_var_addr(header_of(s.structure), path, &address, &info, &kind)) {
    if (!s.structure || !or_into_thread_mask(header_of(s.structure), path, v))
      s.in.warn("assign_num %s names no variable of %s; the line is skipped", path,
                s.structure ? "the structure above" : "a structure (there is none above)");
    return false;
  }
  check_setting_range(s, path, v);
  if (kind == 5) *static_cast<std::int64_t*>(address) = v;
  if (kind == 6) datatime_write_as_data(static_cast<datatime*>(address), v, 0, get_clock());
  return false;
}

bool assign_ptr(FileState& s) {
  std::string name = s.in.token();
  std::string path = s.in.token();
  check_path(s, path.c_str());
  std::string target_name = s.in.token();
  void* owner = lookup_Tvar(name.c_str());
  if (!owner) return false;
  void* address = nullptr;
  std::int64_t info = 0;
  std::int32_t kind = 0;
  if (!lookup_var_addr(header_of(owner), path.c_str(), &address, &info, &kind) || kind != 7) {
    s.in.warn("assign_ptr %s %s names no pointer variable of %s; the line is skipped", name.c_str(), path.c_str(),
              name.c_str());
    return false;
  }
  void* target = lookup_Tvar(target_name.c_str());
  if (!target) return false;
  ptr_assign(static_cast<FatPtr*>(address), header_of(owner), target, header_of(target));
  garbage_collection();
  return false;
}

bool end(FileState& s) {
  std::putchar('\n');
  if (run_parameters.prob_dcache != 0) {
    zero_markov();
    for (;;) {
      const char* t = s.in.token();
      if (std::strcmp(t, "init") == 0) break;
      if (std::strcmp(t, "END") == 0 || s.in.at_end()) markov_format_error(1);
    }
    read_markov_section(s.in, 0);
  }
  return true;
}

struct Keyword {
  const char* text;
  Rule rule;
};

// The keywords of the file; any other token is ignored.
constexpr Keyword kKeywords[] = {
    {"program", skip_one_token},
    {"plot", nothing},
    {"interactive", nothing},
    {"batch", nothing},
    {"sub", skip_sub},
    {"seeds", skip_seeds},
    {"begin_type", begin_type},
    {"set_num", set_num},
    {"set_time", skip_set_time},
    {"set_method", skip_set_method},
    {"end_type", end_type},
    {"start", start},
    {"structure", structure},
    {"assign_num", assign_num},
    {"assign_ptr", assign_ptr},
    {"end", end},
};

Rule rule_of(const char* token) {
  if (token[0] == '#') return skip_rest_of_line;
  // The first characters are compared before the library compare: most
  // keywords differ from the token in theirs.
  for (const Keyword& k : kKeywords)
    if (k.text[0] == token[0] && std::strcmp(k.text, token) == 0) return k.rule;
  return nothing;
}

}  // namespace

void reset_parameter_file() {
  forget_names();
  file_record = FileRecord{};
  run_parameters = RunParameters{};
}

const char* parm_file_path() { return file_record.path.c_str(); }

void require_start_before_structures() {
  if (file_record.started && file_record.early_structure_line == 0) return;
  const std::string message =
      file_record.early_structure_line == 0
          ? "Parm file " + file_record.path + ": the file has no \"start\" line. Exiting.\n"
          : "Parm file " + file_record.path + " line " + std::to_string(file_record.early_structure_line) + ": structure " +
                file_record.early_structure + " comes before \"start\". Exiting.\n";
  std::fputs(message.c_str(), stderr);
  std::fputs(message.c_str(), stdout);
  std::exit(1);
}

namespace {

// A compressed or binary file would read as a run of unknown words: it is
// refused by name. A parameter file is text, without NUL bytes.
void refuse_binary_file(std::string_view text, const char* path) {
  const bool gzip = text.size() >= 2 && text[0] == '\x1f' && text[1] == '\x8b';
  const bool nul = text.find('\0') != std::string_view::npos;
  if (!gzip && !nul) return;
  const char* what = gzip ? "is compressed (gzip)" : "holds NUL bytes";
  std::fprintf(stderr, "Parm file %s %s: not a text parameter file. Exiting.\n", path, what);
  std::printf("Parm file %s %s: not a text parameter file. Exiting.\n", path, what);
  std::exit(1);
}

}  // namespace

}  // namespace kernel

int read_parms(int n, char** args) {
  using namespace kernel;
  std::fill(std::begin(run_parameters.spr_group0), std::end(run_parameters.spr_group0), 0);
  std::fill(std::begin(run_parameters.spr_group1), std::end(run_parameters.spr_group1), 0);
  const char* path = n > 1 ? args[1] : "";
  file_record = FileRecord{};
  file_record.path = path;
  std::FILE* file = std::fopen(path, "r");
  // A directory opens but reads as an empty file.
  struct stat status {};
  if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    file = nullptr;
  }
  if (!file) {
    std::fprintf(stderr, "Could not open parm file %s. Exiting.\n", path);
    std::printf("Could not open parm file %s. Exiting.\n", path);
    std::exit(1);
  }
  ParmFileReader in(file, path, n > 3 ? args[3] : "");
  refuse_binary_file(in.text(), path);
  T_add_runtime_callback(kCbCodeRuntimeError, runtime_code_error_cb, nullptr);
  init_types();
  FileState state{in};
  for (;;) {
    const char* token = in.keyword();
    if (in.at_end() && token[0] == '\0') {
      in.warn("the file ends without \"end\"; reading stops here as at \"end\"");
      end(state);
      return 1;
    }
    if (rule_of(token)(state)) return 1;
  }
}
