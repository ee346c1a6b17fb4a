// The new records of a spawn between the agent-data types, and the spawn
// steps that use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/pool.hpp"
#include "model/meta/ring_record_runs.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

namespace type_id = kernel::type_id;
using model::meta::VarEntry;

// The types whose structures agents carry as their data.
constexpr std::int64_t kAgentTypes[] = {type_id::L2ctrl, type_id::req, type_id::arb,  type_id::ref,
                               type_id::ctrl,   type_id::inst, type_id::bb, type_id::gpsctrlx};

Header* create(std::int64_t type) {
  Header* h = allocate_data_structure(static_cast<int>(type), 0);
  initialize_data_structure(h);
  return h;
}

template <class T>
T& user(Header* h) {
  return *static_cast<T*>(user_part(h));
}

char* bytes(Header* h, std::uint64_t offset) { return reinterpret_cast<char*>(h) + offset; }

bool is_pointer(std::uint8_t kind) { return kind == model::meta::kPointer || kind == model::meta::kInternalPointer; }

// Whether a spawn copies top-level variable `f` of the source into `e` of the
// new record: both single (no dimensions), and both numbers, both pointers, or
// records of one record type.
bool copied(const VarEntry& f, const VarEntry& e) {
  if (f.ndims != 0 || e.ndims != 0) return false;
  if (is_pointer(f.kind) && is_pointer(e.kind)) return true;
  if (f.kind != e.kind) return false;
  return e.kind == model::meta::kNumber || e.fields == f.fields;
}

const VarEntry* variable(std::int64_t type, const std::string& name) {
  const model::meta::VarList& l = meta_test::list(static_cast<std::size_t>(type));
  for (std::uint32_t i = 0; i < l.count; ++i) {
    const VarEntry& e = meta_test::tables().entries[l.first + i];
    if (name == e.name) return &e;
  }
  return nullptr;
}

// A kernel with the model's type catalog.
class Catalog : public testing::Test {
 protected:
  void SetUp() override {
    kernel::reset();
    kernel::install_type_catalog(&model_type_catalog());
    init_types();
    T_initialize_execution();
  }
  void TearDown() override { kernel::install_type_catalog(nullptr); }

  // The next structure of `type` comes in a block whose every byte is 0xA5:
  // a byte its writer leaves unwritten shows.
  static void poison_next_block(std::int64_t type) {
    const int k = kernel::pool::size_class(
        static_cast<std::uint32_t>(sizeof(Header) + kernel::type_catalog().user_size[type]));
    void* block = kernel::pool::take(k);
    std::memset(block, 0xA5, std::size_t{1} << k);
    kernel::pool::give(block, k);
  }

  // A spawn's new record of `type` from `from`, in a poisoned block.
  static Header* spawned(std::int64_t type, Header* from) {
    poison_next_block(type);
    return kernel::new_structure_from(type, from);
  }

  // Sets every slot of `from`, every element of its arrays included: each
  // number to its own value, the pointers in turn to `target`, to `from`
  // itself and to nothing.
  static void fill(Header* from, Header* target) {
    Header* const points[] = {target, from, nullptr};
    int slot = 0;
    meta_test::for_each_slot(static_cast<int>(from->type), [&](std::uint64_t at, std::uint8_t kind) {
      if (!is_pointer(kind)) {
        *reinterpret_cast<std::int64_t*>(bytes(from, at)) = static_cast<std::int64_t>(0x5000 + at);
        return;
      }
      Header* points_at = points[slot++ % 3];
      ptr_assign(reinterpret_cast<FatPtr*>(bytes(from, at)), from, user_part(points_at), points_at);
    });
  }

  static bool same_user_part(Header* a, Header* b) {
    return std::memcmp(user_part(a), user_part(b), kernel::type_catalog().user_size[a->type]) == 0;
  }
};

// Each case runs with the writers' baseline build and, on a host with
// 32-byte vector stores, with their wide build.
class SpawnCopy : public Catalog, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !host_has_wide_stores()) GTEST_SKIP() << "the host has no 32-byte vector stores";
    wide_record_writers = GetParam();
    Catalog::SetUp();
  }
  void TearDown() override {
    Catalog::TearDown();
    wide_record_writers = host_has_wide_stores();
  }
};

