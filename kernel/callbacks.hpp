// The sixteen runtime callback lists through which the kernel reports events.
// Handlers run newest first; each receives its user data, then the event's
// arguments. Only list 11 (runtime errors) and list 10 (end of a pass) are
// reported by this system.
#pragma once

#include <cstdint>

struct Header;

enum CallbackList : int {
  kCbExecuteLine = 0,
  kCbModifyDataForever = 1,
  kCbChangeAgent = 5,
  kCbChangeStructure = 7,
  kCbCreateAgent = 8,
  kCbDestroyAgent = 9,
  kCbElapse = 10,
  kCbCodeRuntimeError = 11,
  kCbReadData = 12,
  kCbCreateStructure = 13,
  kCbDestroyStructure = 14,
};

// A handler is stored untyped; each dispatcher calls it with its list's signature.
using RuntimeCallback = void (*)();

// Handler signatures by list.
using ExecuteLineHandler = void (*)(void* user, std::int32_t, std::int32_t, std::int32_t);
using DataHandler = void (*)(void* user, std::int32_t, void* structure, std::int64_t, std::int64_t);
using StructureIntHandler = void (*)(void* user, void* structure, std::int32_t);
using StructureHandler = void (*)(void* user, void* structure);
using ElapseHandler = void (*)(void* user, double time);
using RuntimeErrorHandler = void (*)(void* user, std::int32_t code, std::int32_t line);

// 1 when added, 0 for a list number outside 0..15 or a null handler.
int T_add_runtime_callback(int list, RuntimeCallback handler, void* user);

template <class Handler>
int T_add_runtime_callback(int list, Handler handler, void* user) {
  return T_add_runtime_callback(list, reinterpret_cast<RuntimeCallback>(handler), user);
}

void cb_execute_line(std::int32_t a, std::int32_t b, std::int32_t c);
void cb_modify_data_forever(std::int32_t a, Header* h, std::int64_t x, std::int64_t y);
void cb_change_agent(Header* h, std::int32_t a);
void cb_change_structure(Header* h, std::int32_t a);
void cb_create_agent(Header* h);
void cb_destroy_agent(Header* h);
void cb_elapse(double time);
void cb_code_runtime_error(std::int32_t code, std::int32_t line);
void cb_read_data(std::int32_t a, Header* h, std::int64_t x, std::int64_t y);
void cb_create_structure(Header* h);
void cb_destroy_structure(Header* h);

namespace kernel {
// Forgets every registered handler (a fresh kernel for each test).
void clear_runtime_callbacks();
}  // namespace kernel
