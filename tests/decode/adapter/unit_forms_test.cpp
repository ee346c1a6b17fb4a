// The units the shipped tables give the forms whose unit the model tests:
// every store form of the 64-bit set arrives as address iops (access 0,
// STAGEN, on the load-store unit) each followed by its data iop, the update
// forms then write RA; sc, rfi and rfid are serialised CR-unit operations,
// not branches; isync and the moves of the load-store unit's special
// registers take the load-store unit; an mtspr to MMCR0 keeps its special
// register.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "decode/adapter/decode.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/usage/usage.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"

namespace {

constexpr int kRs = 29, kRa = 9, kRb = 13;  // a run from RS never reaches RA or RB
constexpr int kStringCount = 33;

bool reads(const instr_struct_type& op, int r) {
  for (int s = 0; s < op.num_sources; ++s)
    if (op.sources[s] == r) return true;
  return false;
}

bool writes(const instr_struct_type& op, int r) {
  for (int d = 0; d < op.num_dests; ++d)
    if (op.dests[d] == r) return true;
  return false;
}

// The word of a store form with RS, RA and RB in the register fields that the
// form leaves free.
std::uint32_t store_word(std::uint16_t index) {
  const std::int32_t zeros[5] = {};
  const std::uint32_t base = opc_form_iword_from_index_and_operands(index, zeros);
  std::uint32_t fixed = 0;
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
    if (opc_decode_index(base ^ bit) != index) fixed |= bit;
  const std::uint32_t fields = std::uint32_t{kRs} << 21 | std::uint32_t{kRa} << 16 | std::uint32_t{kRb} << 11;
  return base | (fields & ~fixed);
}

// The iops the adapter hands out for the records, without the end-of-trace record.
std::vector<instr_struct_type> iops_of(const std::string& name, const std::vector<ZARAVI_RECORD>& records) {
  std::vector<instr_struct_type> ops = read_all(open_trace(name, records), adapter_flag::kExpand);
  if (!ops.empty()) ops.pop_back();
  return ops;
}

struct Store {
  std::string name;
  std::uint32_t word;
  std::vector<instr_struct_type> iops;
};

std::vector<Store> catalogue_stores() {
  std::vector<Store> stores;
  std::vector<ZARAVI_RECORD> records;
  for (std::uint16_t i = 1; i < 1890; ++i) {
    if (!opc_is_in_ISA(1, i) || !opc_is_memop_store(i)) continue;
    const std::uint32_t w = store_word(i);
    if (opc_decode_index(w) != i) continue;  // a form whose decode position another form takes over
    stores.push_back({opc_name(1, i), w, {}});
    records.push_back(with_data(w, 0x20000, opc_dlength(i) > 0 ? opc_dlength(i) : 16));  // the form's own length
  }
  const std::vector<instr_struct_type> ops = iops_of("store_forms", records);
  // A whole instruction, or the first iop of its expansion, starts the next store.
  std::size_t k = 0;
  for (const instr_struct_type& op : ops) {
    if (op.sequence <= 1) ++k;
    if (k == 0 || k > stores.size()) break;
    stores[k - 1].iops.push_back(op);
  }
  EXPECT_EQ(k, stores.size());
  return stores;
}

bool address_iop(const instr_struct_type& op) {
  return op.access == 0 && (op.iclass & cls::kStagen) && (op.iclass & cls::kLsu) == cls::kLsu;
}

TEST(UnitForms, EveryStoreIsItsAddressAndThenItsData) {
  const std::vector<Store> stores = catalogue_stores();
  ASSERT_GT(stores.size(), 50u);
  for (const Store& s : stores) {
    SCOPED_TRACE(s.name);
    const std::vector<instr_struct_type>& ops = s.iops;
    ASSERT_GE(ops.size(), 2u);
    std::uint32_t use[7], set[7];
    opc_usevecs(s.word, use);
    opc_setvecs(s.word, set);
    const bool indexed = use[0] >> kRb & 1;
    const bool update = set[0] >> kRa & 1;
    const bool cracked = ops[0].flags & rec_flag::kCracked;
    const std::size_t stores_end = ops.size() - (update ? 1 : 0);
    int data = 0;
    for (std::size_t k = 0; k < stores_end; ++k) {
      const instr_struct_type& op = ops[k];
      if (k % 2 == 0) {
        // The address: RA (the indexed string store names its byte count 33
        // in its place), and RB for the indexed forms; never the data.
        EXPECT_TRUE(address_iop(op)) << "iop " << k + 1 << " " << op.mnemonic;
        EXPECT_TRUE(reads(op, kRa) || reads(op, kStringCount)) << "iop " << k + 1;
        EXPECT_EQ(reads(op, kRb), indexed) << "iop " << k + 1;
        EXPECT_EQ(op.num_dests, 0) << "iop " << k + 1;
        EXPECT_EQ(bool(op.iclass & cls::kFpStagen), s.name.rfind("stf", 0) == 0) << "iop " << k + 1;
      } else {
        // The data: the stored registers (a cracked one not the address).
        ++data;
        EXPECT_EQ(op.access, 2) << "iop " << k + 1 << " " << op.mnemonic;
        EXPECT_FALSE(op.iclass & cls::kStagen) << "iop " << k + 1;
        EXPECT_GE(op.num_sources, 1) << "iop " << k + 1;
        if (cracked) EXPECT_FALSE(reads(op, kRa) || reads(op, kRb)) << "iop " << k + 1;
      }
    }
    EXPECT_EQ(stores_end % 2, 0u) << "the last address iop has its data";
    EXPECT_GE(data, 1);
    if (update) {
      const instr_struct_type& last = ops.back();
      EXPECT_EQ(last.access, 0);
      EXPECT_TRUE(last.iclass & cls::kFxu);
      EXPECT_TRUE(writes(last, kRa));
      EXPECT_TRUE(reads(last, kRa));
      EXPECT_EQ(reads(last, kRb), indexed);
    }
  }
}

// A plain store with RA 0 has no base register; its data iop is the same.
TEST(UnitForms, TheAddressOfAStoreWithRaZeroReadsNoBase) {
  const std::vector<instr_struct_type> ops =
      iops_of("stw_ra0", {with_data(0x90600008 /* stw 3,8(0) */, 8, 4)});
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_TRUE(address_iop(ops[0]));
  EXPECT_EQ(sources_of(ops[0]), std::vector<int>{});
  EXPECT_EQ(ops[0].dlen, 4);
  EXPECT_EQ(ops[1].access, 2);
  EXPECT_EQ(sources_of(ops[1]), std::vector<int>{3});
}

// Context changes as the units that run them expect.
TEST(UnitForms, ContextChangesReachTheirUnits) {
  struct Case {
    const char* text;
    std::uint32_t word;
    std::uint32_t unit;
    std::uint32_t type;  // class type bits that must be set
  };
  const Case cases[] = {
      {"sc", 0x44000002, cls::kBru, cls::kComplete},
      {"rfi", 0x4C000064, cls::kBru, cls::kComplete},
      {"rfid", 0x4C000024, cls::kBru, cls::kComplete},
      {"isync", 0x4C00012C, cls::kLsu, cls::kContext | cls::kComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStdout();
    const std::vector<instr_struct_type> ops = iops_of(c.text, {traced(c.word)});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("not valid"), std::string::npos) << out;
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_STREQ(ops[0].mnemonic, c.text);
    EXPECT_EQ(ops[0].iclass & 0xF0000000u, c.unit);
    EXPECT_EQ(ops[0].iclass & c.type, c.type);
    EXPECT_FALSE(ops[0].flags & rec_flag::kBranch) << "not a branch";
    EXPECT_EQ(ops[0].flags & (rec_flag::kGroupStart | rec_flag::kGroupEnd), rec_flag::kGroupStart | rec_flag::kGroupEnd);
  }
}

// mtspr 795 (MMCR0) keeps its number; its neighbour 796 has no entry and
// becomes the SPR-26 move.
TEST(UnitForms, AnMtsprToMmcr0ArrivesWithSpr795) {
  const std::vector<instr_struct_type> ops = iops_of("mtspr_mmcr0", {traced(0x7C7BC3A6 /* mtspr 795,3 */), traced(0x7C7CC3A6 /* mtspr 796,3 */)});
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].iword, 0x7C7BC3A6u);
  EXPECT_STREQ(ops[0].mnemonic, "mtspr_mmcr0");
  EXPECT_EQ(sources_of(ops[0]), std::vector<int>{3});
  EXPECT_EQ(ops[1].iword, 0x7C7A03A6u);
  EXPECT_STREQ(ops[1].mnemonic, "mtspr");
}

