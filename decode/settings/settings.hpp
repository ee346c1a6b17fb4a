// Run settings of the trace adapter and the decode tables, and the error
// reporter that applies the run error limit. Module state for the whole run.
#pragma once

#include <cstdint>

namespace decode {

struct Settings {
  std::int32_t run_error_limit = 1;
  bool run_error_limit_on = true;
  std::int32_t undefined_op_message_limit = 1000;
  std::int32_t error_count = 0;
  bool undefined_ops_to_noops = false;
  bool fix_odd_addr = true;
  bool counting = true;
  bool orvo_mode = false;
  std::uint64_t orvo_low = 0;
  std::uint64_t orvo_high = 0;
  bool debug = false;  // the trace adapter's debug switch, on during a debug call
  bool tag_active = false;  // ORVO tags are active for the current instruction
  bool tables_initialized = false;  // "quorl.arch" and "decode.map" are loaded
  std::int32_t instruction_count = 0;  // records handed out by the trace adapter
  std::int32_t undefined_op_count = 0;  // undefined instructions turned into no-ops
  bool undefined_op_messages_off = false;
  char message[1024] = {};  // text handed to log_error_msg
};

inline Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace decode

void set_err_limit(int n);
// The check the error limit's stop runs first: it names a trace whose
// decompressor failed and answers whether one did (the errors were then
// damaged bytes); the run then ends with status 1 without the limit's line.
void set_error_limit_damage_check(bool (*check)());
void enable_err_limit(int n);
void set_nop_unfound_ops(int n);
void enable_fix_odd_addr(int n);
void startCount();
void stopCount();
void quillon_init_orvo_range(std::uint32_t high_upper, std::uint32_t high_lower, std::uint32_t low_upper,
                             std::uint32_t low_lower);
std::uint32_t check_orvo_range(std::uint64_t address, std::uint32_t flags);
int who_am_i();

// printf to stderr (flushed) while the debug switch is on. The arguments are
// neither evaluated nor formatted while it is off: the trace road calls this
// for every record.
#define debug_print(...) (decode::settings().debug ? debug_printf(__VA_ARGS__) : void())
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text on stderr and counts it; past the run error limit (while the
// limit is on) reports the count and ends the run with status 1.
void log_error_msg(const char* text);
