// Decode of instruction words to indices, and the queries by index and word.
#include <cstdlib>

#include "decode/opcode/tables.hpp"
#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

// One case: an instruction word and the ISA type 0 name it must decode to.
struct Decoded {
  std::uint32_t word;
  const char* name;
};

// Many cases differ only in operand bits, which must not change the form. 0x7c641a14 is add with
// registers filled in, 0x7c000676 sets the high shift bit of sradi0, and 0xfc0007ea fills the FRC
// field that fadd does not use. Decode accepts that last word; rejecting it is left to opc_legal.
TEST_F(Opcode, DecodesWordsToTheirForms) {
  const Decoded cases[] = {
      {0x7c000214, "add"},           {0x7c000215, "add."},         {0x7c000614, "addo"},
      {0x7c000615, "addo."},         {0x7c000014, "addc"},         {0x7c641a14, "add"},
      {0x38000000, "addi"},          {0x3bffffff, "addi"},         {0x39200001, "addi"},
      {0xfc00002a, "fadd"},          {0xfc0007ea, "fadd"},         {0xfc0001fa, "fmadd"},
      {0x7c000028, "lwarx0"},        {0x7c000029, "lwarx1"},       {0x7c000068, "lbarx0"},
      {0x7c000069, "lbarx1"},        {0x7c000674, "sradi0"},       {0x7c000676, "sradi0"},
      {0x7c000675, "sradi0."},       {0x7800000a, "rldic"},        {0x7c0000ac, "dcbfl_11111"},
      {0x7fe318ac, "dcbfl_11111"},   {0x7c00022c, "edcbt_11111"},  {0x7c000264, "tlbie_11111"},
      {0x7c000224, "tlbiellpg_11111"}, {0x7c0007ec, "dcbz_00001"}, {0x7c0001e4, "mtsrin"},
      {0x78000018, "selii"},         {0x78000019, "selii."},       {0x7c000048, "txer"},
      {0x7c0007c8, "txer"},          {0x7c0007c9, "txer."},        {0xec00003e, "fnamdds"},
      {0xec00003f, "fnamdds."},      {0xf0000215, "xxsldwi_10101"}, {0xf0000290, "xxspltw_00"},
      {0xf0000718, "xvcmpeqdp._000"}, {0xf0000319, "xvcmpeqdp_001"}, {0xec000086, "dquaiwx"},
      {0xec000686, "dquaiwx"},       {0x4c000224, "hrfid_00000"},  {0x44000002, "sc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(opc_name(0, opc_index(c.word)), c.name);
    // Asking for ISA type 7 by word has to give the same index as the plain decode for these
    // words.
    EXPECT_EQ(opc_ISA_index(c.word, 7), opc_index(c.word));
  }
}

TEST_F(Opcode, WordsOfNoFormDecodeToIndexZero) {
  // The first four words fall under primary opcodes 0, 1, 5 and 6. The last two have primary
  // opcodes 31 and 63, which do hold forms, with the extended opcodes 1022 and 999.
  for (std::uint32_t word : {0x00000000u, 0x04000000u, 0x14000000u, 0x18000000u, 0x7c0007fcu, 0xfc0007ceu}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(opc_index(word), 0);
    EXPECT_STREQ(opc_name(0, opc_index(word)), "???");
    // Forms without an extended opcode, such as addi, give -1 as well, so this result alone does
    // not tell a caller that the word is unknown. The index does.
    EXPECT_EQ(opc_extended_op(word), -1);
    EXPECT_EQ(opc_iword_itypes(word), 0);
    EXPECT_EQ(opc_iword_dlength(word), 0);
    EXPECT_EQ(opc_legal(word), 0);
  }
  EXPECT_EQ(opc_name(8, 0), nullptr);
  EXPECT_EQ(opc_is_in_ISA(0, 0), 0);
  EXPECT_EQ(opc_ff32_cat(0), 0);
}

TEST_F(Opcode, EveryPrimaryOpcode14WordIsAddi) {
  // 0x38000000 >> 26 is 14. The value 0x3ffffff sets all 26 bits below the primary opcode, so no
  // operand bit can lead away from index 17.
  for (std::uint32_t operands : {0u, 0x1u, 0x3ffffffu, 0x2a5a5a5u}) EXPECT_EQ(opc_index(0x38000000u | operands), 17);
}

TEST_F(Opcode, ExtendedOpcodes) {
  // The overflow and record bits are left out: add is 0x214 >> 1 = 266, and addo. with both bits
  // set is still 266. Zero is a real extended opcode, as for ld, which is why "none" has to be -1.
  // The VSX forms keep their low suffix bits, so xsadddp_111 gives 0x100 + 7 = 0x107.
  const std::pair<const char*, int> cases[] = {
      {"add", 266}, {"addo.", 266}, {"addi", -1}, {"b", -1}, {"sc", 1}, {"ld", 0}, {"ldu", 1},
      {"mfspr", 339}, {"fadd", 21}, {"rldicr", 1}, {"sradi0", 413}, {"vaddubm", 0}, {"vperm", 43},
      {"vcmpequb.", 6}, {"xsadddp_111", 0x107}, {"xxsel_1111", 0x3f}, {"dquaiwx", 67}, {"txer", 36}};
  for (const auto& [name, extended] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(opc_extended_op(opc_tables::fixed_words[index_of(name)]), extended);
  }
}

TEST_F(Opcode, AttributesByIndexAndWord) {
  const std::uint16_t lmw = index_of("lmw");
  EXPECT_EQ(opc_dlength(lmw), 128);
  // The query by index gives 128 and the query by word -128, the same eight bits read as unsigned
  // and as signed. For the multiple and string forms the two results must not be compared
  // directly.
  EXPECT_EQ(opc_iword_dlength(0xb8000000), -128);
  EXPECT_EQ(opc_iword_dlength(0x7c00042a), -125);  // lswx
  EXPECT_EQ(opc_dlength(index_of("stswi")), 129);
  EXPECT_EQ(opc_iword_dlength(0x80000000), 4);     // lwz
  EXPECT_EQ(opc_iword_dlength(0x7c0000ce), 16);    // lvx
  // Length 0 does not mean that memory is left alone, since dcbz clears a whole cache block.
  EXPECT_EQ(opc_iword_dlength(0x7c0007ec), 0);     // dcbz

  EXPECT_EQ(opc_is_memop(index_of("stw")), 1);
  EXPECT_EQ(opc_is_memop_load(index_of("lwzu")), 1);
  EXPECT_EQ(opc_is_memop_cache(index_of("dcbst")), 1);
  EXPECT_EQ(opc_is_memop_store(index_of("lwz")), 0);
  EXPECT_EQ(opc_is_memop(index_of("add")), 0);

  // These comparisons are for equality, not for a bit being set, so each form must carry exactly
  // the one type named and no second one.
  EXPECT_EQ(opc_itypes(index_of("bclr")), OPC_ITYPE_BRANCH);
  EXPECT_EQ(opc_iword_itypes(0x44000002), OPC_ITYPE_SYSCALL);
  EXPECT_EQ(opc_itypes(index_of("lswx")), OPC_ITYPE_LOAD_STRING_XER);
  EXPECT_EQ(opc_itypes(index_of("stmw")), OPC_ITYPE_STORE_MULTIPLE);
  EXPECT_EQ(opc_itypes(index_of("tlbie_00010")), OPC_ITYPE_CACHE);

  // The category does not follow from the kind of access: lswx is 3 while lswi, also a string
  // load, is 4 like lwz.
  const std::pair<const char*, int> categories[] = {
      {"add", 1}, {"b", 2}, {"tw", 2}, {"sc", 2}, {"lswx", 3}, {"dst", 3}, {"lwz", 4}, {"dcbf_00000", 4}, {"lswi", 4}};
  for (const auto& [name, category] : categories) EXPECT_EQ(opc_ff32_cat(index_of(name)), category) << name;

  EXPECT_EQ(opc_iword_iformat(0x7c000214), 12);  // add: XO
  EXPECT_EQ(opc_iformat(index_of("mulhw")), 12);
  EXPECT_EQ(opc_iformat(index_of("txer")), 17);
  EXPECT_EQ(opc_iformat(index_of("lxvd2x_0")), 22);
  EXPECT_EQ(opc_iformat(index_of("xxsel_0101")), 25);
  EXPECT_EQ(opc_iformat(index_of("xscvdpsp_01")), 23);
  EXPECT_EQ(opc_iformat(index_of("xxpermdi_00001")), 24);
  // The two names are close but the formats differ: macchw shares the XO format 12 with add, while
  // mulchw is format 7.
  EXPECT_EQ(opc_iformat(index_of("mulchw")), 7);
  EXPECT_EQ(opc_iformat(index_of("macchw")), 12);
  // The ifformat numbers are a separate scale from the iformat numbers above, so the two must not
  // be mixed.
  EXPECT_EQ(opc_iword_ifformat(0x80000000), 5);   // D-form load
  EXPECT_EQ(opc_ifformat(index_of("cmpli")), 10);

  EXPECT_EQ(opc_iword_is_float(0xc8000000), 1);   // lfd
  EXPECT_EQ(opc_is_float(index_of("dadd")), 1);
  // The decimal dadd counts as floating point, but this VSX scalar add does not, so the query is
  // no test for floating-point arithmetic in general.
  EXPECT_EQ(opc_is_float(index_of("xsadddp_000")), 0);
  EXPECT_EQ(opc_iword_does_update(0x84000000), 1);  // lwzu
  EXPECT_EQ(opc_does_update(index_of("stxvw4ux_1")), 1);
  EXPECT_EQ(opc_does_update(index_of("lwz")), 0);
  EXPECT_EQ(opc_iword_does_record(0x7c000215), 1);  // add.
  // The dot in a name does not decide this: andi. gives 0, while lwarx1, whose word 0x7c000029 has
  // bit 0 set, gives 1.
  EXPECT_EQ(opc_does_record(index_of("andi.")), 0);
  EXPECT_EQ(opc_does_record(index_of("lwarx1")), 1);
  EXPECT_EQ(opc_does_record(index_of("slbfee")), 1);
  EXPECT_EQ(opc_is_imul(index_of("maclhwuo.")), 1);
  EXPECT_EQ(opc_is_idiv(index_of("divwuo.")), 1);
  EXPECT_EQ(opc_is_imul(index_of("divw")), 0);
}

// The data length is the bytes the access moves: the caching-inhibited forms
// by their width, the tagged-pointer load (beside lfdp under primary opcode
// 57) by its 16-byte pointer, as the trace converter records them.
TEST_F(Opcode, DataLengthsOfTheCachingInhibitedAndOpcode57Forms) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0x7c0006aa, 1},  // lbzcix
      {0x7c00066a, 2},  // lhzcix
      {0x7c00062a, 4},  // lwzcix
      {0x7c0006ea, 8},  // ldzcix
      {0x7c0007aa, 1},  // stbcix
      {0x7c00076a, 2},  // sthcix
      {0x7c00072a, 4},  // stwcix
      {0x7c0007ea, 8},  // stdcix
      {0xe4000000, 16}, // lfdp
      {0xe4000001, 16}, // ltptr
  };
  for (const auto& [word, length] : cases) {
    SCOPED_TRACE(opc_name(0, opc_index(word)));
    EXPECT_EQ(opc_iword_dlength(word), length);
  }
}

