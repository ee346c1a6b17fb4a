// A fresh kernel per test, with a small structure catalog: every type has two
// fat pointers followed by four numbers, initialised to zero.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/agents.hpp"
#include "kernel/callbacks.hpp"
#include "kernel/structures.hpp"

namespace kernel_test {

struct Node {
  FatPtr p[2];
  std::int64_t x[4];
};

inline void zero_node(int, std::int64_t, Header* h) { *static_cast<Node*>(user_part(h)) = {}; }
inline void release_node(int, std::int64_t, Header* h, Header* owner) {
  for (FatPtr& p : static_cast<Node*>(user_part(h))->p) ptr_assign(&p, owner, nullptr, nullptr);
}
// A spawn's copy writes the whole new node: its initial values, for nodes
// copy no field.
inline void copy_no_fields(Header* to, Header*) { zero_node(0, to->type, to); }

inline const kernel::TypeCatalog& node_catalog() {
  static const kernel::TypeCatalog catalog = [] {
    kernel::TypeCatalog c{{}, zero_node, release_node, copy_no_fields};
    for (std::size_t& size : c.user_size) size = sizeof(Node);
    return c;
  }();
  return catalog;
}

inline Node* node(Header* h) { return static_cast<Node*>(user_part(h)); }

// A new anonymous structure with its initial values, as the model makes them.
inline Header* make(std::int64_t type) {
  Header* h = allocate_data_structure(static_cast<int>(type), 0);
  initialize_data_structure(h);
  return h;
}

// Runtime errors reported through list 11, as (code, line).
using Reports = std::vector<std::pair<int, int>>;

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::reset();
    reports.clear();
    kernel::install_type_catalog(&node_catalog());
    init_types();
    T_initialize_execution();
    T_add_runtime_callback(kCbCodeRuntimeError, &record, &reports);
  }
  void TearDown() override { kernel::install_type_catalog(nullptr); }

  static void record(void* user, std::int32_t code, std::int32_t line) {
    static_cast<Reports*>(user)->emplace_back(code, line);
  }

  // The live structures from head to tail.
  static std::vector<Header*> structure_list() {
    std::vector<Header*> all;
    for (Header* h = kernel::structures_head(); h; h = h->next) all.push_back(h);
    return all;
  }

  Reports reports;
};

}  // namespace kernel_test
