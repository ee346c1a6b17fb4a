// Releasing a structure releases every pointer slot it holds, and only those.
#include <gtest/gtest.h>

#include "model/meta/structure_catalog.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

// The tests read reference counts to see what a release did. A structure from create starts with
// one reference, held by the test, which must give it up with deallocate_data_structure before the
// final collection.
class PointerRelease : public testing::Test {
 protected:
  void SetUp() override { kernel::install_type_catalog(&model_type_catalog()); }
  void TearDown() override { kernel::install_type_catalog(nullptr); }

  static Header* create(int type) {
    Header* h = allocate_data_structure(type, 0);
    initialize_data_structure(h);
    return h;
  }

  // The offset is in bytes from the header, as the walk reports it, hence the char pointer.
  static FatPtr* slot(Header* h, std::uint64_t offset) {
    return reinterpret_cast<FatPtr*>(reinterpret_cast<char*>(h) + offset);
  }
};

// All slots point at one target, so its count shows how many were counted: three slots give 1 + 3
// = 4, and freeing the owner must bring it back to 1.
TEST_F(PointerRelease, FreeingAStructureDropsOneReferencePerSlot) {
  for (int type = 1; type <= 24; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    Header* target = create(11);
    Header* owner = create(type);
    int slots = 0;
    meta_test::for_each_pointer_slot(type, [&](std::uint64_t offset) {
      ptr_assign(slot(owner, offset), owner, user_part(target), target);
      ++slots;
    });
    // Naming the types without pointers keeps the test from passing emptily if the walk finds no
    // slots in a type that has some. Type 11 is among them, so the target itself refers to
    // nothing.
    const bool holds_none = type == 1 || type == 2 || type == 11 || type == 12 || type == 15;
    EXPECT_EQ(slots == 0, holds_none);
    EXPECT_EQ(target->refcount, 1 + slots);
    EXPECT_EQ(owner->refcount, 1);

    deallocate_data_structure(owner);
    garbage_collection();
    EXPECT_EQ(target->refcount, 1);
    deallocate_data_structure(target);
    EXPECT_EQ(garbage_collection(), 0);
  }
}

// The release passes runs of empty slots by one test: a slot with a target is
// released whichever slots beside it are empty.
TEST_F(PointerRelease, EachSlotWithATargetAmongEmptyOnesIsReleased) {
  for (int type = 1; type <= 24; ++type) {
    Header* target = create(11);
    Header* owner = create(type);
    // One slot is set at a time and released by a direct call, with the owner still alive, so a
    // failure names the exact slot that was passed over.
    meta_test::for_each_pointer_slot(type, [&](std::uint64_t offset) {
      FatPtr* s = slot(owner, offset);
      ptr_assign(s, owner, user_part(target), target);
      release_structure_pointers(0, type, owner, owner);
      EXPECT_EQ(target->refcount, 1) << "type " << type << ", " << meta_test::path_at(type, offset);
      *s = {};  // its reference is gone; the release left its bytes
    });
    deallocate_data_structure(owner);
    garbage_collection();
    EXPECT_EQ(target->refcount, 1);
    deallocate_data_structure(target);
    EXPECT_EQ(garbage_collection(), 0);
  }
}

TEST_F(PointerRelease, APointerToItselfIsNotCounted) {
  for (int type : {3, 8, 10, 13, 20, 24}) {
    SCOPED_TRACE("type " + std::to_string(type));
    Header* target = create(11);
    Header* owner = create(type);
    bool first = true;
    meta_test::for_each_pointer_slot(type, [&](std::uint64_t offset) {
      // The first slot refers to the owner itself and the others to the target. If the
      // self-reference were counted, the owner would stand at 2 and giving up the test's reference
      // would not free it.
      Header* to = first ? owner : target;
      ptr_assign(slot(owner, offset), owner, user_part(to), to);
      first = false;
    });
    EXPECT_EQ(owner->refcount, 1);
    deallocate_data_structure(owner);
    garbage_collection();
    EXPECT_EQ(target->refcount, 1);
    deallocate_data_structure(target);
    garbage_collection();
  }
}

}  // namespace
