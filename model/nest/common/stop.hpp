// The nest's consistency stop: its line on standard error, then the model's
// fatal exit at the current simulated time.
#pragma once

namespace model {

[[noreturn]] void nest_stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace model