// Every pair of agent-data types, one type with itself included, checked
// against the vocabulary tables: the new record is, byte for byte, the
// initial values of its type with each variable that the source has under
// the same name in the same shape copied over; every copied pointer adds one
// reference to its target. Every slot of the source is set (fill), so an
// array copied in error shows.
TEST_P(SpawnCopy, EveryPairWritesTheInitialValuesWithTheSameNamedVariablesCopied) {
  for (const std::int64_t from_type : kAgentTypes) {
    for (const std::int64_t to_type : kAgentTypes) {
      SCOPED_TRACE(std::string(meta_test::tables().type_names[from_type]) + " to " +
                   meta_test::tables().type_names[to_type]);
      Header* target = create(type_id::bb);
      Header* from = create(from_type);
      fill(from, target);
      const int target_before = target->refcount, from_before = from->refcount;
      Header* expected = create(to_type);
      int to_target = 0, to_from = 0;
      const model::meta::VarList& l = meta_test::list(static_cast<std::size_t>(to_type));
      for (std::uint32_t i = 0; i < l.count; ++i) {
        const VarEntry& e = meta_test::tables().entries[l.first + i];
        const VarEntry* f = variable(from_type, e.name);
        if (!f || !copied(*f, e)) continue;
        std::memcpy(bytes(expected, e.offset), bytes(from, f->offset), e.element_size);
        if (!is_pointer(e.kind)) continue;
        const Header* points_at = reinterpret_cast<const FatPtr*>(bytes(from, f->offset))->hdr;
        to_target += points_at == target;
        to_from += points_at == from;
      }
      Header* to = spawned(to_type, from);

      EXPECT_TRUE(same_user_part(to, expected));
      EXPECT_EQ(target->refcount, target_before + to_target);
      EXPECT_EQ(from->refcount, from_before + to_from);
      EXPECT_EQ(to->refcount, 1);
      EXPECT_EQ(to->type, to_type);
      EXPECT_EQ(to->instance, 0);

      std::memset(user_part(expected), 0, kernel::type_catalog().user_size[to_type]);  // its copied pointers are not counted
      for (Header* h : {to, expected, from}) deallocate_data_structure(h);
      garbage_collection();
      EXPECT_EQ(target->refcount, 1);
      deallocate_data_structure(target);
      EXPECT_EQ(garbage_collection(), 0);
    }
  }
}

// A pointer slot of the source whose target is left without an address (its
// bytes written whole, as a record copy may leave them): the same-type copy
// leaves the new slot empty and counts nothing, as ptr_assign would.
TEST_P(SpawnCopy, ACopiedSlotWithoutAnAddressIsLeftEmpty) {
  Header* target = create(type_id::bb);
  Header* from = create(type_id::inst);
  const VarEntry* mailbox = variable(type_id::inst, "mailbox");
  ASSERT_NE(mailbox, nullptr);
  *reinterpret_cast<FatPtr*>(bytes(from, mailbox->offset)) = {nullptr, target};
  Header* to = spawned(type_id::inst, from);
  const FatPtr& slot = *reinterpret_cast<const FatPtr*>(bytes(to, mailbox->offset));
  EXPECT_EQ(slot.addr, nullptr);
  EXPECT_EQ(slot.hdr, nullptr);
  EXPECT_EQ(target->refcount, 1);
  *reinterpret_cast<FatPtr*>(bytes(from, mailbox->offset)) = {};  // its bytes were never counted
  for (Header* h : {to, from, target}) deallocate_data_structure(h);
  EXPECT_EQ(garbage_collection(), 0);
}

