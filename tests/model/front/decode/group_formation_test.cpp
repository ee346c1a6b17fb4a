// Dispatch-group formation on hand-built record pairs and group counters:
// each case names the group end it expects (0: the next instruction joins).
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

// The fixture for a single formation step: slot 0 of buffer 0 plays the last instruction taken
// into the group, slot 1 the candidate. A test edits these two records and the counters, then
// calls form().
class GroupFormation : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    Decode_buf_save0_tag& b = u->decode_buf[0];
    b.inst[0] = plain(10, 0x1000);
    b.inst[1] = plain(11, 0x1004);
    // The ring is indexed by id, so ids 10 and 11 go to entries 10 and 11. These are copies: a
    // later change through last() or next() does not reach them, and a test that needs the ring
    // changed has to write it as well.
    tr->I[10] = b.inst[0];
    tr->I[11] = b.inst[1];
    u->decode_count = 0;
    u->decode_slot_ptr = 1;
  }
  Inst_tag& last() { return u->decode_buf[0].inst[0]; }
  Inst_tag& next() { return u->decode_buf[0].inst[1]; }

  // The group end for the pair as it stands: 0 when the next one joins.
  std::int64_t form() {
    // Cleared first, so that a code left by an earlier form() in the same test cannot pass for
    // this call's result.
    u->grup_end = 0;
    point(d->inst_1, last());
    point(d->inst_2, next());
    const std::int64_t ends = sub_call(m::ifetch_unit::grup_formation_ctrl);
    EXPECT_TRUE(ends == 0 || ends == 1);
    // The code counts only with a return of 1, so a joining pair gives 0 whatever grup_end holds.
    return ends == 1 ? u->grup_end : 0;
  }

  // Fusion on, and the next instruction writes three registers (three
  // entries of the writer table).
  void next_writes_three_with_fusion() {
    map->fuse_any = 1;
    next().reg_write_A = 5;
    next().reg_write_B = 402;
    next().reg_write_C = 200;
  }
};

// One row of the table below. The set-up step is a plain function pointer, so its lambda must stay
// free of captures. The expected codes stand in the order two, one, four threads, not by thread
// count.
struct Case {
  const char* name;
  void (*set)(model::ifetch_unit&, model::mapper&, model::stat_&, Inst_tag& last, Inst_tag& next);
  std::int64_t two_threads, one_thread, four_threads;  // expected group end per build
};

std::int64_t expected(const Case& k) {
  return CORVANE_THREADS == 1 ? k.one_thread : CORVANE_THREADS == 4 ? k.four_threads : k.two_threads;
}

void branch(Inst_tag& r, std::int64_t type, std::int64_t taken) {
  r.br_type = type;
  r.guess_info.guess_taken = taken;
  // Assigned, not or-ed: any bits plain() put into etype are dropped.
  r.etype = 1LL << 28;
}

void reads_three(Inst_tag& r) {
  r.reg_read_A = 1;
  r.reg_read_B = 2;
  r.reg_read_C = 3;
}

