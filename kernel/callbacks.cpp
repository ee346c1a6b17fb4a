/*
 * Keeps one linked list of handlers per event kind and calls them when that event is raised.
 * T_add_runtime_callback links in a handler with its user pointer, and each cb_ function walks one
 * fixed list through dispatch. Nodes are recycled through a free list that clear_runtime_callbacks
 * refills.
 */
#include "kernel/callbacks.hpp"

#include <new>

#include "kernel/fatal.hpp"
#include "kernel/structures.hpp"

namespace {

struct CallbackNode {
  RuntimeCallback handler;
  void* user;
  CallbackNode* next;
};

constexpr int kLists = 16;
CallbackNode* lists[kLists];
CallbackNode* free_nodes;

CallbackNode* take_node() {
  if (CallbackNode* n = free_nodes) {
    free_nodes = n->next;
    return n;
  }
  auto* n = new (std::nothrow) CallbackNode{};
  if (!n) error("Out of Memory");
  return n;
}

// Handler must be the type the function really had before it was stored as a RuntimeCallback;
// nothing checks this at run time.
template <class Handler, class... Args>
void dispatch(int list, Args... args) {
  // The link is read after the handler returns, so the node must still be in this list then. A
  // handler added meanwhile goes in at the head, and this walk misses it.
  for (CallbackNode* n = lists[list]; n; n = n->next)
    reinterpret_cast<Handler>(n->handler)(n->user, args...);
}

}  // namespace

int T_add_runtime_callback(int list, RuntimeCallback handler, void* user) {
  // As unsigned, -1 becomes 4294967295 and fails the same test as 16.
  if (static_cast<unsigned>(list) >= kLists || !handler) return 0;
  CallbackNode* n = take_node();
  *n = {handler, user, lists[list]};
  // The newest handler stands first, so handlers run in reverse order of registration.
  lists[list] = n;
  return 1;
}

void cb_execute_line(std::int32_t a, std::int32_t b, std::int32_t c) {
  dispatch<ExecuteLineHandler>(kCbExecuteLine, a, b, c);
}
void cb_modify_data_forever(std::int32_t a, Header* h, std::int64_t x, std::int64_t y) {
  dispatch<DataHandler>(kCbModifyDataForever, a, user_part(h), x, y);
}
void cb_change_agent(Header* h, std::int32_t a) {
  dispatch<StructureIntHandler>(kCbChangeAgent, user_part(h), a);
}
void cb_change_structure(Header* h, std::int32_t a) {
  dispatch<StructureIntHandler>(kCbChangeStructure, user_part(h), a);
}
void cb_create_agent(Header* h) { dispatch<StructureHandler>(kCbCreateAgent, user_part(h)); }
void cb_destroy_agent(Header* h) { dispatch<StructureHandler>(kCbDestroyAgent, user_part(h)); }
void cb_elapse(double time) { dispatch<ElapseHandler>(kCbElapse, time); }
void cb_code_runtime_error(std::int32_t code, std::int32_t line) {
  dispatch<RuntimeErrorHandler>(kCbCodeRuntimeError, code, line);
}
void cb_read_data(std::int32_t a, Header* h, std::int64_t x, std::int64_t y) {
  dispatch<DataHandler>(kCbReadData, a, user_part(h), x, y);
}
void cb_create_structure(Header* h) { dispatch<StructureHandler>(kCbCreateStructure, user_part(h)); }
void cb_destroy_structure(Header* h) { dispatch<StructureHandler>(kCbDestroyStructure, user_part(h)); }

namespace kernel {

void clear_runtime_callbacks() {
  for (CallbackNode*& head : lists) {
    while (CallbackNode* n = head) {
      // The head moves on before the node's link is overwritten for the free list.
      head = n->next;
      n->next = free_nodes;
      free_nodes = n;
    }
  }
}

}  // namespace kernel
