// Variable path lookup: grammar, results, failure codes, places, kinds and
// element info.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/lexer.hpp"
#include "kernel/structures.hpp"
#include "model/meta/lookup.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

// Resolves textual variable paths through lookup_var_offset_from_string_g and checks the return
// code, offset, info and kind. Code 1 means found; otherwise the outputs must be zero and the code
// tells where reading stopped. Fixed tables cover the grammar and its failures, and two broader
// tests compare the lookup with the vocabulary tables and with the real struct layout. Offsets
// count from the start of the header, so the header size is added to each offset taken from a
// struct.
constexpr std::int32_t kHeader = sizeof(Header);
#define AT(type, member) static_cast<std::int32_t>(kHeader + offsetof(model::type, member))

struct Result {
  int code;
  std::int32_t offset = 0;
  std::int64_t info = 0;
  std::int32_t kind = 0;
};

Result lookup(std::int64_t type, const std::string& path) {
  const char* text = path.c_str();
  // The outputs start at -7, a value that no check expects, so a lookup that left them unwritten
  // on failure would not pass as having zeroed them.
  Result r{0, -7, -7, -7};
  r.code = lookup_var_offset_from_string_g(&text, type, &r.offset, &r.info, &r.kind);
  return r;
}

// The defaults let a failure row give just type, path and code, since the other fields are not
// compared for it.
struct Case {
  std::int64_t type;
  std::string path;
  int code;
  std::int32_t kind = 0;
  std::int64_t info = 0;
  std::int32_t offset = -1;  // -1: not checked
};

void expect(const Case& c) {
  Result r = lookup(c.type, c.path);
  SCOPED_TRACE("type " + std::to_string(c.type) + " path \"" + c.path + "\"");
  EXPECT_EQ(r.code, c.code);
  // On failure the three outputs must be zero, whatever kind or info the case lists.
  if (c.code != 1) {
    EXPECT_EQ(r.offset, 0);
    EXPECT_EQ(r.info, 0);
    EXPECT_EQ(r.kind, 0);
    return;
  }
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.info, c.info);
  if (c.offset >= 0) {
    EXPECT_EQ(r.offset, c.offset);
  }
}

TEST(VariableLookup, ResolvesPlacesKindsAndInfo) {
  // Indexes may be hexadecimal or octal, so [0x3][07] names the same element as [3][7], and blanks
  // may stand between tokens. The same name can differ by type: actually_taken has info 1 in type
  // 10 and 0 in type 11.
  const Case cases[] = {
      {24, "old_count", 1, 5, 0, kHeader},
      {22, "vmx_store_free_time[7].xtime", 1, 5, 0, AT(vmx_unit, vmx_store_free_time[7].xtime)},
      {22, "vmx_store_free_time[7]", 1, 4, 0, AT(vmx_unit, vmx_store_free_time[7])},
      {19, "cmpl[3]", 1, 4, 0, AT(mapper, cmpl[3])},
      {19, "cmpl[3].stagen[31]", 1, 4, 0, AT(mapper, cmpl[3].stagen[31])},
      {19, "lj_biq", 1, 5, 1, AT(mapper, lj_biq)},
      {19, "stat", 1, 7, 0, AT(mapper, stat_)},
      {24, "cur_BIQ", 1, 8, 0, AT(ifetch_unit, cur_BIQ)},
      {13, "L1_5_dir[3][7].sectors[2].valid", 1, 5, 0, AT(gps, L1_5_dir[3][7].sectors[2].valid)},
      {16, "L1_5_dir[3][7].sector[2].valid", 1, 5, 0, AT(L1Icache, L1_5_dir[3][7].sector[2].valid)},
      {17, "L1_5_dir[3][7].sector[2].valid", 1, 5, 1, AT(L1Dcache, L1_5_dir[3][7].sector[2].valid)},
      {13, "L1_5_dir[0x3][07].sectors[2].valid", 1, 5, 0, AT(gps, L1_5_dir[3][7].sectors[2].valid)},
      {24, " decode_buf [ 1 ] . fetch_addr ", 1, 5, 0, AT(ifetch_unit, decode_buf[1].fetch_addr)},
      {14, "I[1999].flush_info.LK_stack[1].index", 1, 5, 0,
       AT(trace_read, I[1999].flush_info.LK_stack[1].index)},
      {14, "I[5].iaddr", 1, 5, 0, AT(trace_read, I[5].iaddr)},
      {24, "decode_buf[0].inst[15].ii_name[7].name", 1, 5, 0,
       AT(ifetch_unit, decode_buf[0].inst[15].ii_name[7].name)},
      {4, "sstat_store.hist_stcx[0]", 1, 4, 0, AT(core, sstat_store.hist_stcx[0])},
      {4, "sstat_store.hist_stcx[0].count", 1, 5, 0, AT(core, sstat_store.hist_stcx[0].count)},
      {10, "my_BIQ", 1, 4, 0, AT(inst, my_BIQ)},
      {10, "my_BIQ.guess_info.lgt", 1, 5, 1, AT(inst, my_BIQ.guess_info.lgt)},
      {10, "my_BIQ.flush_info.LK_stack[1].index", 1, 5, 0, AT(inst, my_BIQ.flush_info.LK_stack[1].index)},
      {10, "actually_taken", 1, 5, 1},
      {11, "actually_taken", 1, 5, 0},
      {10, "read[4].swap_box", 1, 8, 0, AT(inst, read[4].swap_box)},
      {10, "write[2].rename", 1, 8, 0},
      {9, "inst_1", 1, 8, 0},
      {20, "traces[7].ifu", 1, 7, 0, AT(fx_unit, traces[7].ifu)},
      {20, "traces[7].trace_read", 1, 7, 0},
      {21, "traces[7].ifu", 1, 7, 0},
      {15, "mail[2047].go", 1, 5, 0},
      {15, "cmpl_trace_info[7][599].disp_time", 1, 5, 0},
      {15, "alignment_test6", 1, 5, 0, AT(stat_, alignment_test6)},
      {19, "current_cmpl[1].cnt4", 1, 5, 0},
  };
  for (const Case& c : cases) expect(c);
}

