/*
 * Changes the run switches held in the one Settings object and keeps the error count that can end
 * the run. The setters that announce a change store the value first and then print it through say
 * on both streams. Errors take their path through log_error_msg, which prints the text, counts it
 * and compares the count with the limit set here.
 */
#include "decode/settings/settings.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

decode::Settings& s = decode::settings();
bool (*damage_check)() = nullptr;

// Writes a message on stderr and on stdout.
void say(const char* text, bool flush) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
  if (flush) {
    std::fflush(stderr);
    std::fflush(stdout);
  }
}

}  // namespace

void set_error_limit_damage_check(bool (*check)()) { damage_check = check; }

void set_err_limit(int n) {
  s.run_error_limit = n;
  s.undefined_op_message_limit = n;
  char text[64];
  std::snprintf(text, sizeof text, "[quillon] - run error limit set to %d.\n", n);
  say(text, true);
}

void enable_err_limit(int n) {
  s.run_error_limit_on = n > 0;
  say(n > 0 ? "[quillon] - run error limit enabled.\n" : "[quillon] - run error limit disabled.\n", true);
}

void set_nop_unfound_ops(int n) {
  s.undefined_ops_to_noops = n > 0;
  say(n > 0 ? "[quillon] - Set to turn undefined ops into NOPs.\n" : "[quillon] - Set to exit on undefined ops.\n",
      true);
}

void enable_fix_odd_addr(int n) {
  s.fix_odd_addr = n > 0;
  say(n > 0 ? "[quillon] - fix odd addr enabled.\n" : "[quillon] - fix odd addr disabled.\n", false);
}

void startCount() { s.counting = true; }
void stopCount() { s.counting = false; }

void quillon_init_orvo_range(std::uint32_t high_upper, std::uint32_t high_lower, std::uint32_t low_upper,
                             std::uint32_t low_lower) {
  // The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Halves 0x1 and 0x2 give 0x100000002.
  s.orvo_high = std::uint64_t{high_upper} << 32 | high_lower;
  s.orvo_low = std::uint64_t{low_upper} << 32 | low_lower;
  s.orvo_mode = true;
  if (s.debug)
    std::fprintf(stderr, "SET TAG RANGE , %016llx - %016llx\n", static_cast<unsigned long long>(s.orvo_high),
                 static_cast<unsigned long long>(s.orvo_low));
}

std::uint32_t check_orvo_range(std::uint64_t address, std::uint32_t flags) {
  // Both ends belong to the range. Only bit 0x100 of the flags can change: 0x101 stays 0x101
  // inside and becomes 0x1 outside.
  bool in = s.orvo_low <= address && address <= s.orvo_high;
  if (s.debug) std::fprintf(stderr, in ? "IN TAG, %016llx\n" : "NO TAG, %016llx\n", static_cast<unsigned long long>(address));
  return in ? flags | 0x100u : flags & ~0x100u;
}

int who_am_i() { return 0; }

void log_error_msg(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  ++s.error_count;
  // With a limit of 1 the first error passes and the second ends the run. Errors are counted while
  // the limit is off too, so they weigh in once it is switched on.
  if (s.error_count > s.run_error_limit && s.run_error_limit_on) {
    if (damage_check && damage_check()) std::exit(1);
    char line[128];
    std::snprintf(line, sizeof line,
                  "[quillon] - ERROR: Number of errors %d exceeded error limit of %d, aborting run.\n",
                  s.error_count, s.run_error_limit);
    say(line, true);
    std::exit(1);
  }
}

void debug_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}
