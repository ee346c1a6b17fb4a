// Every method of the inventory is built in every thread build: the test names
// each one that is still its placeholder.
#include <gtest/gtest.h>

#include <string>

#include "model/inventory/inventory.hpp"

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

}  // namespace