TEST(VariableLookup, FailureCodes) {
  // Text that ends too early gives 36, as in "L1_5_dir[3]", where the second index is missing. An
  // index one past the end gives 33, as in "I[2000]", and a dot where none may follow gives 66, as
  // in "old_count.x".
  const Case cases[] = {
      {0, "old_count", 36},
      {25, "old_count", 36},
      {-1, "old_count", 36},
      {24, "", 36},
      {24, "Old_count", 35},
      {24, "old_count extra", 35},
      {24, "old_count.x", 66},
      {24, "old_count[0]", 37},
      {13, "L1_5_dir[3]", 36},
      {24, "decode_buf", 36},
      {24, "decode_buf.inst", 66},
      {24, "decode_buf[", 36},
      {24, "decode_buf[1", 36},
      {24, "decode_buf[1][", 37},
      {24, "decode_buf[-1]", 63},
      {24, "decode_buf[1.5]", 34},
      {24, "decode_buf[1]]", 38},
      {24, "decode_buf[1].nothing", 35},
      {24, "[", 37},
      {24, "5", 33},
      {24, "decode_buf[0].inst[15].ii_name[8]", 33},
      {24, "decode_buf[0].inst[15].i_name2[1]", 33},
      {10, "read[5]", 33},
      {22, "vmx_store_free_time[8]", 33},
      {21, "traces[7].trace_read", 35},
      {22, "traces[7].trace_read", 35},
      {21, "newgps", 35},
      {14, "I[2000]", 33},
      {15, "mail[2048]", 33},
      {15, "cmpl_trace_info[8][0]", 33},
      {15, "alignment_test1.count", 66},
  };
  for (const Case& c : cases) expect(c);
}

// The lookup against a plain search of the tables (the first entry of the
// name in its list), for every variable of every structure type and every
// field of the records they hold: the name itself, the name less its last
// character (a prefix of it), with a character more, and with the case of its
// first letter changed. A variant that does not read as one identifier is
// left out.
using model::meta::VarEntry;
using model::meta::VarList;

// The first entry of a name wins, which is the answer the lookup must give if a list holds a name
// twice.
const VarEntry* first_named(const VarList& list, const std::string& name) {
  for (std::uint32_t i = 0; i < list.count; ++i)
    if (name == meta_test::tables().entries[list.first + i].name) return &meta_test::tables().entries[list.first + i];
  return nullptr;
}

bool reads_as_one_identifier(const std::string& name) {
  char ident[kIdentBufferSize];
  std::uint64_t value;
  int bits;
  double real;
  const char* text = name.c_str();
  // All three conditions are needed: the token is an identifier, nothing is left behind it, and
  // the lexer returned the name unchanged.
  return get_token(&text, ident, &value, &bits, &real) == TOK_IDENT && *text == '\0' && name == ident;
}

// For "count" this gives "count", "coun", "count_" and "Count". The name must not be empty, as its
// first character is read; the cast to unsigned char is there because the character functions are
// undefined for negative values.
std::vector<std::string> variants(const std::string& name) {
  std::string swapped = name;
  const auto c = static_cast<unsigned char>(swapped[0]);
  swapped[0] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  return {name, name.substr(0, name.size() - 1), name + "_", swapped};
}

