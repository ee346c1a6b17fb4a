// The method registry by name: many names under one owner, names that are
// prefixes or case variants of others, second registrations of a name, a
// method record registered again under a new name, and the room of a name.
#include "kernel/registry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <utility>

#include "kernel/method.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/kernel_fixture.hpp"

namespace kernel_test {
namespace {

using kernel::Registration;
using kernel::type_id::fx_unit;
using kernel::type_id::inst;

template <int I>
int body(Agent*, Agent**, int) {
  return I;
}

template <int... I>
constexpr std::array<MethodFn, sizeof...(I)> make_bodies(std::integer_sequence<int, I...>) {
  return {&body<I>...};
}
constexpr auto kBodies = make_bodies(std::make_integer_sequence<int, 8>{});

kernel::MethodInfo& fresh_info() {
  static std::deque<kernel::MethodInfo> infos;
  return infos.emplace_back();
}

void add(const std::string& method, MethodFn fn, Registration kind, kernel::MethodInfo& info = fresh_info()) {
  kernel::register_method(info, fn, fx_unit, method.c_str(), inst, 1, 1, kind);
}

// Names enough to make the registry's index grow several times, with
// prefixes and case variants of one another.
std::vector<std::string> many_names(const std::string& stem) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(stem + std::to_string(i));
  for (const char* tail : {"p", "pq", "P"}) names.push_back(stem + tail);
  names.push_back("R" + stem.substr(1) + "p");
  names.push_back(stem.substr(0, 1));
  return names;
}

class RegistryByName : public KernelTest {};

TEST_F(RegistryByName, EveryNameFindsItsOwnRegistration) {
  const std::vector<std::string> names = many_names("registry_test_");
  for (std::size_t i = 0; i < names.size(); ++i) add(names[i], kBodies[i % 8], Registration::Placeholder);
  // The built methods of every third name replace their placeholders.
  for (std::size_t i = 0; i < names.size(); i += 3) add(names[i], kBodies[(i + 1) % 8], Registration::Built);
  void* unit = user_part(make(fx_unit));
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(T_get_method(unit, "inst", names[i].c_str()), kBodies[(i + (i % 3 == 0)) % 8]) << names[i];
  EXPECT_EQ(T_get_method(unit, "inst", "registry_test_"), nullptr);
  EXPECT_EQ(T_get_method(unit, "inst", "registry_test_300"), nullptr);
  EXPECT_EQ(T_get_method(unit, "ctrl", "registry_test_0"), nullptr);
}

// A record registered again carries its new name in every entry it stands
// in: the new name finds the old entry, the old name nothing.
TEST_F(RegistryByName, ARecordRegisteredAgainAnswersItsNewName) {
  kernel::MethodInfo& info = fresh_info();
  add("registry_test_renamed_old", kBodies[1], Registration::Placeholder, info);
  add("registry_test_renamed_new", kBodies[2], Registration::Built, info);
  void* unit = user_part(make(fx_unit));
  EXPECT_EQ(T_get_method(unit, "inst", "registry_test_renamed_new"), kBodies[2]);
  EXPECT_EQ(T_get_method(unit, "inst", "registry_test_renamed_old"), nullptr);
}

TEST(RegistryByNameDeath, TheSecondBuiltMethodOfANameStopsTheProgram) {
  EXPECT_EXIT(
      {
        for (const std::string& name : many_names("registry_twice_")) add(name, kBodies[0], Registration::Built);
        add("registry_twice_150", kBodies[1], Registration::Built);
      },
      testing::ExitedWithCode(1), "^FATAL ERROR: model method fx_unit::registry_twice_150_inst is defined twice\n$");
  EXPECT_EXIT(
      {
        kernel::MethodInfo& info = fresh_info();
        add("registry_test_again_old", kBodies[0], Registration::Built, info);
        add("registry_test_again_new", kBodies[0], Registration::Built, info);
      },
      testing::ExitedWithCode(1),
      "^FATAL ERROR: model method fx_unit::registry_test_again_new_inst is defined twice\n$");
}

// "<method>_inst" fills the 64-byte name with its terminator at 58 characters
// of method name; one more stops the program.
TEST_F(RegistryByName, ANameFillsItsRecordToTheLastByte) {
  const std::string longest(58, 'm');
  add(longest, kBodies[3], Registration::Built);
  EXPECT_EQ(T_get_method(user_part(make(fx_unit)), "inst", longest.c_str()), kBodies[3]);
}

TEST(RegistryByNameDeath, ANameTooLongForItsRecordStopsTheProgram) {
  EXPECT_EXIT(add(std::string(59, 'n'), kBodies[0], Registration::Built), testing::ExitedWithCode(1),
              "^FATAL ERROR: Method name too long\n$");
}

}  // namespace
}  // namespace kernel_test