// A spawn without a source, or from a type that agents do not carry (its own
// included), writes the initial values of its type and nothing else.
TEST_P(SpawnCopy, NoSourceOrANonAgentSourceGivesTheInitialValues) {
  for (std::int64_t type = 1; type <= kernel::kTypeCount; ++type) {
    SCOPED_TRACE(meta_test::tables().type_names[type]);
    Header* fresh = create(type);
    Header* from_nothing = spawned(type, nullptr);
    EXPECT_TRUE(same_user_part(from_nothing, fresh));
    deallocate_data_structure(from_nothing);
    if (std::find(std::begin(kAgentTypes), std::end(kAgentTypes), type) == std::end(kAgentTypes)) {
      Header* source = create(type);
      meta_test::for_each_slot(static_cast<int>(type), [&](std::uint64_t at, std::uint8_t kind) {
        if (!is_pointer(kind)) *reinterpret_cast<std::int64_t*>(bytes(source, at)) = 3;
      });
      Header* own = spawned(type, source);
      EXPECT_TRUE(same_user_part(own, fresh));
      Header* fresh_inst = create(type_id::inst);
      Header* inst = spawned(type_id::inst, source);
      EXPECT_TRUE(same_user_part(inst, fresh_inst));
      for (Header* h : {own, inst, fresh_inst, source}) deallocate_data_structure(h);
    }
    deallocate_data_structure(fresh);
    EXPECT_EQ(garbage_collection(), 0);
  }
}

// A dispatch agent's inst spawned on an instruction record, by a spawner of
// each agent-data type, of another type and without data: the bytes and the
// reference counts of the spawn's new record filled from the record.
TEST_P(SpawnCopy, InstOnARecordIsTheSpawnFilledFromTheRecord) {
  model::Inst_tag record;
  auto* words = reinterpret_cast<std::int64_t*>(&record);
  for (std::size_t k = 0; k < sizeof record / 8; ++k) words[k] = static_cast<std::int64_t>(0x9000 + k);
  std::vector<std::int64_t> spawners(std::begin(kAgentTypes), std::end(kAgentTypes));
  spawners.push_back(type_id::fx_unit);
  spawners.push_back(0);
  for (const std::int64_t type : spawners) {
    SCOPED_TRACE(type == 0 ? "none" : meta_test::tables().type_names[type]);
    Header* target = create(type_id::bb);
    Header* spawner = type == 0 ? nullptr : create(type);
    if (spawner) fill(spawner, target);
    const int target_before = target->refcount, spawner_before = spawner ? spawner->refcount : 0;
    Header* two_step = kernel::new_structure_from(type_id::inst, spawner);
    copy_record_into_inst(two_step, record);
    const int target_two_step = target->refcount, spawner_two_step = spawner ? spawner->refcount : 0;
    poison_next_block(type_id::inst);
    Header* made = new_inst_from_record(spawner, record);

    EXPECT_TRUE(same_user_part(made, two_step));
    EXPECT_EQ(target->refcount - target_two_step, target_two_step - target_before);
    if (spawner) EXPECT_EQ(spawner->refcount - spawner_two_step, spawner_two_step - spawner_before);
    EXPECT_EQ(made->refcount, 1);
    EXPECT_EQ(made->type, type_id::inst);
    EXPECT_EQ(made->instance, 0);

    for (Header* h : {made, two_step, spawner})
      if (h) deallocate_data_structure(h);
    garbage_collection();
    EXPECT_EQ(target->refcount, 1);
    deallocate_data_structure(target);
    EXPECT_EQ(garbage_collection(), 0);
  }
}