// Checks `prefix` + each variant of the names of `list`; `base` is the offset
// the prefix stands for.
void expect_as_plain_search(int type, const std::string& prefix, std::uint32_t base, const VarList& list,
                            int* checked) {
  for (std::uint32_t i = 0; i < list.count; ++i) {
    for (const std::string& name : variants(meta_test::tables().entries[list.first + i].name)) {
      // A name of one character loses its only one in the shortened variant, and an empty path
      // fails with a different code from an unknown name.
      if (name.empty() || !reads_as_one_identifier(name)) continue;
      const VarEntry* e = first_named(list, name);
      Case c{type, prefix + name, TOK_IDENT};
      // An array named without its indexes ends where a bracket is needed, so the expected code is
      // the one for the end of the text.
      if (e && e->ndims) c.code = TOK_EMPTY;
      // At the top level base is 0 and the entry's offset already includes the header; for a
      // record field, base is the record's offset and the entry's offset counts from the start of
      // the record.
      if (e && !e->ndims) c = {type, prefix + name, 1, e->kind, e->info, static_cast<std::int32_t>(base + e->offset)};
      expect(c);
      ++*checked;
    }
  }
}

TEST(VariableLookup, AnswersAsAPlainSearchOfTheTables) {
  int checked = 0;
  for (int type = 1; type <= kernel::kTypeCount; ++type) {
    const VarList& list = meta_test::list(type);
    expect_as_plain_search(type, "", 0, list, &checked);
    for (std::uint32_t i = 0; i < list.count; ++i) {
      const VarEntry& e = meta_test::tables().entries[list.first + i];
      if (e.kind != model::meta::kRecord) continue;
      std::string prefix = e.name;
      // Index 0 in each dimension adds nothing to the address, so e.offset alone is the base for
      // the fields. The walk goes one record deep.
      for (int d = 0; d < e.ndims; ++d) prefix += "[0]";
      expect_as_plain_search(type, prefix + ".", e.offset, meta_test::list(e.fields), &checked);
    }
  }
  // Guards against empty tables or a filter that drops the names, with which the loops would pass
  // without checking much.
  EXPECT_GT(checked, 6000);
}

TEST(VariableLookup, IndexBoundsFollowTheBuild) {
  constexpr std::size_t buffers = std::extent_v<decltype(model::ifetch_unit::decode_buf)>;
  EXPECT_EQ(buffers, CORVANE_THREADS == 4 ? 20u : 30u);
  // The last element is the first one's offset plus the elements before it: with 20 buffers, index
  // 19 lies 19 record sizes on, and index 20 must fail.
  expect({24, "decode_buf[" + std::to_string(buffers - 1) + "]", 1, 4, 0,
          AT(ifetch_unit, decode_buf) + static_cast<std::int32_t>((buffers - 1) * sizeof(model::Decode_buf_save0_tag))});
  expect({24, "decode_buf[" + std::to_string(buffers) + "]", 33});
  // The entry exists only with eight threads; in the other builds the expected code is 33 and the
  // listed kind is not compared.
  expect({19, "cr_rename[95]", CORVANE_THREADS == 8 ? 1 : 33, 4});
  expect({19, "amc_gpr[1][31][1].locked", CORVANE_THREADS == 1 ? 33 : 1, 5});
}

TEST(VariableLookup, LeavesTheTextBehindTheLastTokenRead) {
  const char* path = "old_count.x";
  const char* text = path;
  std::int32_t offset, kind;
  std::int64_t info;
  EXPECT_EQ(lookup_var_offset_from_string_g(&text, 24, &offset, &info, &kind), TOK_DOT);
  // "old_count" takes positions 0 to 8 and the dot position 9, so the text is left at 10: the dot
  // that caused the failure has been read, and the x has not.
  EXPECT_EQ(text, path + 10);
}

TEST(VariableLookup, EveryVariableStandsWhereTheStructPutsIt) {
  const struct {
    int type;
    const char* path;
    std::size_t offset;
  } variables[] = {
#include "model/meta/vocabulary_offsets.inc"
  };
  int checked = 0;
  for (const auto& v : variables) {
    Result r = lookup(v.type, v.path);
    ASSERT_EQ(r.code, 1) << v.type << " " << v.path;
    // The included offsets count from the start of the struct, while the lookup counts from the
    // header in front of it.
    EXPECT_EQ(r.offset, kHeader + static_cast<std::int32_t>(v.offset)) << v.type << " " << v.path;
    ++checked;
  }
  // A lower bound on the rows, so that a cut-down include file cannot pass unnoticed.
  EXPECT_GT(checked, 887);
}

}  // namespace
