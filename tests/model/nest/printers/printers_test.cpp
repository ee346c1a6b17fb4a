// The nest printers' output on hand-set tables: the L1.5 and L2 read/claim
// machine lists idle and busy, the store queue with a sync and a
// store-conditional in progress, the hang dump's three tables, and the
// printers the model does not call.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/nest/l15/l15.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

using model::Request_tag;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr int kRcMachines = model::l15::kRcMachines;
constexpr int kL2Machines = kFour ? 40 : 80;
constexpr int kStoreQueue = model::l15::kStoreQueue;

// Counts newline characters, so a blank line counts as one and text after the last newline counts
// for nothing.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Each test fills the nest's tables by hand, sub-calls one printer and compares the text it wrote
// on standard error.
class Printers : public NestTest {
 protected:
  // The method's output when sub-called in the next cycle with the words
  // `prepare` set; the cycle's time reads "T".
  std::string printed(model::MethodId id, const std::function<void(model::gpsctrlx&)>& prepare = {}) {
    // Taking the cycle after the present one lets a test call this again and again: each call
    // moves the run on, so the tables set between two calls are in place before the next printer
    // runs.
    const std::int64_t cycle = static_cast<std::int64_t>(now()) + 1;
    CaptureStderr();
    call_at(cycle, id, prepare);
    return masked(GetCapturedStderr(), cycle);
  }
  static std::string masked(std::string text, std::int64_t cycle) {
    // The printers write the time with six decimals, so cycle 10 is looked for as "10.000000".
    // Masking it keeps the expected texts free of the cycle a call happened to run in.
    const std::string time = std::to_string(cycle) + ".000000";
    // The search goes on one character after each match, just past the "T" put there, so it ends
    // even though the text shrinks as it is changed.
    for (std::size_t at = text.find(time); at != std::string::npos; at = text.find(time, at + 1))
      text.replace(at, time.size(), "T");
    return text;
  }
};

// The line of a machine whose words are all zero. Ids and addresses fill eight columns, hence the
// runs of blanks; a changed width in the printer breaks every comparison built on this string.
std::string idle_l15_machine(int i) {
  return " num " + std::to_string(i) +
         " cmd 0 state 0 request_id        0 addr        0        0 ready 0 lmqid 0 iid 0  op_count 0 co 0 co_addr "
         "       0 co_addrh        0 partial_hit 0 clone 0 \n";
}

TEST_F(Printers, TheL15MachineListShowsEveryMachineIdleOrBusyThenTheDispatchRecord) {
  // The whole text is compared here, not parts of it, so this case also pins the order of the
  // machines and that nothing follows the dispatch record.
  std::string idle = " L1.5 rc used 0 list t T \n";
  for (int i = 0; i < kRcMachines; ++i) idle += idle_l15_machine(i);
  idle += " dispatch_L1_5 \n num 0 cmd 0 state 0 request_id        0 addr        0 ready 0 lmqid 0 iid 0 \n";
  const std::string all_idle = printed(m::look_at_L1_5_rcs_gpsctrlx);
  EXPECT_EQ(all_idle, idle);
  // One header, 8 or 16 machines, then the dispatch title and its one record. The machine counts
  // are written out, so a changed table size shows here although the expected text above would
  // follow it.
  EXPECT_EQ(lines(all_idle), 1 + (kFour ? 8 : 16) + 2);

  Request_tag& rc = g->rc_L1_5[3];
  rc = {};
  rc.cmd = 6;
  rc.state = 2;
  // The sum has bit 32 set; with that bit dropped the line shows 1234.
  rc.request_id = 0x100000000 + 1234;  // words print as their low 32 bits
  // Addresses print in hexadecimal without a prefix, so 0x45680 reads "45680" and the Haddr 0x1f
  // reads "1f"; ready, lmqid and iid print in decimal, the iid with its sign.
  rc.addr = 0x45680;
  rc.Haddr = 0x1f;
  rc.ready_time = 99;
  rc.lmqid = 7;
  rc.iid = -3;
  rc.op_count = 4;
  rc.cast_out = 1;
  rc.co_addr = 0xabc00;
  rc.co_Haddr = 2;
  rc.partial_hit = 1;
  rc.clone = 1;
  // The header's "used" number comes from this count and not from the machines' commands, so it
  // must be set beside the busy machine to read 1.
  g->L1_5_rcq_num = 1;
  Request_tag& chosen = g->dispatch_L1_5[0];
  chosen.cmd = 3;
  chosen.state = 1;
  chosen.request_id = 55;
  chosen.addr = 0x1000;
  chosen.ready_time = 12;
  chosen.lmqid = 2;
  chosen.iid = 9;
  const std::string busy = printed(m::look_at_L1_5_rcs_gpsctrlx);
  // A backward search from position 0 can match only at position 0, so this asks whether the text
  // starts with the header.
  EXPECT_EQ(busy.rfind(" L1.5 rc used 1 list t T \n", 0), 0u) << busy;
  // The idle neighbours 2 and 4 are part of the sought text, which shows that machine 3's words
  // appear on its own line and spill into no other.
  EXPECT_NE(busy.find(idle_l15_machine(2) +
                      " num 3 cmd 6 state 2 request_id     1234 addr    45680       1f ready 99 lmqid 7 iid -3  op_count 4 "
                      "co 1 co_addr    abc00 co_addrh        2 partial_hit 1 clone 1 \n" +
                      idle_l15_machine(4)),
            std::string::npos)
      << busy;
  EXPECT_NE(busy.find(" dispatch_L1_5 \n num 0 cmd 3 state 1 request_id       55 addr     1000 ready 12 lmqid 2 iid 9 \n"),
            std::string::npos)
      << busy;
}

