// The method inventory: the registry's totals, every name answering by name,
// and how built, test-only and placeholder registrations of a name settle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/registry.hpp"
#include "kernel/structures.hpp"
#include "kernel/types.hpp"
#include "model/inventory/inventory.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/structure_catalog.hpp"

namespace {

using model::MethodId;
using model::methods::kCount;

// Counts the methods under the name of their owner or agent type. A type without methods gets no
// key, so comparing whole maps also finds a type too many or too few.
std::map<std::string, int> totals_by(bool by_owner) {
  std::map<std::string, int> totals;
  for (int i = 0; i < kCount; ++i) {
    const model::InventoryEntry& e = model::inventory_entry(MethodId{i});
    ++totals[kernel::type_name(by_owner ? e.owner : e.agent)];
  }
  return totals;
}

TEST(Inventory, TotalsPerOwningTypeAreTheRegistrysOwn) {
  // The counts add up to the 1127 checked below, so adding or removing a method means changing its
  // type's count and the total together.
  const std::map<std::string, int> expected{
      {"core", 4},       {"slice", 24},    {"L2", 32},       {"L3slice", 15},  {"gps", 250},
      {"L1Icache", 7},   {"L1Dcache", 78}, {"L2cache", 17},  {"mapper", 381},  {"fx_unit", 84},
      {"fp_unit", 3},    {"vmx_unit", 7},  {"br_unit", 43},  {"ifetch_unit", 182}};
  EXPECT_EQ(totals_by(true), expected);
  EXPECT_EQ(kCount, 1127);
}

TEST(Inventory, TotalsPerAgentTypeAreTheRegistrysOwn) {
  // These add up to 1127 too. The 251 gpsctrlx methods are one more than gps owns, so an agent
  // type does not settle the owner.
  const std::map<std::string, int> expected{{"inst", 544}, {"gpsctrlx", 251}, {"ctrl", 129}, {"ref", 94},
                                            {"req", 51},   {"bb", 34},        {"L2ctrl", 20}, {"arb", 4}};
  EXPECT_EQ(totals_by(false), expected);
}

class RegistryTest : public ::testing::Test {
 protected:
  // The tests of one program share the kernel's state, so each starts from a reset, and TearDown
  // takes the catalog out again for tests without this fixture.
  void SetUp() override {
    kernel::reset();
    kernel::install_type_catalog(&model_type_catalog());
  }
  void TearDown() override { kernel::install_type_catalog(nullptr); }
};

TEST_F(RegistryTest, EveryInventoryNameAnswersOnAnObjectOfItsOwner) {
  // One object per owning type, attached when the first method of that type comes up and used
  // again for the rest.
  std::map<std::int64_t, void*> objects;
  for (int i = 0; i < kCount; ++i) {
    const model::InventoryEntry& e = model::inventory_entry(MethodId{i});
    void*& object = objects[e.owner];
    if (!object) object = T_attach(static_cast<int>(e.owner), static_cast<int>(e.owner));
    const MethodFn fn = T_get_method(object, kernel::type_name(e.agent), e.method);
    EXPECT_NE(fn, nullptr) << kernel::type_name(e.owner) << "::" << e.registry_name;
    // Finding a function is not enough: the lookup by name and the lookup by id must give the same
    // one.
    EXPECT_EQ(fn, model::method_fn(MethodId{i})) << e.registry_name;
  }
  // Registry names end in their agent type.
  void* fetch_unit = objects[kernel::type_id::ifetch_unit];
  // The agent type is part of the key: "stage" is found for ctrl, while the same name for inst
  // gives null.
  EXPECT_EQ(T_get_method(fetch_unit, "ctrl", "stage"), model::method_fn(model::methods::ifetch_unit::stage_ctrl));
  EXPECT_EQ(T_get_method(fetch_unit, "inst", "stage"), nullptr);
}

TEST(InventoryDeath, ReachingAPlaceholderStopsTheRunWithItsName) {
  // The test needs a method without a body in this program. Should in_inst get one, this stops the
  // test here with a clear cause; choose another placeholder then.
  ASSERT_TRUE(model::is_placeholder(model::methods::mapper::in_inst));
  EXPECT_EXIT(model::method_fn(model::methods::mapper::in_inst)(nullptr, nullptr, 0), testing::ExitedWithCode(1),
              "^ERROR: model method mapper::in_inst is not built yet\n$");
}

// A plain body runs a method by id only while a plain method stands for it:
// here the placeholder does, and the run stops naming it.
TEST(InventoryDeath, RunningAMethodThatIsNotPlainFromAPlainBodyStopsTheRun) {
  ASSERT_TRUE(model::is_placeholder(model::methods::mapper::in_inst));
  Header* object = header_of(T_attach(static_cast<int>(kernel::type_id::mapper), 1));
  // The message differs from the placeholder's own in the test above, which shows that the run
  // stopped at the check for a plain method and not inside the placeholder.
  EXPECT_EXIT(model::run_now<model::methods::mapper::in_inst>(kernel::Target{object}), testing::ExitedWithCode(1),
              "^ERROR: model method mapper::in_inst is run by a plain method but is not plain\n$");
}

// Registrations of one name settle the same in any order: a built method
// replaces a placeholder, a test-only method replaces either.
int placeholder(Agent*, Agent**, int) { return kAbort; }
// The bodies are alike because none of them is called; the test compares only their addresses.
int built(Agent*, Agent**, int) { return kAbort; }
int stand_in(Agent*, Agent**, int) { return kAbort; }

// It too serves only as an address to look for in the slot.
bool a_plain_call(const kernel::Target&, kernel::Expect) { return true; }

struct Registered {
  kernel::Registration kind;
  MethodFn fn;
  kernel::PlainFn plain = nullptr;  // a plain method's body
};

struct Order {
  const char* name;
  std::vector<Registered> registrations;
  MethodFn stands;
  kernel::PlainFn plain = nullptr;  // what the slot must hold with it
};

// Each call takes its own MethodInfo from static storage, so the info outlives the call. The 32
// are shared by all calls in the program and the table below uses 18 of them; enlarge the array
// when adding many rows.
void register_as(const char* name, const Registered& r, kernel::MethodSlot* slot) {
  static kernel::MethodInfo infos[32];
  static int next = 0;
  kernel::MethodInfo& info = infos[next++];
  info.plain = r.plain;
  kernel::register_method(info, r.fn, kernel::type_id::vmx_unit, name, kernel::type_id::inst, 1, 1, r.kind, slot);
}

// The slot keeps a plain body only while the plain method stands, and counts
// among the slots not built while a placeholder or a stand-in stands.
TEST_F(RegistryTest, RegistrationsOfOneNameSettleInAnyOrder) {
  using kernel::Registration;
  // Each row has a name of its own, so no registration of an earlier row can affect how it
  // settles.
  const Order orders[] = {
      {"settle_a", {{Registration::Placeholder, placeholder}, {Registration::Built, built}}, built},
      {"settle_b", {{Registration::Built, built}, {Registration::Placeholder, placeholder}}, built},
      {"settle_c", {{Registration::Built, built}, {Registration::TestOnly, stand_in}}, stand_in},
      {"settle_d", {{Registration::TestOnly, stand_in}, {Registration::Built, built}}, stand_in},
      {"settle_e",
       {{Registration::Placeholder, placeholder}, {Registration::TestOnly, stand_in}, {Registration::Built, built}},
       stand_in},
      {"settle_f", {{Registration::Placeholder, placeholder}, {Registration::Built, built, a_plain_call}}, built,
       a_plain_call},
      {"settle_g", {{Registration::Built, built, a_plain_call}, {Registration::Placeholder, placeholder}}, built,
       a_plain_call},
      {"settle_h", {{Registration::Built, built, a_plain_call}, {Registration::TestOnly, stand_in}}, stand_in},
      {"settle_i", {{Registration::Placeholder, placeholder}}, placeholder},
  };
  void* vmx = T_attach(static_cast<int>(kernel::type_id::vmx_unit), 1);
  for (const Order& o : orders) {
    kernel::MethodSlot slot{};
    const std::int32_t not_built = kernel::slots_not_built();
    for (const Registered& r : o.registrations) register_as(o.name, r, &slot);
    EXPECT_EQ(slot.fn, o.stands) << o.name;
    EXPECT_EQ(kernel::slots_not_built() - not_built, o.stands == built ? 0 : 1) << o.name;
    EXPECT_EQ(slot.plain, o.plain) << o.name;
    // The registry's answer by name must follow the same rule as the slot, whichever registration
    // came last.
    EXPECT_EQ(T_get_method(vmx, "inst", o.name), o.stands) << o.name;
  }
}

TEST(RegistryDeath, AMethodDefinedTwiceStopsTheProgram) {
  kernel::MethodSlot slot{};
  // Both registrations run in the child process, so the name "twice" is never entered in the
  // parent. The first must pass; the second, of the same kind, ends the child. The message adds
  // the agent type to the name, giving twice_inst.
  EXPECT_EXIT(
      {
        register_as("twice", {kernel::Registration::Built, built}, &slot);
        register_as("twice", {kernel::Registration::Built, built}, &slot);
      },
      testing::ExitedWithCode(1), "FATAL ERROR: model method vmx_unit::twice_inst is defined twice");
}

}  // namespace
