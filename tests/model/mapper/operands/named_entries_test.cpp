// The rename pools' entries by architected register: the searches see every
// allocated entry of the register whether the bits were built from the pool
// or kept by the writers' calls, and none that a bit outlived.
#include "model/mapper/operands/named_entries.hpp"

#include <iterator>
#include <vector>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;
using model::operands::NamedEntries;

class NamedEntriesTest : public OperandsTest {
 protected:
  // The entries of the general pool of group 0 that the search visits.
  std::vector<std::size_t> visited(std::int64_t arch, std::size_t stop_after = 1000) {
    std::vector<std::size_t> seen;
    NamedEntries::each_named(*map, map->gpr_rename[0], arch, [&](std::size_t i) {
      seen.push_back(i);
      return seen.size() < stop_after;
    });
    return seen;
  }
  Rename_entry_tag& entry(int i) { return map->gpr_rename[0][i]; }
  // Entry i allocated for register `arch` as the model's writers leave it.
  void allocate(int i, std::int64_t arch, std::int64_t valid = 1) {
    entry(i).arch_reg = arch;
    entry(i).valid = valid;
    NamedEntries::named(*map, entry(i));
  }
  void clear_pool() {
    for (Rename_entry_tag& e : map->gpr_rename[0]) e = Rename_entry_tag{};
    NamedEntries::forget();
  }
};

using V = std::vector<std::size_t>;

TEST_F(NamedEntriesTest, TheFirstSearchOfAPoolBuildsItsBitsFromItsEntries) {
  clear_pool();
  const int last = static_cast<int>(std::size(map->gpr_rename[0])) - 1;
  for (int i : {0, 63, 64, last}) {
    entry(i).arch_reg = 7;
    entry(i).valid = 1;
  }
  entry(5).arch_reg = 7;  // freed: keeps its register
  entry(9).arch_reg = 7;
  entry(9).valid = 2;  // allocated in another way: still a candidate
  EXPECT_EQ(visited(7), (V{0, 9, 63, 64, static_cast<std::size_t>(last)}));
  EXPECT_EQ(visited(8), V{});
}

TEST_F(NamedEntriesTest, TheWritersCallsKeepTheBitsAfterTheFirstSearch) {
  clear_pool();
  allocate(3, 7);
  EXPECT_EQ(visited(7), V{3});
  allocate(70, 7);
  allocate(10, 7);
  EXPECT_EQ(visited(7), (V{3, 10, 70}));
  // A freed entry and a renamed one leave the search of 7; the renamed one
  // joins that of its new register.
  entry(3).valid = 0;
  allocate(10, 8);
  EXPECT_EQ(visited(7), V{70});
  EXPECT_EQ(visited(8), V{10});
  // An entry freed and taken again for the register is found once more.
  allocate(3, 7);
  EXPECT_EQ(visited(7), (V{3, 70}));
  EXPECT_EQ(visited(7, 1), V{3}) << "a visit returning false ends the search";
}

TEST_F(NamedEntriesTest, AFreeByTheVisitDropsItsBit) {
  clear_pool();
  allocate(4, 7);
  allocate(6, 7);
  NamedEntries::each_named(*map, map->gpr_rename[0], 7, [&](std::size_t i) {
    entry(static_cast<int>(i)).valid = 0;
    return true;
  });
  EXPECT_EQ(visited(7), V{});
  entry(4).valid = 1;  // a write past the writers' calls, seen after a forget
  EXPECT_EQ(visited(7), V{});
  NamedEntries::forget();
  EXPECT_EQ(visited(7), V{4});
}

TEST_F(NamedEntriesTest, RegistersOutsideTheBitsAreSearchedInEveryEntry) {
  clear_pool();
  EXPECT_EQ(visited(7), V{});
  for (std::int64_t arch : {-5, 100, 105}) {
    SCOPED_TRACE(arch);
    allocate(2, arch);
    allocate(90, arch);
    EXPECT_EQ(visited(arch), (V{2, 90}));
    EXPECT_EQ(visited(7), V{});
  }
}

}  // namespace
}  // namespace operands_test