const Case kCases[] = {
    {"plain pair joins", [](auto&, auto&, auto&, auto&, auto&) {}, 0, 0, 0},
    {"group of four with a branch",
     [](auto& u, auto&, auto&, auto&, auto&) {
       // Four decoded with one branch end the two-thread build's group with 5. The next row shows
       // that three with one branch still take another, while three without a branch end it with
       // 8.
       u.decodes_this_cycle = 4;
       u.brus_per_grup = 1;
     },
     5, 0, 0},
    {"group of three with a branch",
     [](auto& u, auto&, auto&, auto&, auto&) {
       u.decodes_this_cycle = 3;
       u.brus_per_grup = 1;
     },
     0, 0, 0},
    {"three non-branch instructions", [](auto& u, auto&, auto&, auto&, auto&) { u.decodes_this_cycle = 3; }, 8, 0,
     0},
    {"one-thread width", [](auto& u, auto&, auto&, auto&, auto&) { u.decodes_this_cycle = 8; }, 5, 5, 5},
    {"core decoded 20 this cycle", [](auto&, auto& m, auto&, auto&, auto&) { m.decodes_this_cycle = 20; }, 5, 5, 5},
    {"core decoded 19 this cycle", [](auto&, auto& m, auto&, auto&, auto&) { m.decodes_this_cycle = 19; }, 0, 5, 5},
    {"second branch",
     [](auto& u, auto&, auto&, auto& last, auto& next) {
       branch(last, 3, 0);
       branch(next, 3, 0);
       u.brus_per_grup = 1;
     },
     6, 6, 0},
    {"second branch of a thread selected for two-branch groups",
     [](auto& u, auto&, auto& s, auto& last, auto& next) {
       branch(last, 3, 0);
       branch(next, 3, 0);
       u.brus_per_grup = 1;
       // The pair of branches is that of the row before, which ends with 6 in the one- and
       // two-thread builds; the value 2 here lets the second branch join.
       s.decoder[0].selected = 2;
     },
     0, 0, 0},
    {"second branch in single-branch mode",
     [](auto& u, auto&, auto& s, auto& last, auto& next) {
       branch(last, 3, 0);
       branch(next, 3, 0);
       u.brus_per_grup = 1;
       // This outweighs the 2 in selected, and it ends the group in the four-thread build too,
       // where a second branch joins without it.
       u.single_branch_mode = 1;
       s.decoder[0].selected = 2;
     },
     6, 6, 6},
    {"taken backward branch, image low bits clear",
     [](auto&, auto&, auto&, auto& last, auto&) {
       branch(last, 3, 1);
       // The branch sits at 0x1000, so a target of 0x800 makes it a backward one.
       last.target_addr = 0x800;
       last.image = 0x4182fff0;
     },
     9, 9, 9},
    {"taken backward branch, absolute form",
     [](auto&, auto&, auto&, auto& last, auto&) {
       branch(last, 3, 1);
       last.target_addr = 0x800;
       // Differs from the row above in bit 1 alone: with f0 at the end the group closes with 9,
       // with f2 the next instruction joins.
       last.image = 0x4182fff2;
     },
     0, 0, 0},
    {"branch to the link register", [](auto&, auto&, auto&, auto& last, auto&) { branch(last, 4, 0); }, 9, 9, 9},
    {"conditional branch to the link register", [](auto&, auto&, auto&, auto& last, auto&) { branch(last, 5, 0); },
     9, 9, 9},
    {"single-instruction mode inside a quad word",
     [](auto&, auto& m, auto&, auto&, auto&) { m.flush[0].decode_single_inst = 1; }, 1, 1, 1},
    {"second serialising instruction",
     [](auto& u, auto&, auto&, auto&, auto& next) {
       u.serializer_in_group = 1;
       next.serialize = 1;
     },
     11, 11, 11},
    {"serialising pair", [](auto&, auto&, auto&, auto& last, auto& next) { last.serialize = next.serialize = 1; }, 11,
     11, 11},
    {"next reads three registers", [](auto& u, auto&, auto&, auto&, auto& next) {
       reads_three(next);
       // The count decides: at 2 the three reads end the group with 15, at 1 in the next row they
       // do not.
       u.decodes_this_cycle = 2;
     },
     15, 15, 0},
    {"next reads three registers early in the group", [](auto& u, auto&, auto&, auto&, auto& next) {
       reads_three(next);
       u.decodes_this_cycle = 1;
     },
     0, 0, 0},
    {"single-member next", [](auto&, auto&, auto&, auto&, auto& next) { next.single_member_grup = 1; }, 2, 2, 2},
    {"slot-0 operation next", [](auto&, auto&, auto&, auto&, auto& next) { next.slot_0_op = 1; }, 4, 4, 4},
    {"non-branch slots used up", [](auto& u, auto&, auto&, auto&, auto&) {
       u.decodes_this_cycle = 2;
       u.slot2_used = 1;
     },
     8, 0, 0},
};

TEST_F(GroupFormation, EndsTheGroupWithItsCode) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Run again for each row, so that counters and record bits set by one row do not carry into
    // the next.
    SetUp();
    k.set(*u, *map, *st, last(), next());
    EXPECT_EQ(form(), expected(k));
  }
}

