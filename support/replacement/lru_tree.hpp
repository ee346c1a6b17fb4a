// Pseudo-LRU node trees: every inner node has two children and a direction
// flag pointing at the subtree of the least recently used leaf (1 right, 0
// left). Nodes are allocated once, zero-filled, and never freed.
#pragma once

#include <cstdint>
#include <vector>

struct LruNode {
  LruNode* parent;
  LruNode* left;  // null at a leaf
  LruNode* right;
  std::int32_t id;     // leaf number, left to right
  std::int32_t binid;  // leaf creation number
  std::int32_t depth;
  std::int32_t flag;
};

// A tree with its leaf table indexed by leaf number (an ERAT class).
struct LruClass {
  LruNode* root = nullptr;
  std::vector<LruNode*> leaf;
};

// The process-wide counters that number leaves while trees are built.
struct LruTreeCounters {
  std::int32_t leaves = 0;   // next leaf number (identify_leafs)
  std::int32_t created = 0;  // next leaf creation number (maketree)
};
LruTreeCounters& lru_tree_counters();

// The prefetch tree: root, leaf table, and split flags by creation number.
struct PrefetchTree {
  LruNode* root = nullptr;
  std::vector<LruNode*> array;
  std::vector<std::int32_t> split;
};
PrefetchTree& prefetch_tree();

// The ERAT class trees built at start-up.
std::vector<LruClass>& erat_classes();

LruNode* maketree(LruNode* parent, int depth, int max);
void identify_leafs(LruClass& record, LruNode* node);

// Builds `sets` class trees of `assoc` leaves (2 to 128, a power of two);
// any other count ends the run with the line " illiegal depth ".
void build_erat_class_trees(int sets, int assoc);

// Points every ancestor of the leaf away from it; a missing leaf ends the run.
void make_mru(int n, LruNode* leaf);
void make_mru_erat(LruClass& record, int n);
// The same for the first k ancestors only.
void make_mru_to_depth(int n, LruNode* leaf, int k);
void make_mru_erat_depth(LruClass& record, int n, int k);

// Leaf id at the end of the flag walk; the updating variants flip every flag
// they pass. A null start walks the prefetch tree (id 0 when it is not built).
int find_lru(LruNode* start);
int find_lru_and_update(LruNode* start);
int find_lru_erat(const LruClass& record);
int find_lru_and_update_erat(LruClass& record);

// Builds the prefetch tree for a queue of `d_prefetch_q` entries and numbers it.
void prefetch_pseudo_lru();
void add_to_tree_and_assign(LruNode* node);

// Debug walk of a tree on stderr, leaves with their prefetch-table entry.
void look_at_tree(const LruNode* node);