TEST_F(Printers, TheL2MachineListShowsAllMachinesOfTheOneSliceWhateverSliceIsAsked) {
  Request_tag& rc = g->L2_slice[0].rc[5];
  rc.cmd = 6;
  rc.state = 3;
  rc.location = 2;
  rc.request_id = 77;
  rc.cast_out = 1;
  rc.addr = 0x2000;
  rc.Haddr = 3;
  rc.ready_time = 40;
  rc.count = 2;
  rc.iid = 11;
  // Machine 5 is set in slice 0 only, yet both slice words must list it: the word does not select
  // another table.
  for (const std::int64_t n : {0, 1}) {
    const std::string list = printed(m::look_at_rcs_gpsctrlx, [n](model::gpsctrlx& d) { d.n = n; });
    EXPECT_EQ(list.rfind(" rc list t T \n rcs \n num 0 cmd 0 state 0 loc 0 request_id        0 cast_out 0 "
                         "addr        0        0 ready 0 count 0 iid 0 \n",
                         0),
              0u)
        << list;
    EXPECT_NE(list.find("\n num 5 cmd 6 state 3 loc 2 request_id       77 cast_out 1 addr     2000        3 ready 40 count "
                        "2 iid 11 \n"),
              std::string::npos)
        << list;
    // The title and " rcs " take two lines, and then each machine has one, 42 or 82 lines in all.
    EXPECT_EQ(lines(list), 2 + kL2Machines) << "slice word " << n;
  }
}

