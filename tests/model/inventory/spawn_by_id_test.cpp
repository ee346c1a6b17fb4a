// Spawns by method id: the new agent's data is a record of the method's agent
// type holding the spawner's same-named fields, or a copy of an operation's
// record; the inventory's agent types are the vocabulary's agent-data types.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/gen/vocabulary_file.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"

namespace {

using kernel::Ctx;
using kernel::Task;
namespace m = model::methods;
namespace type_id = kernel::type_id;

struct Seen {
  std::int64_t type = 0, value = 0, set_after = 0;
};
Seen biq_clear, fx_clear;
Header* operation;

Task<> clear_biq(Ctx c) {
  auto* d = c.data<model::ctrl>();
  biq_clear = {c.agent_data->type, d->ctr, d->link};
  co_return;
}

Task<> clear_fx(Ctx c) {
  auto* d = c.data<model::inst>();
  fx_clear = {c.agent_data->type, d->id, d->x};
  co_return;
}

Task<> spawner(Ctx c) {
  c.data<model::ctrl>()->ctr = 3;
  static_cast<model::ctrl*>(user_part(model::spawn(m::ifetch_unit::biq_ext_clear_on_bru_ctrl, c.object)))->link = 2;
  static_cast<model::inst*>(user_part(model::spawn_on_copy(m::mapper::clear_fx_issue_inst, operation, c.object)))
      ->x = 4;
  co_await kernel::wait_for(5);
}

const bool replaced = model::replace_method_for_test<&spawner>(m::ifetch_unit::stage_ctrl) &&
                      model::replace_method_for_test<&clear_biq>(m::ifetch_unit::biq_ext_clear_on_bru_ctrl) &&
                      model::replace_method_for_test<&clear_fx>(m::mapper::clear_fx_issue_inst);

TEST(SpawnById, TakesTheMethodsAgentTypeAndCopiesFields) {
  ASSERT_TRUE(replaced);
  kernel::reset();
  kernel::install_type_catalog(&model_type_catalog());
  init_types();
  T_initialize_execution();
  operation = allocate_data_structure(static_cast<int>(type_id::inst), 0);
  initialize_data_structure(operation);
  static_cast<model::inst*>(user_part(operation))->id = 12;
  void* ifu = T_attach(static_cast<int>(type_id::ifetch_unit), 1);
  void* data = T_attach(static_cast<int>(type_id::ctrl), 2);
  T_inject(data, ifu, model::method_fn(m::ifetch_unit::stage_ctrl), 1.0);
  EXPECT_EQ(T_execute_until(1.0), 1);
  EXPECT_EQ(biq_clear.type, type_id::ctrl);
  EXPECT_EQ(biq_clear.value, 3);
  EXPECT_EQ(biq_clear.set_after, 2);
  EXPECT_EQ(fx_clear.type, type_id::inst);
  EXPECT_EQ(fx_clear.value, 12);
  EXPECT_EQ(fx_clear.set_after, 4);
  kernel::install_type_catalog(nullptr);
}

// The spawn copies exist for the types marked "agent" in the vocabulary: they
// are the agent types of the inventory's methods.
TEST(SpawnById, TheInventorysAgentTypesAreTheVocabularysAgentDataTypes) {
  std::set<std::string> inventory, vocabulary;
  for (int i = 0; i < m::kCount; ++i)
    inventory.insert(kernel::type_name(model::inventory_entry(model::MethodId{i}).agent));
  for (const vocab::Block& t : vocab::read_vocabulary(VOCABULARY_DEF).types)
    if (t.agent) vocabulary.insert(t.name);
  EXPECT_EQ(inventory, vocabulary);
}

}  // namespace
