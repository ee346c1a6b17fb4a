#include "kernel/method.hpp"

#include <cstdio>
#include <vector>

#include "kernel/callbacks.hpp"
#include "kernel/fatal.hpp"
#include "kernel/pool.hpp"

namespace kernel {

Running running;

namespace {

// Bodies that ended or were replaced during the running resumption.
bool resuming;
std::vector<std::coroutine_handle<>>& retired() {
  static std::vector<std::coroutine_handle<>> bodies = [] {
    std::vector<std::coroutine_handle<>> v;
    v.reserve(64);
    return v;
  }();
  return bodies;
}

void resume_body(std::coroutine_handle<> body) {
  resuming = true;
  body.resume();
  resuming = false;
  for (std::coroutine_handle<> dead : retired()) dead.destroy();
  retired().clear();
}

}  // namespace

void retire(std::coroutine_handle<> body) {
  if (resuming)
    retired().push_back(body);
  else
    body.destroy();
}

void* take_coroutine_frame(std::size_t size) { return alloc_node(nullptr, static_cast<int>(size)); }
void give_coroutine_frame(void* frame, std::size_t size) { alloc_node(frame, static_cast<int>(size)); }

namespace {

[[noreturn]] void bad_method(const MethodInfo& info) {
  char text[128];
  std::snprintf(text, sizeof text, "Bad generate method (Tm_%s_%d_%lld)", info.registry_name, info.serial,
                static_cast<long long>(info.owner_type));
  error(text);
}

bool result_fits(Expect expect, std::int64_t value) {
  switch (expect) {
    case Expect::Void:
      return value == 1;
    case Expect::Truth:
      return value == 0 || value == 1;
    default:
      return true;
  }
}

// Pops the loop frames above the running method's own frame; returns that frame.
Frame* own_frame(Agent* a) {
  while (a->top->loop_label != 0) {
    Frame* loop = a->top;
    a->top = loop->caller;
    give_frame(loop);
  }
  return a->top;
}

void reinsert(Agent* a) {
  agent_list_remove_g(a, 0);
  agent_list_add_g(a, 0);
}

}  // namespace

int run_method(const MethodInfo& info, Agent* a, Agent** successor, int list) {
  Frame* f = a->top;
  FrameBody& body = f->body;
  if (f->resume_point == -1) {
    if (a->data->type != info.agent_type) {
      cb_code_runtime_error(16, info.line);
      return kAbort;
    }
    if (f->object->type != info.owner_type) {
      cb_code_runtime_error(17, info.line);
      return kAbort;
    }
    f->resume_point = 0;
  }
  if (body.failed_code) {
    cb_code_runtime_error(body.failed_code, body.failed_line);
    return kAbort;
  }
  int point = f->resume_point;
  if (point == 0) {
    if (list != 0) {
      agent_list_remove_g(a, list);
      agent_list_add_g(a, 0);
      return kMoved;
    }
    if (!body.coro) {
      if (!info.start) bad_method(info);
      body.coro = info.start(f, a);
    }
  } else if (!body.coro) {
    bad_method(info);
  } else if (point < 0) {
    if (!result_fits(body.expect, a->returned_value)) {
      cb_code_runtime_error(15, -point);
      return kAbort;
    }
    body.expect = Expect::None;
  } else if (body.test && point == a->saved_resume_point) {
    if (!body.test(body.test_state)) {
      a->cycle_count += 1;
      a->execute_at_time = static_cast<double>(a->cycle_count) * a->cycle_time;
      return kWaiting;
    }
    body.test = nullptr;
  }
  running = {a, successor, list, kAgain};
  resume_body(body.coro);
  return running.code;
}

void MethodEnd::await_suspend(std::coroutine_handle<> self) const noexcept {
  Agent* a = running.agent;
  Frame* own = own_frame(a);
  if (!own->caller) {
    finish_agent(a);
    return;
  }
  a->top = own->caller;
  give_frame(own);
  retire(self);
  enter_frame(a->top);
  running.code = kSwitched;
}

void PromiseBase::unhandled_exception() const noexcept { error("Exception escaped a model method"); }

void wait_cycles(std::int64_t n, std::int32_t label) {
  Agent* a = running.agent;
  a->cycle_count += static_cast<std::uint64_t>(n);
  a->execute_at_time = static_cast<double>(a->cycle_count) * a->cycle_time;
  a->top->resume_point = label;
  if (a->order_class) {
    a->order_class = nullptr;
    reinsert(a);
  }
  running.code = kWaiting;
}

void push_call(std::coroutine_handle<> callee, MethodFn fn, const Target& target, Expect expect) {
  Agent* a = running.agent;
  Frame* caller = a->top;
  caller->resume_point = -target.line;
  caller->body.expect = expect;
  Frame* f = take_frame();
  *f = Frame{0, fn, target.object, target.locals, target.object, caller, 0, -1, 0, FrameBody{callee}};
  a->top = f;
  enter_frame(f);
  running.code = kSwitched;
}

void replace_body(std::coroutine_handle<> self, std::coroutine_handle<> target_body, MethodFn fn,
                  const Target& target) {
  Agent* a = running.agent;
  Frame* own = own_frame(a);
  own->object = target.object;
  own->locals = target.locals;
  own->data = target.object;
  own->method = fn;
  own->resume_point = 0;
  own->body = FrameBody{target_body};
  retire(self);
  enter_frame(own);
  running.code = kSwitched;
}

Header* new_agent_data(std::int64_t data_type) {
  Header* data = allocate_data_structure(static_cast<int>(data_type), 0);
  initialize_data_structure(data);
  return data;
}

namespace {

Header* copied_data(std::int64_t data_type, Header* source) {
  Header* data = new_agent_data(data_type);
  type_catalog().copy_fields(data, source);
  return data;
}

}  // namespace

Header* spawn_data(std::int64_t data_type) { return copied_data(data_type, running.agent->data); }

Header* copy_data(Header* operation) { return copied_data(operation->type, operation); }

void start_agent(Header* data, std::coroutine_handle<> body, MethodFn fn, const Target& target) {
  Agent* spawner = running.agent;
  Agent* a = create_agent_g(data, target.object, target.locals, spawner->cycle_time, pass_time());
  a->top->method = fn;
  a->top->body = FrameBody{body};
  a->order_class = spawner->order_class;
  a->order_priority = spawner->order_priority;
  agent_list_add_g(a, 0);
  if (spawner->next == a) *running.successor = a;
}

void finish_agent(Agent* agent) {
  agent_list_remove_g(agent, 0);
  deallocate_data_structure(agent->data);
  garbage_collection();
  destroy_agent_g(agent);
  running.code = kEnded;
}

bool order_on(void* variable, std::uint64_t priority, std::int32_t label) {
  Agent* a = running.agent;
  if (a->order_class) {
    fail_body(26, label);
    return true;
  }
  if (!variable) {
    fail_body(8, label);
    return true;
  }
  a->order_class = variable;
  a->order_priority = priority;
  reinsert(a);
  a->top->resume_point = label;
  if (*running.successor == a->next) return false;
  running.code = kMoved;
  return true;
}

void fail_body(std::int32_t code, std::int32_t line) {
  FrameBody& body = running.agent->top->body;
  body.failed_code = code;
  body.failed_line = line;
  cb_code_runtime_error(code, line);
  running.code = kAbort;
}

}  // namespace kernel