// One case of each kind, spelled out.
TEST_P(SpawnCopy, PairKinds) {
  Header* target = create(type_id::bb);

  // Same type: numbers and records whole; the arrays keep their initial values.
  Header* op = create(type_id::inst);
  auto& o = user<model::inst>(op);
  o.id = 77;
  o.want_issue_q = 0;
  o.flush_info.gclock = 5;
  o.flush_info.ghist[3].pat = 6;
  o.my_BIQ.guess_info.lgt = 8;
  o.read[1].inst_wid = 9;
  ptr_assign(&o.write[0].rename, op, user_part(target), target);
  ptr_assign(&o.emq_held, op, user_part(target), target);
  Header* same = spawned(type_id::inst, op);
  const auto& s = user<model::inst>(same);
  EXPECT_EQ(s.id, 77);
  EXPECT_EQ(s.want_issue_q, 0);
  EXPECT_EQ(s.flush_info.gclock, 5);
  EXPECT_EQ(s.flush_info.ghist[3].pat, 6);
  EXPECT_EQ(s.my_BIQ.guess_info.lgt, 8);
  EXPECT_EQ(s.read[1].inst_wid, 0);
  EXPECT_EQ(s.write[0].rename.hdr, nullptr);

  // A reference field: the copy refers to the same target, which counts it.
  EXPECT_EQ(s.emq_held.hdr, target);
  EXPECT_EQ(s.emq_held.addr, user_part(target));
  EXPECT_EQ(target->refcount, 4);  // its own, the operation's two, the copy's one

  // Different types: the names they share; the rest keeps its initial values.
  Header* ctrl = create(type_id::ctrl);
  user<model::ctrl>(ctrl).x = 3;
  user<model::ctrl>(ctrl).dummy = 4;
  Header* from_ctrl = spawned(type_id::inst, ctrl);
  EXPECT_EQ(user<model::inst>(from_ctrl).x, 3);
  EXPECT_EQ(user<model::inst>(from_ctrl).want_issue_q, 1);
  Header* ref = spawned(type_id::ref, op);
  EXPECT_EQ(user<model::ref>(ref).id, 77);
  EXPECT_EQ(user<model::ref>(ref).emq_held.hdr, target);
  EXPECT_EQ(target->refcount, 5);

  // Arrays are never copied; a name with another shape is not copied.
  Header* req = create(type_id::req);
  user<model::req>(req).cmd = 12;
  user<model::req>(req).L2_pass[1].latency = 30;
  user<model::req>(req).shared.grant = 1;
  Header* req_copy = spawned(type_id::req, req);
  EXPECT_EQ(user<model::req>(req_copy).cmd, 12);
  EXPECT_EQ(user<model::req>(req_copy).L2_pass[1].latency, 0);
  EXPECT_EQ(user<model::req>(req_copy).shared.grant, 1);
  Header* arb = spawned(type_id::arb, req);
  EXPECT_EQ(user<model::arb>(arb).cmd, 12);
  EXPECT_EQ(user<model::arb>(arb).shared.hdr, nullptr);
  Header* gps = create(type_id::gpsctrlx);
  user<model::gpsctrlx>(gps).from = 2;
  user<model::gpsctrlx>(gps).sectors[0].valid = 1;
  Header* gps_copy = spawned(type_id::gpsctrlx, gps);
  EXPECT_EQ(user<model::gpsctrlx>(gps_copy).from, 2);
  EXPECT_EQ(user<model::gpsctrlx>(gps_copy).sectors[0].valid, 0);

  for (Header* h : {same, ref}) deallocate_data_structure(h);
  garbage_collection();
  EXPECT_EQ(target->refcount, 3);
}