TEST_F(Opcode, NamesAndMembershipsPerIsaType) {
  const std::uint16_t add = 5;
  EXPECT_STREQ(opc_irlo_name(add), "cax");
  EXPECT_STREQ(opc_irlo2_name(add), "cax");
  EXPECT_STREQ(opc_ppc_name(add), "add");
  EXPECT_STREQ(opc_irlo2_name(index_of("fctiwz.")), "fcirz.");
  EXPECT_STREQ(opc_selk_name(index_of("fctiwz.")), "fctiwz.");
  // "ILL" tells that the ISA type lacks the form, even where a sibling type has it under another
  // name, here "fcirz.".
  EXPECT_STREQ(opc_irlo_name(index_of("fctiwz.")), "ILL");
  EXPECT_STREQ(opc_talum_name(index_of("rfsvc")), "rfsc");
  EXPECT_STREQ(opc_irlo_name(index_of("tlbie_00110")), "tlbi_00110");
  EXPECT_STREQ(opc_ppc32_name(index_of("xvrsqrtedp_10")), "xvraqrtedp_10");
  EXPECT_STREQ(opc_ppc_name(index_of("xvrsqrtedp_10")), "xvrsqrtedp_10");
  EXPECT_STREQ(opc_selk_name(index_of("sld")), "ILL");
  EXPECT_STREQ(opc_name(3, index_of("macchw")), "macchw");
  EXPECT_EQ(opc_name(8, add), nullptr);

  // The typed query may give more than 1, so callers should test it against zero. The untyped one
  // reduces it to 0 or 1.
  EXPECT_EQ(opc_is_in_ISA_typed(1, index_of("mfmsr")), 2);
  EXPECT_EQ(opc_is_in_ISA(1, index_of("mfmsr")), 1);
  EXPECT_EQ(opc_is_in_ISA_typed(3, index_of("tlbie_00000")), 0);
  // ASSERT stops at the first wrong index instead of reporting up to 1890 failures.
  for (std::uint16_t i = 0; i <= 1889; ++i) ASSERT_EQ(opc_is_in_ISA(8, i), 0);

  // Names from different columns lead to the same index, so looking up a name and then asking for
  // the ISA type 0 name can give another spelling: "cax" comes back as "add".
  EXPECT_EQ(opc_index_for_name("cax"), 5);
  EXPECT_EQ(opc_index_for_name("add"), 5);
  // "ILL" fills many places in the columns but is a marker, so the lookup must not return one of
  // those indices.
  EXPECT_EQ(opc_index_for_name("ILL"), 0);
  EXPECT_EQ(opc_index_for_name("nosuch"), 0);
  EXPECT_EQ(opc_index_for_name(""), 0);
}

