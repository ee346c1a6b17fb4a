// Every method of the inventory is built in every thread build: the test names
// each one that is still its placeholder, each that a plain body runs by id but
// is not plain, and each body the model tests for that its id's slot does not
// hold; a stand-in put in place is seen by the tests of its slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/registry.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/source_test.hpp"

namespace {

TEST(EveryMethodBuilt, NoMethodIsStillItsPlaceholder) {
  std::string unbuilt;
  for (int i = 0; i < model::methods::kCount; ++i) {
    const model::MethodId id{i};
    if (!model::is_placeholder(id)) continue;
    const model::InventoryEntry& e = model::inventory_entry(id);
    unbuilt += std::string(e.registry_name) + " (owner type " + std::to_string(e.owner) + ")\n";
  }
  EXPECT_EQ(unbuilt, "") << "methods still placeholders:\n" << unbuilt;
}

TEST(EveryMethodBuilt, EveryMethodThatPlainBodiesRunIsPlain) {
  ASSERT_FALSE(model::plain_callees().empty());
  std::string waiting;
  for (const model::MethodId id : model::plain_callees())
    if (!model::method_slots[id.index].plain) waiting += std::string(model::inventory_entry(id).registry_name) + "\n";
  EXPECT_EQ(waiting, "") << "run by plain bodies but not plain:\n" << waiting;
}

// The start-up registrations leave every slot built, so the model's tests of a
// slot are answered without it: each must then hold.
TEST(EveryMethodBuilt, EveryBodyTheModelTestsForHoldsItsSlot) {
  EXPECT_TRUE(kernel::every_slot_built()) << kernel::slots_not_built() << " slots not built";
  ASSERT_FALSE(model::built_body_tests().empty());
  std::string elsewhere;
  for (const model::BuiltBodyTest& t : model::built_body_tests())
    if (!t.holds()) elsewhere += std::string(model::inventory_entry(t.id).registry_name) + "\n";
  EXPECT_EQ(elsewhere, "") << "tested for but not in their slots:\n" << elsewhere;
}

bool stand_in(kernel::Ctx) { return true; }

bool source_test_stands_built() {
  return model::stands_built<model::methods::mapper::get_sources_inst, &model::operands::get_sources>();
}

// Tells, on stderr, what the slot's test gives before and after a stand-in
// takes the place of the built source test.
[[noreturn]] void put_stand_in() {
  const bool before = source_test_stands_built();
  model::replace_method_for_test<&stand_in>(model::methods::mapper::get_sources_inst);
  std::fprintf(stderr, "built before %d, after %d; slots not built %d.\n", before, source_test_stands_built(),
               kernel::slots_not_built());
  std::exit(0);
}

// In a child, as the stand-in stays in place for the rest of the program.
TEST(EveryMethodBuiltDeathTest, AStandInPutInPlaceIsSeenByItsSlotsTest) {
  EXPECT_EXIT(put_stand_in(), testing::ExitedWithCode(0), "built before 1, after 0; slots not built 1\\.");
}

}  // namespace
