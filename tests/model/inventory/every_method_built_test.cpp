// Every method of the inventory is built in every thread build: the test names
// each one that is still its placeholder, and each that a plain body runs by id
// but is not plain.
#include <gtest/gtest.h>

#include <string>

#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"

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

}  // namespace