// The mnemonic hash is built at the first lookup after opc_init: before it
// every name is unknown, right after it the names are found. The child runs
// the test afresh, before anything has initialised the library.
TEST(OpcodeNamesDeathTest, NamesAreKnownFromTheFirstLookupAfterInitialisation) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit
  // the names if an earlier test had already initialised the library.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which step failed: 3 for a name known too early, 4 for a name missing
  // after opc_init, 5 for an unknown name that was found.
  EXPECT_EXIT(
      {
        if (opc_index_for_name("add") != 0) std::exit(3);
        opc_init();
        if (opc_index_for_name("add") != 5 || opc_index_for_name("cax") != 5) std::exit(4);
        std::exit(opc_index_for_name("nosuch") == 0 ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Opcode, InitialisationIsDoneOnce) {
  // The fixture has already called opc_init, so the calls below are repeats, and neither the
  // decode nor the names may change.
  const std::uint16_t before = opc_index(0x7c000214);
  opc_init();
  opc_ISA_init(7);
  EXPECT_EQ(opc_index(0x7c000214), before);
  EXPECT_EQ(opc_index_for_name("add"), 5);
  // The last request is for ISA type 0, so later tests in this process do not follow a request for
  // type 7.
  opc_ISA_init(0);
}

}  // namespace