// Every special register that the architecture file gives the load-store unit
// is moved on it with its own number; the others keep their entries (an SPR
// without one becomes the SPR-26 move of the fixed-point unit).
TEST(UnitForms, TheLoadStoreUnitsSpecialRegistersMoveOnIt) {
  std::vector<std::uint32_t> words;
  std::vector<bool> on_lsu;
  iops_of("tables", {traced(0x60000000)});  // the architecture file is read with the tables
  for (std::int32_t spr = 0; spr < 1024; ++spr) {
    const bool lsu = spr_mapper()[spr_xlate(spr)] == cls::kLsu;
    const std::uint32_t field = static_cast<std::uint32_t>((spr & 31) << 16 | (spr >> 5) << 11);
    for (const std::uint32_t move : {0x7C6002A6u /* mfspr 3 */, 0x7C6003A6u /* mtspr 3 */}) {
      words.push_back(move | field);
      on_lsu.push_back(lsu);
    }
  }
  // In traces of a few hundred records: the adapter fixture reads at most a thousand.
  std::vector<instr_struct_type> ops;
  constexpr std::size_t kChunk = 256;
  for (std::size_t first = 0; first < words.size(); first += kChunk) {
    std::vector<ZARAVI_RECORD> records;
    for (std::size_t k = first; k < first + kChunk && k < words.size(); ++k) records.push_back(traced(words[k]));
    const std::vector<instr_struct_type> part = iops_of("spr_moves", records);
    ops.insert(ops.end(), part.begin(), part.end());
  }
  ASSERT_EQ(ops.size(), words.size());
  int lsu_moves = 0;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    SCOPED_TRACE(testing::Message() << ops[k].mnemonic << " " << std::hex << words[k]);
    EXPECT_EQ((ops[k].iclass & 0xF0000000u) == cls::kLsu, on_lsu[k]);
    if (on_lsu[k]) {
      ++lsu_moves;
      EXPECT_EQ(ops[k].iword, words[k]);
      EXPECT_EQ(ops[k].access, 0);
    }
  }
  EXPECT_EQ(lsu_moves, 2 * 22);
}

}  // namespace
