/*
 * Builds binary trees of heap nodes and uses one flag per inner node as a pseudo-LRU order. A
 * build has two steps: `maketree` links the nodes and gives leaves a creation number, then a
 * left-to-right pass assigns `id` and fills a leaf table. Marking a leaf climbs its parent links
 * and turns the flags away from it; finding a victim walks down along the flags. The counters are
 * shared by both kinds of tree, so the leaf counter has to be reset before a new tree is numbered.
 */
#include "support/replacement/lru_tree.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"

LruTreeCounters& lru_tree_counters() {
  static LruTreeCounters counters;
  return counters;
}

PrefetchTree& prefetch_tree() {
  static PrefetchTree tree;
  return tree;
}

std::vector<LruClass>& erat_classes() {
  static std::vector<LruClass> classes;
  return classes;
}

namespace {

LruNode* new_node(LruNode* parent, int depth) {
  LruNode* node = new LruNode{};
  node->parent = parent;
  node->depth = depth;
  return node;
}

// Enters the leaf under the next leaf number in `table`.
void number_leaf(std::vector<LruNode*>& table, LruNode* leaf) {
  std::int32_t& counter = lru_tree_counters().leaves;
  leaf->id = counter;
  if (table.size() <= static_cast<std::size_t>(counter)) table.resize(counter + 1);
  table[counter] = leaf;
  ++counter;
}

// The children are tested before the visit and there is no descent after it, so a visitor may give
// the leaf children without their being visited in the same pass.
template <typename Visit>
void each_leaf(LruNode* node, Visit visit) {
  if (node == nullptr) return;
  if (node->left == nullptr) {
    visit(node);
    return;
  }
  each_leaf(node->left, visit);
  each_leaf(node->right, visit);
}

// Flag of every ancestor within `levels` steps: 1 when reached from its left child.
void point_away(int n, LruNode* leaf, int levels) {
  if (leaf == nullptr) {
    std::fprintf(stderr, " make_mru .. no me x %d \n", n);
    std::exit(1);
  }
  // On a four-leaf tree with zero flags, marking leaf 0 sets the flags of the root and its left
  // child to 1, so the next walk goes right, then left, and ends at leaf 2.
  for (LruNode* child = leaf; child->parent != nullptr && levels != 0; child = child->parent, --levels)
    child->parent->flag = child->parent->left == child ? 1 : 0;
}

LruNode* leaf_of(LruClass& record, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < record.leaf.size() ? record.leaf[n] : nullptr;
}

// From zero flags, four updating calls on a four-leaf tree return 0, 2, 1, 3. A null node gives 0,
// which is also the id of the first leaf.
int walk(LruNode* node, bool update) {
  if (node == nullptr) return 0;
  while (node->left != nullptr) {
    LruNode* next = node->flag == 1 ? node->right : node->left;
    if (update) node->flag = node->flag == 1 ? 0 : 1;
    node = next;
  }
  return node->id;
}

// Counting down from -1 does not meet the zero test, so the climb ends at the root.
constexpr int kNoLimit = -1;

}  // namespace

// A null parent makes the root and ignores `depth`. The tree gets 2^max leaves for max of 1 or
// more, such as 8 for 3; a smaller max still gives the root two leaves.
LruNode* maketree(LruNode* parent, int depth, int max) {
  if (parent == nullptr) {
    LruNode* root = new_node(nullptr, 1);
    root->left = maketree(root, 1, max);
    root->right = maketree(root, 1, max);
    return root;
  }
  if (depth >= max) {
    LruNode* leaf = new_node(parent, depth);
    leaf->binid = lru_tree_counters().created++;
    return leaf;
  }
  LruNode* node = new_node(parent, depth + 1);
  node->left = maketree(node, depth + 1, max);
  node->right = maketree(node, depth + 1, max);
  return node;
}

void identify_leafs(LruClass& record, LruNode* node) {
  each_leaf(node, [&](LruNode* leaf) { number_leaf(record.leaf, leaf); });
}