TEST_F(GroupFormation, SingleInstructionModeLastsUntilTheNextQuadWord) {
  map->flush[0].decode_single_inst = 1;
  EXPECT_EQ(form(), 1);
  EXPECT_EQ(map->flush[0].decode_single_inst, 1);
  // 0x1000 and 0x1004 share a 16-byte quad word, so the first call kept the mode. 0x1010 starts
  // the next one: this call still ends the group with 1 but clears the mode, and the third call
  // lets the same pair join.
  next().iaddr = 0x1010;
  EXPECT_EQ(form(), 1);
  EXPECT_EQ(map->flush[0].decode_single_inst, 0);
  EXPECT_EQ(form(), 0);
}

// The slot count of a cracked next instruction moves inst_2 to its last
// operation: the serialisation tests read that operation's bits.
TEST_F(GroupFormation, ACrackedNextInstructionIsTestedForSerialisationByItsLastOperation) {
  struct Case {
    const char* name;
    std::int64_t first_serialize, last_serialize, last_etype_bits;
    std::int64_t ends;
  };
  const Case cases[] = {
      {"last operation serialises", 0, 1, 0, 11},
      {"only the first operation serialises", 1, 0, 0, 0},
      {"last operation has etype bit 16", 0, 0, 1LL << 16, 11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    u->serializer_in_group = 1;
    Inst_tag ops[2] = {plain(11, 0x1004), plain(12, 0x1004)};
    for (int m = 0; m < 2; ++m) {
      ops[m].expand_type = 2;
      ops[m].expand_seq = m + 1;
      ops[m].expand_max = 2;
    }
    ops[0].serialize = k.first_serialize;
    ops[1].serialize = k.last_serialize;
    ops[1].etype |= k.last_etype_bits;
    // The buffer gets the first operation alone. The last one is found only through the ring, at
    // entry 12: id 11 plus the 2 slots less 1.
    tr->I[11] = next() = ops[0];
    tr->I[12] = ops[1];
    EXPECT_EQ(form(), k.ends);
  }
}

TEST_F(GroupFormation, AFirstSerialisingInstructionMarksTheGroup) {
  // The pair still joins, so the mark has to be set on the joining way through as well; a later
  // step reads it to refuse a second serialising instruction.
  last().serialize = 1;
  EXPECT_EQ(form(), 0);
  EXPECT_EQ(u->serializer_in_group, 1);
}

// With fusion on, the register-writer table lasts the decode cycle: an
// instruction whose targets would not fit opens the next group.
TEST_F(GroupFormation, AnInstructionWhoseWritesWouldNotFitTheWriterTableOpensTheNextGroup) {
  next_writes_three_with_fusion();
  struct Case {
    int free_entries;
    bool free_first;  // the free entries ahead of the used ones, not behind them
  };
  for (const Case& k : {Case{3, false}, Case{2, false}, Case{3, true}, Case{2, true}}) {
    SCOPED_TRACE(testing::Message() << k.free_entries << (k.free_first ? " free first" : " free last"));
    fill_writers(20 - k.free_entries);
    // Rewrites all 20 entries, used ones holding their own index. Entry 5 thus holds register 5, a
    // target of the next instruction, yet two free entries still end the group: a register already
    // in the table does not save an entry.
    if (k.free_first)
      for (int e = 0; e < 20; ++e) map->regs_written[0][e].reg = e < k.free_entries ? ring::kNoRegister : e;
    EXPECT_EQ(form(), k.free_entries == 3 ? 0 : 5);
  }
}

// Every entry from the table's reach on is free: the room test counts those
// entries first and walks the rest only when they are too few.
TEST_F(GroupFormation, TheWriterTableEntriesPastItsReachCountAsFree) {
  next_writes_three_with_fusion();
  struct Case {
    int reach;       // the entries below it taken, but for the first `free_below`
    int free_below;
    std::int64_t end;
  };
  // Three entries are needed of 20. Reach 17 leaves 3 past it; reach 18 leaves 2, enough only with
  // 1 free below; reach 20 leaves none, and the 2 below are too few.
  for (const Case& k : {Case{17, 0, 0}, Case{18, 1, 0}, Case{18, 0, 5}, Case{20, 2, 5}, Case{0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "reach " << k.reach << ", " << k.free_below << " free below it");
    fill_writers(k.reach);
    for (int e = 0; e < k.free_below; ++e) map->regs_written[0][e].reg = ring::kNoRegister;
    map->regs_written_reach[0] = k.reach;
    EXPECT_EQ(form(), k.end);
  }
}

}  // namespace
}  // namespace decode_test
