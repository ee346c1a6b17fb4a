#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/pool.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/kernel_fixture.hpp"

namespace kernel_test {
namespace {

using StructuresTest = KernelTest;
using kernel::type_id::core;
using kernel::type_id::gps;

TEST_F(StructuresTest, NumberedStructuresLeadTheListAnonymousOnesTrail) {
  Header* anon = make(core);
  Header* one = header_of(T_attach(gps, 1));
  Header* two = header_of(T_attach(core, 2));
  EXPECT_EQ(structure_list(), (std::vector<Header*>{two, one, anon}));
  EXPECT_EQ(anon->serial + 1, one->serial);
  EXPECT_EQ(kernel::next_serial(), two->serial + 1);
  EXPECT_EQ(anon->reserved, 0);
}

TEST_F(StructuresTest, AttachFindsOrCreatesNumberedInstances) {
  void* first = T_attach(gps, 1);
  EXPECT_EQ(T_attach(gps, 1), first);
  EXPECT_EQ(header_of(first)->refcount, 1);

  std::size_t live = structure_list().size();
  EXPECT_EQ(T_attach(core, 1), nullptr);
  EXPECT_EQ(T_attach(core, 0), nullptr);
  EXPECT_EQ(structure_list().size(), live);
  EXPECT_EQ(reports, (Reports{{7, 0}, {6, 0}}));
}

TEST_F(StructuresTest, NewStructuresAreInitialisedEvenFromDirtyBlocks) {
  Header* dirty = make(core);
  node(dirty)->x[0] = 77;
  deallocate_data_structure(dirty);
  garbage_collection();
  Node* fresh = static_cast<Node*>(T_attach(core, 5));
  EXPECT_EQ(static_cast<void*>(fresh), user_part(dirty));  // the same block came back
  EXPECT_EQ(fresh->x[0], 0);
}

TEST_F(StructuresTest, DetachFreesAnUnreferencedInstance) {
  void* s = T_attach(core, 3);
  EXPECT_EQ(T_detach(s), 0);
  EXPECT_TRUE(structure_list().empty());
  EXPECT_EQ(T_detach(nullptr), 0);
  EXPECT_EQ(reports, (Reports{{8, 0}}));
}

TEST_F(StructuresTest, DetachedInstanceHeldElsewhereLosesItsNumberAndLivesOn) {
  Header* s = header_of(T_attach(core, 3));
  node(s)->x[1] = 9;
  ++s->refcount;  // an agent carries it
  Header* anchor = make(gps);
  T_detach(user_part(s));
  EXPECT_EQ(s->instance, 0);
  EXPECT_EQ(structure_list().back(), s);
  EXPECT_EQ(node(s)->x[1], 9);
  EXPECT_NE(header_of(T_attach(core, 3)), s);  // the number is free again

  deallocate_data_structure(s);  // the agent ends
  EXPECT_EQ(structure_list().front(), s);
  garbage_collection();
  for (Header* h : structure_list()) EXPECT_NE(h, s);
  EXPECT_NE(anchor, nullptr);
}

TEST_F(StructuresTest, PointerAssignmentKeepsCounts) {
  Header* owner = make(core);
  Header* target = make(core);
  FatPtr& p = node(owner)->p[0];
  EXPECT_EQ(ptr_assign(nullptr, owner, user_part(target), target), 0);
  EXPECT_EQ(ptr_assign(&p, owner, &node(target)->x[2], target), 1);
  EXPECT_EQ(target->refcount, 2);
  EXPECT_EQ(p.addr, &node(target)->x[2]);
  ptr_assign(&p, owner, &node(target)->x[2], target);  // same value again
  EXPECT_EQ(target->refcount, 2);
  ptr_assign(&p, owner, nullptr, target);  // a null address clears the header too
  EXPECT_EQ(p.hdr, nullptr);
  EXPECT_EQ(target->refcount, 1);
}

TEST_F(StructuresTest, SelfPointerIsNotCountedAndIsReleasedWithTheStructure) {
  Header* s = make(core);
  ptr_assign(&node(s)->p[1], s, user_part(s), s);
  EXPECT_EQ(s->refcount, 1);
  deallocate_data_structure(s);
  EXPECT_EQ(garbage_collection(), 0);
  EXPECT_TRUE(structure_list().empty());
}

TEST_F(StructuresTest, CollectionCascadesLastDroppedFirstFreed) {
  Header* root = make(core);
  Header* mid = make(core);
  Header* leaf = make(core);
  ptr_assign(&node(root)->p[0], root, user_part(mid), mid);
  ptr_assign(&node(mid)->p[0], mid, user_part(leaf), leaf);
  deallocate_data_structure(mid);
  deallocate_data_structure(leaf);
  ASSERT_EQ(structure_list().size(), 3u);

  ptr_assign(&node(root)->p[0], root, nullptr, nullptr);
  EXPECT_EQ(structure_list().front(), mid);
  EXPECT_EQ(garbage_collection(), 1);  // stops at root, which is still held
  EXPECT_EQ(structure_list(), (std::vector<Header*>{root}));
}

// A release that leaves the record held collects nothing; the last one frees
// the record where it stands and then what its release left unreferenced,
// the list's links kept whole both ways around them.
TEST_F(StructuresTest, ReleaseAndCollectFreesTheLastReleasedRecordAndWhatItHeld) {
  Header* first = make(core);
  Header* owner = make(core);
  Header* target = make(core);
  Header* last = make(core);
  ptr_assign(&node(owner)->p[0], owner, user_part(target), target);
  deallocate_data_structure(target);  // the owner's slot holds the only reference
  ++owner->refcount;

  kernel::release_and_collect(owner);
  EXPECT_EQ(structure_list(), (std::vector<Header*>{first, owner, target, last}));
  EXPECT_EQ(target->refcount, 1);

  kernel::release_and_collect(owner);
  EXPECT_EQ(structure_list(), (std::vector<Header*>{first, last}));
  EXPECT_EQ(first->next, last);
  EXPECT_EQ(last->prev, first);
  EXPECT_EQ(kernel::structures_tail(), last);
  EXPECT_EQ(first->prev, nullptr);
}

TEST_F(StructuresTest, CyclesAreNeverFreed) {
  Header* a = make(core);
  Header* b = make(core);
  ptr_assign(&node(a)->p[0], a, user_part(b), b);
  ptr_assign(&node(b)->p[0], b, user_part(a), a);
  deallocate_data_structure(a);
  deallocate_data_structure(b);
  EXPECT_EQ(garbage_collection(), 1);
  EXPECT_EQ(structure_list().size(), 2u);
}

TEST_F(StructuresTest, ReleasingEveryPointerAtOneTargetDropsItsCountOncePerSlot) {
  Header* target = make(gps);
  Header* holder = make(core);
  for (FatPtr& p : node(holder)->p) ptr_assign(&p, holder, user_part(target), target);
  EXPECT_EQ(target->refcount, 3);
  deallocate_data_structure(holder);
  garbage_collection();
  EXPECT_EQ(target->refcount, 1);
}

TEST_F(StructuresTest, ZeroAndAssignHelpers) {
  Header* s = make(core);
  node(s)->x[3] = 5;
  zero_data_structure(s);
  EXPECT_EQ(node(s)->x[3], 0);
  EXPECT_EQ(data_assign(&node(s)->x[0], -4), 1);
  EXPECT_EQ(node(s)->x[0], -4);
  EXPECT_EQ(data_assign(nullptr, 1), 0);
}

TEST(PoolTest, SizeClassesAndReuse) {
  EXPECT_EQ(alloc_node(nullptr, 0), nullptr);
  void* small = alloc_node(nullptr, 1);
  alloc_node(small, 1);
  EXPECT_EQ(alloc_node(nullptr, 8), small);  // 1..8 share a class
  void* block = alloc_node(nullptr, 100);
  EXPECT_EQ(alloc_node(block, 100), nullptr);
  EXPECT_EQ(alloc_node(nullptr, 65), block);  // 65..128 share a class
  alloc_node(block, 128);
  EXPECT_NE(alloc_node(nullptr, 129), block);
}

// Fresh blocks of every size route (the records' slabs, the tables' slabs,
// whole huge pages): two blocks of a class never overlap, each holds its whole
// size, and a block starts where its route aligns it (under the address
// sanitizer every block is malloc's own). Blocks on huge pages of their own
// start a line, and two in a row at different places of a page.
TEST(PoolTest, FreshBlocksOfEachRouteHoldTheirSizeApart) {
  struct Row {
    int size;
    std::uintptr_t align;
  };
  for (const Row row : {Row{8, 8}, Row{32, 32}, Row{64, 64}, Row{16384, 64}, Row{32768, 64},
                        Row{1 << 20, 64}, Row{2 << 20, 64}, Row{4 << 20, 64}}) {
    auto* a = static_cast<unsigned char*>(alloc_node(nullptr, row.size));
    auto* b = static_cast<unsigned char*>(alloc_node(nullptr, row.size));
    std::fill(a, a + row.size, 0x11);
    std::fill(b, b + row.size, 0x22);
    EXPECT_EQ(std::count(a, a + row.size, 0x11), row.size) << row.size;
    EXPECT_TRUE(a + row.size <= b || b + row.size <= a) << row.size;
    if (!kernel::pool::kOwnAllocations) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % row.align, 0u) << row.size;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % row.align, 0u) << row.size;
      if (row.size > (1 << 20))
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(a) % 4096, reinterpret_cast<std::uintptr_t>(b) % 4096) << row.size;
    }
    alloc_node(a, row.size);
    alloc_node(b, row.size);
  }
}