// The instruction record's copy and clear write every byte of it.
TEST_P(SpawnCopy, RingRecordCopyAndClearWriteEveryByte) {
  model::Inst_tag from, to;
  auto* source = reinterpret_cast<unsigned char*>(&from);
  for (std::size_t i = 0; i < sizeof from; ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
  std::memset(&to, 0xA5, sizeof to);
  copy_ring_record(to, from);
  EXPECT_EQ(std::memcmp(&to, &from, sizeof to), 0);
  const model::Inst_tag zero{};
  clear_ring_record(to);
  EXPECT_EQ(std::memcmp(&to, &zero, sizeof to), 0);
}

// A run's clear writes every byte of its records and none of their neighbours'.
TEST_P(SpawnCopy, RingRecordRunClearStopsAtTheRunsEnds) {
  const model::Inst_tag zero{};
  for (std::size_t count : {0u, 1u, 3u}) {
    model::Inst_tag records[5];
    std::memset(records, 0xA5, sizeof records);
    clear_ring_records(&records[1], count);
    for (std::size_t k = 0; k < 5; ++k) {
      const bool cleared = k >= 1 && k < 1 + count;
      model::Inst_tag dirty;
      std::memset(&dirty, 0xA5, sizeof dirty);
      EXPECT_EQ(std::memcmp(&records[k], cleared ? &zero : &dirty, sizeof dirty), 0) << count << " " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SpawnCopy, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Wide" : "Baseline"; });

// --- The spawn steps --------------------------------------------------------

using kernel::Ctx;
using kernel::Task;

struct Seen {
  bool ran = false;
  std::int64_t id = 0, x = 0, set_after = 0;
  float at = -1;
};
Seen seen;
Header* operation;

Task<> reads_its_copy(Ctx c) {
  seen = {true, user<model::inst>(c.agent_data).id, user<model::inst>(c.agent_data).x,
          user<model::inst>(c.agent_data).a, get_clock()};
  co_await kernel::wait_for(3);
}

Task<> reads_its_ref(Ctx c) {
  seen = {true, user<model::ref>(c.agent_data).id, user<model::ref>(c.agent_data).x,
          user<model::ref>(c.agent_data).wg, get_clock()};
  co_await kernel::wait_for(3);
}

Task<> spawns_a_ref(Ctx c) {
  Header* data = kernel::spawn<&reads_its_ref>(type_id::ref, c.object);
  user<model::ref>(data).wg = 44;  // a parameter the spawner sets
  if (!seen.ran) user<model::inst>(c.agent_data).z = 1;  // the spawner went on first
  co_await kernel::wait_for(10);
}

Task<> spawns_on_a_copy(Ctx c) {
  Header* data = kernel::spawn_on_copy<&reads_its_copy>(operation, c.object);
  user<model::inst>(data).a = 55;
  user<model::inst>(operation).x = 0;  // later changes of the operation stay out of the copy
  co_await kernel::wait_for(10);
}

const bool registered =
    kernel::register_method<&spawns_a_ref>(type_id::fx_unit, "spawns_a_ref", type_id::inst, 1) &&
    kernel::register_method<&spawns_on_a_copy>(type_id::fx_unit, "spawns_on_a_copy", type_id::ctrl, 2);

class Spawn : public Catalog {
 protected:
  void SetUp() override {
    Catalog::SetUp();
    seen = {};
    unit = create(type_id::fx_unit);
    target = create(type_id::bb);
  }

  template <auto Fn>
  Header* start(Header* data) {
    T_inject(user_part(data), user_part(unit), &kernel::MethodOf<Fn>::entry, 1.0);
    deallocate_data_structure(data);  // the agent holds the only reference
    return data;
  }

  // The new agent ran in the spawn's cycle and saw these fields of its data.
  static void expect_ran_with(std::int64_t id, std::int64_t x, std::int64_t set_after) {
    EXPECT_TRUE(seen.ran);
    EXPECT_EQ(seen.at, 0.0f);
    EXPECT_EQ(seen.id, id);
    EXPECT_EQ(seen.x, x);
    EXPECT_EQ(seen.set_after, set_after);
  }

  Header* unit = nullptr;
  Header* target = nullptr;
};

TEST_F(Spawn, NewAgentStartsWithTheSpawnersSameNamedFieldsAndRunsInTheSameCycle) {
  ASSERT_TRUE(registered);
  Header* spawner = create(type_id::inst);
  user<model::inst>(spawner).id = 21;
  user<model::inst>(spawner).x = 6;
  ptr_assign(&user<model::inst>(spawner).emq_held, spawner, user_part(target), target);
  start<&spawns_a_ref>(spawner);
  EXPECT_EQ(T_execute_until(1.0), 1);
  expect_ran_with(21, 6, 44);
  EXPECT_EQ(user<model::inst>(spawner).z, 1);
  EXPECT_EQ(target->refcount, 3);  // its own, the spawner's, the new ref's

  EXPECT_EQ(T_execute_until(5.0), 1);  // the new agent has ended and its data is freed
  EXPECT_EQ(target->refcount, 2);
}

TEST_F(Spawn, OnACopyTakesTheOperationsRecordNotTheSpawners) {
  operation = create(type_id::inst);
  user<model::inst>(operation).id = 31;
  user<model::inst>(operation).x = 8;
  Header* spawner = create(type_id::ctrl);
  user<model::ctrl>(spawner).x = 99;
  start<&spawns_on_a_copy>(spawner);
  EXPECT_EQ(T_execute_until(1.0), 1);
  expect_ran_with(31, 8, 55);
  deallocate_data_structure(operation);
}

}  // namespace