void build_erat_class_trees(int sets, int assoc) {
  if (assoc < 2 || assoc > 128 || !std::has_single_bit(static_cast<unsigned>(assoc))) {
    std::fputs(" illiegal depth ", stderr);
    std::exit(1);
  }
  const int depth = std::countr_zero(static_cast<unsigned>(assoc));
  std::vector<LruClass>& classes = erat_classes();
  classes.assign(sets > 0 ? sets : 0, LruClass{});
  for (LruClass& record : classes) {
    record.leaf.assign(assoc, nullptr);
    // Both counters restart for each class, so its ids run from 0 to assoc - 1 and index its own
    // `leaf` table.
    lru_tree_counters().created = 0;
    record.root = maketree(nullptr, 0, depth);
    lru_tree_counters().leaves = 0;
    identify_leafs(record, record.root);
  }
}

void make_mru(int n, LruNode* leaf) { point_away(n, leaf, kNoLimit); }
void make_mru_erat(LruClass& record, int n) { make_mru(n, leaf_of(record, n)); }
void make_mru_to_depth(int n, LruNode* leaf, int k) { point_away(n, leaf, k); }
void make_mru_erat_depth(LruClass& record, int n, int k) { make_mru_to_depth(n, leaf_of(record, n), k); }

int find_lru(LruNode* start) { return walk(start != nullptr ? start : prefetch_tree().root, false); }
int find_lru_and_update(LruNode* start) { return walk(start != nullptr ? start : prefetch_tree().root, true); }
int find_lru_erat(const LruClass& record) { return walk(record.root, false); }
int find_lru_and_update_erat(LruClass& record) { return walk(record.root, true); }

void prefetch_pseudo_lru() {
  const std::int32_t d_prefetch_q = kernel::run_parameters.d_prefetch_q;
  lru_tree_counters().leaves = 0;
  // Rounds the queue size down to a power of two: 12 has bit width 4, so max is 3 and the tree has
  // 8 leaves. Sizes below 2 give two leaves.
  const int max = d_prefetch_q > 0 ? std::bit_width(static_cast<std::uint32_t>(d_prefetch_q)) - 1 : -1;
  PrefetchTree& tree = prefetch_tree();
  tree.root = maketree(nullptr, 0, max);
  // `created` is not reset here, so creation numbers may start above 0; sizing by the counter
  // after the build makes each new `binid` a valid index. With the flags all 0, the pass below
  // splits no leaf.
  tree.split.assign(lru_tree_counters().created, 0);
  add_to_tree_and_assign(tree.root);
}

void add_to_tree_and_assign(LruNode* node) {
  PrefetchTree& tree = prefetch_tree();
  each_leaf(node, [&](LruNode* leaf) {
    const bool split = leaf->binid >= 0 && static_cast<std::size_t>(leaf->binid) < tree.split.size() &&
                       tree.split[leaf->binid] != 0;
    if (!split) {
      number_leaf(tree.array, leaf);
      return;
    }
    // The leaf becomes an inner node: its two children take the next leaf numbers, and its own
    // `id` is left as it was.
    leaf->left = new_node(leaf, leaf->depth);
    leaf->right = new_node(leaf, leaf->depth);
    number_leaf(tree.array, leaf->left);
    number_leaf(tree.array, leaf->right);
  });
}

void look_at_tree(const LruNode* node) {
  if (node == nullptr) return;
  if (node->left != nullptr) {
    std::fprintf(stderr, "going left \n");
    look_at_tree(node->left);
    std::fprintf(stderr, "going right\n");
    look_at_tree(node->right);
    return;
  }
  const std::vector<LruNode*>& array = prefetch_tree().array;
  const bool entered = node->id >= 0 && static_cast<std::size_t>(node->id) < array.size() && array[node->id];
  std::fprintf(stderr, " id %d binid %d array->id %d \n", node->id, node->binid, entered ? array[node->id]->id : -1);
}