TEST(PoolDeathTest, OversizedRequestIsFatal) {
  EXPECT_EXIT(alloc_node(nullptr, (1 << 30) + 1), ::testing::ExitedWithCode(1), "FATAL ERROR: Data Item Too Large");
}

TEST(PoolTest, ByteServices) {
  unsigned char a[4] = {1, 2, 3, 4}, b[4] = {};
  mem_copy(b, a, 3);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 0);
  mem_zero(a, 2);
  EXPECT_EQ(a[0] + a[1], 0);
  EXPECT_EQ(a[2], 3);
}

// A clear of a small count writes it; a large one gives its whole pages back.
// Either way exactly the cleared bytes read 0, at any alignment, and the bytes
// beside them keep their values.
TEST(PoolTest, ClearZeroesExactlyItsBytesSmallAndLarge) {
  for (std::size_t count : {std::size_t{100}, (std::size_t{1} << 20) - 1, std::size_t{3} << 20}) {
    for (std::size_t offset : {0, 1, 4095}) {
      std::vector<unsigned char> block(count + offset + 2, 0xA5);
      kernel::pool::clear(block.data() + offset + 1, count);
      EXPECT_EQ(block[offset], 0xA5) << count << " at " << offset;
      EXPECT_EQ(block[offset + 1 + count], 0xA5) << count << " at " << offset;
      const auto first = block.begin() + static_cast<std::ptrdiff_t>(offset + 1);
      EXPECT_EQ(std::count(first, first + static_cast<std::ptrdiff_t>(count), 0), static_cast<std::ptrdiff_t>(count))
          << count << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace kernel_test