TEST_F(Printers, TheStoreQueueShowsItsEntriesTheStageZeroRecordsTheStoreConditionalAndTheOldestSync) {
  // Sets just the words that decide how an entry is classed and returns it, so a case can fill in
  // the rest.
  auto entry = [&](int k, std::int64_t cmd, std::int64_t sub_cmd, std::int64_t id) -> Request_tag& {
    Request_tag& e = g->L1_5_store_q[k];
    e.cmd = cmd;
    e.sub_cmd = sub_cmd;
    e.request_id = id;
    return e;
  };
  // Entries 1 and 5 are the two syncs, with ids 40 and 35. The smaller id sits in the later entry,
  // so a printer that took the first sync found would show 40 rather than 35.
  Request_tag& sync = entry(1, 4, 7, 40);
  sync.addr = 0x2080;
  sync.state = 3;
  sync.ready_time = 12;
  sync.thread_id = 1;
  sync.master = 2;
  sync.number = 1;
  sync.elig = 1;
  entry(0, 4, 0, 20);
  // Its id 30 is below both syncs' ids, so the expected 35 also proves that sub-command 5 is left
  // out while 6 is taken in.
  entry(3, 4, 5, 30);  // the last store kind, not a sync
  entry(5, 4, 6, 35);
  // Holds a sync's sub-command and the lowest id of all, but command 0 marks it free, so it must
  // not become the oldest sync.
  entry(7, 0, 7, 10);  // a free entry
  // The stage-zero records are numbered on from the queue's end, so record 2 is looked for as
  // number kStoreQueue + 2.
  g->stage0_L1_5[2].request_id = 60;
  g->stage0_stwcx[2].in_progress = 1;
  g->stage0_stwcx[3].in_progress = 2;
  // The word o is the requester's number, which the printer only repeats in its header.
  const std::string q = printed(m::look_at_store_q_gpsctrlx, [](model::gpsctrlx& d) { d.o = 9; });
  EXPECT_EQ(q.rfind(" store q \n L15 store q requester 9  t T \n", 0), 0u) << q;
  EXPECT_NE(q.find("\nnum  1 cmd 4 sub 7 addr     2080 Haddr        0 state 3 ready 12 id 40 thread 1 master 2 number 1 "
                   "elig 1 \n"),
            std::string::npos)
      << q;
  const std::string stage0 = " stage0 \nnum " + std::to_string(kStoreQueue) + " cmd 0";
  EXPECT_NE(q.find("\n" + stage0), std::string::npos) << q;
  EXPECT_NE(q.find("\nnum " + std::to_string(kStoreQueue + 2) + " cmd 0 sub 0 addr        0 Haddr        0 state 0 "
                   "ready 0 id 60 "),
            std::string::npos)
      << q;
  EXPECT_NE(q.find(" \n stwcx in_progress tr 2 1 \n sync 35 \n"), std::string::npos) << q;
  // Two header lines, the queue's entries, the stage-zero title with its four records, then the
  // store-conditional line and the sync line.
  EXPECT_EQ(lines(q), 2 + kStoreQueue + 1 + 4 + 2);

  // With no store-conditional in progress the pair must read 0 0.
  g->stage0_stwcx[2].in_progress = g->stage0_stwcx[3].in_progress = 0;
  // Freeing entries 1 and 5 leaves ids 20 and 30 in the queue, neither of them a sync, and the
  // free entry 7, so the sync line falls back to 0.
  for (int k : {1, 5}) g->L1_5_store_q[k].cmd = 0;
  const std::string quiet = printed(m::look_at_store_q_gpsctrlx);
  EXPECT_NE(quiet.find("\n stwcx in_progress tr 0 0 \n sync 0 \n"), std::string::npos) << quiet;

  // The copy brings command 4 and id 20 along; the new master 3 tells this line from the one in
  // the store queue proper.
  g->L1_5_store_q_pre[4] = g->L1_5_store_q[0];
  g->L1_5_store_q_pre[4].master = 3;
  const std::string pre = printed(m::look_at_store_q_pre_gpsctrlx, [](model::gpsctrlx& d) { d.o = 9; });
  EXPECT_EQ(pre.rfind(" store q prefetch \n L15 store q requester 9  t T \n", 0), 0u) << pre;
  EXPECT_NE(pre.find("\nnum  4 cmd 4 sub 0 addr        0 Haddr        0 state 0 ready 0 id 20 thread 0 master 3 \n"),
            std::string::npos)
      << pre;
  // The prefetch list stops after its entries: it has no stage-zero records, no store-conditional
  // line and no sync line, and its entries end at the master.
  EXPECT_EQ(lines(pre), 2 + kStoreQueue);
}

TEST_F(Printers, TheHangDumpPrintsItsThreeTablesInOrderAndEndsItsAgent) {
  CaptureStderr();
  // Unlike the other printers this one is started as an agent of its own and not sub-called,
  // because the test also checks that the agent is gone afterwards. It runs in cycle 10, the time
  // masked below.
  model::gpsctrlx* d = start_at(10, m::dump_gps_look_at_gpsctrlx, [](model::gpsctrlx& words) { words.n = 3; });
  reach(12);
  const std::string dump = masked(GetCapturedStderr(), 10);
  const std::size_t l15 = dump.find(" L1.5 rc used 0 list t T \n"), l2 = dump.find(" rc list t T \n"),
                    stores = dump.find(" store q \n");
  // This must hold before the order is compared: a missing text has the largest position, so with
  // the store queue found, a missing L2 list fails the comparison with it.
  ASSERT_NE(stores, std::string::npos) << dump;
  EXPECT_EQ(l15, 0u) << dump;
  EXPECT_LT(l15, l2);
  EXPECT_LT(l2, stores);
  // The sum of the three printers' own line counts, so the dump adds no text between or after
  // them.
  EXPECT_EQ(lines(dump), (1 + kRcMachines + 2) + (2 + kL2Machines) + (2 + kStoreQueue + 1 + 4 + 2));
  // The word n started as 3 and must be 0 once the dump has ended.
  EXPECT_EQ(d->n, 0);
  EXPECT_FALSE(has_agent(d));
}

