/*
 * Formats report lines to standard output; the printers share one layout, and a label over 45
 * characters shifts the columns after it rather than being cut.
 */
#include "stats/named_line.hpp"

#include <cstdio>

namespace stats {

void named_line(const char* label, int value, const char* explanation) {
  std::printf("| %-45s  %12d  %s\n", label, value, explanation);
}

void named_text(const char* label, const char* value, const char* explanation) {
  std::printf("| %-45s  %12s  %s\n", label, value, explanation);
}

void named_4_places(const char* label, double value, const char* explanation) {
  std::printf("| %-45s  %12.4f  %s\n", label, value, explanation);
}

void named_3_places(const char* label, double value, const char* explanation) {
  std::printf("| %-45s  %12.3f  %s\n", label, value, explanation);
}

// Text beyond 159 characters is cut, and the result stays terminated.
WithThread::WithThread(const char* format, int thread) {
  std::snprintf(text_, sizeof text_, format, thread);
}

}  // namespace stats