TEST_F(Printers, TheToolPrintersShowTheirTables) {
  // 0x45600 >> 7 is 0x8ac, whose bits 8 to 10 are zero, so masks of 8 to 11 bits all give 0xac.
  constexpr std::int64_t kLine = 0x00045600;  // L1.5 set 0xac in every build
  // 0x80480 >> 7 is 0x1009. The four-thread build's class number has no bit 12, which leaves
  // 0x009.
  constexpr std::int64_t kL2Class = kFour ? 0x009 : 0x1009;  // of address 0x80480
  // A row's prepare fills the tables and the context's words; its shown parts must appear in the
  // given order, and the line count catches anything printed besides. The first row's 13 lines are
  // a header and queues 7 to 18.
  const struct {
    const char* name;
    model::MethodId id;
    std::function<void(model::gps&, model::gpsctrlx&)> prepare;
    std::vector<std::string> shown;  // in this order
    int line_count;
  } cases[] = {
      {"L1.5 queues", m::look_at_L1_5_queues_gpsctrlx,
       [](model::gps& g, model::gpsctrlx&) { g.core_queue[9].request_num = 3; },
       {" L1_5 queues t T \n L1_5 queue 7 request_num 0 \n", " L1_5 queue 9 request_num 3 \n",
        " L1_5 queue 18 request_num 0 \n"},
       13},
      {"L1.5 set", m::look_at_L1_5_cg_gpsctrlx,
       [](model::gps& g, model::gpsctrlx& d) {
         // An address inside the line, not its start: the header repeats 45620 as given, while the
         // set is still that of the line at 45600.
         d.a = kLine + 0x20;
         model::L1_5_dir_tag& e = g.L1_5_dir[0xac][4];
         e = {};
         e.valid = e.modified = e.selected = 1;
         e.addrx = kLine;
         e.Haddrx = 1;
         e.tstamp = 77;
         e.cmdx = 3;
       },
       {" L1 addr    45620 cg       ac t T \n",
        " slot 4 addr    45600 Haddr        1 ts        77  cmdx 3 valid 1 modified 1  sel 1 \n"},
       1 + 8},
      {"L2 class", m::look_at_L2_cg_gpsctrlx,
       [](model::gps& g, model::gpsctrlx& d) {
         // The header shows the class in hexadecimal, 9 or 1009 by build, followed by one line for
         // each of the eight slots.
         d.a = 0x80480;
         model::L2_dir_tag& e = g.L2_dir[kL2Class][7];
         e.valid = 1;
         e.addrx = 0x80480;
         e.Haddrx = 2;
         e.tstamp = 5;
         e.cmdx = 1;
         e.lru = 3;
         e.install_id = 44;
       },
       {kFour ? " L2 addr    80480 cg        9 t T \n" : " L2 addr    80480 cg     1009 t T \n",
        " slot 7 addr    80480 Haddr        2 ts         5  cmdx 1 valid 1 lru 3  install id 44 \n"},
       1 + 8},
      {"blocked L2 classes", m::look_at_L2_access_gpsctrlx,
       [](model::gps& g, model::gpsctrlx&) {
         // Of the whole table only the two blocked classes get a line, which with the title makes
         // three. The class number prints in decimal here, so 0x1009 reads 4105.
         g.L2_dir_access[5].blocked = 3;
         g.L2_dir_access[kL2Class].blocked = 1;
       },
       {" L2 acc list t T \n num 5 blockid 3 \n num " + std::to_string(kL2Class) + " blockid 1 \n"},
       3},
      {"core queues", m::look_at_interface_gpsctrlx,
       [](model::gps& g, model::gpsctrlx&) {
         g.L2_interface[0] = {1, 2, 3};
         model::Core_queue_tag& q = g.core_queue[10];
         // The count covers requests 0 and 1, but only request 0 is filled and only it gets a
         // line. Request 2 has a command and lies past the count, so it must stay out as well.
         q.request_num = 2;
         q.request[0] = {};
         q.request[0].cmd = 1;
         q.request[0].request_id = 5;
         q.request[0].addr = 0x8000;
         q.request[0].Haddr = 1;
         q.request[0].lmqid = 2;
         q.request[0].iid = 3;
         q.request[2].cmd = 1;  // beyond the count
         g.gather_request_num = 1;
         g.gather_request[0].cmd = 4;
         g.gather_request[0].request_id = 9;
       },
       {" slice 0 holdl 1 holds 2 rc 3 t T \n core queue 0 request_num 0 t T \n",
        " core queue 10 request_num 2 t T \n    num 0 req_id 5 cmd 1 slc 0 addr     8000 Haddrx        1 lmq 2 "
        "iid 3 \n core queue 11 request_num 0 t T \n",
        " gather_request 1 t T \n    num 0 req_id 9 cmd 4 slc 0 addr        0 Haddrx        0 lmq 0 iid 0 \n\n"},
       1 + 19 + 1 + 1 + 1 + 1},
      {"L3 commands", m::look_at_commands_gpsctrlx,
       [](model::gps& g, model::gpsctrlx& d) {
         // The word n picks the bank; the other bank's count is left alone, so the 1 in the header
         // can come only from bank 1.
         d.n = 1;
         g.L3_slice[1].command_L3_num = 1;
         g.L3_slice[1].command[0] = {};
         g.L3_slice[1].command[0].cmd = 6;
         g.L3_slice[1].command[0].request_id = 8;
         g.L3_slice[1].command[0].replace = 4;
       },
       {" commands bank 1 command_L3_num 1  t T \n num 0 req_id 8 cmd 6 addr        0 Haddrx        0 lmq 0 "
        "iid 0 replace 4 \n"},
       2},
      {"L3 castouts", m::look_at_castouts_gpsctrlx,
       [](model::gps& g, model::gpsctrlx&) {
         // Only the second castout is filled, yet both get a line: this list goes by the count
         // alone and does not skip an entry with command 0.
         g.L3_slice[0].castout_B3_num = 2;
         g.L3_slice[0].castout_B3[1].request_id = 12;
       },
       {" castout bank 0 castout_B3_num 2  t T \n num 0 ",
        " num 1 req_id 12 cmd 0 addr        0 Haddrx        0 lmq 0 iid 0 replace 0 \n"},
       3},
      {"L2 reloads", m::look_at_L2_reloads_gpsctrlx,
       [](model::gps& g, model::gpsctrlx&) {
         // The stage record and the queue are both those of index 1, although the context names no
         // index. Ids 3 and 4 tell the two lines apart.
         g.L2_cac_stage1[1].cmd = 9;
         g.L2_cac_stage1[1].request_id = 3;
         g.L2_cac_queue[1].request_num = 1;
         g.L2_cac_queue[1].request[0].cmd = 9;
         g.L2_cac_queue[1].request[0].request_id = 4;
         g.L2_cac_queue[1].request[0].dcbz = 1;
       },
       {" L2 reload num 1  t T \n stage1 req_id 3 cmd 9 addr        0 Haddrx        0 cast_out 0 ready 0 "
        "dcbz 0 \n num 0 req_id 4 cmd 9 addr        0 Haddrx        0 cast_out 0 ready 0 dcbz 1 \n"},
       3},
      {"gathering directory", m::look_at_gather_dir_gpsctrlx,
       [](model::gps& g, model::gpsctrlx& d) {
         // A blank line and the header come before the one valid entry; the others print nothing.
         // The byte map belongs to the second sector, so it stands in the second of the four
         // columns.
         d.o = 6;
         model::Gather_dir_tag& e = g.gather_dir[1][3];
         e.valid = 1;
         e.request_id = 70;
         e.tstamp = 8;
         e.Haddrx = 1;
         e.tag = 0x8ac;
         e.sector_num = 2;
         e.sector[1].byte_map = 0xff00;
       },
       {"\n gather dir requester 6  t T \n cg  1 ass  3 iid       70 valid 1 tstamp 8 Haddr        1 tag      "
        "8ac sectors 2            0         ff00            0            0 \n"},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing is reset between rows, so what a row writes is still in the tables when the later
    // ones run; a new row must not count on an untouched table that an earlier row fills.
    const std::string text = printed(c.id, [&](model::gpsctrlx& d) { c.prepare(*g, d); });
    std::size_t at = 0;
    for (const std::string& part : c.shown) {
      // Each search starts where the last part was found, which enforces the order of the parts.
      at = text.find(part, at);
      // A part not found ends the whole test, since no position is left from which to seek the
      // next one.
      ASSERT_NE(at, std::string::npos) << part << "\nin\n" << text;
    }
    EXPECT_EQ(lines(text), c.line_count) << text;
  }
}

TEST_F(Printers, AnL3SliceTheNestDoesNotHaveIsRuntimeError15) {
  // The nest has slices 0 and 1, so 2 is the first number out of range. The redirection is part of
  // the tested statement and so takes effect only in the child process.
  EXPECT_EXIT((stdout_to_stderr(), call_at(10, m::look_at_commands_gpsctrlx, [](model::gpsctrlx& d) { d.n = 2; })),
              testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
