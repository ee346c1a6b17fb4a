// Named report lines: a label, a value in twelve columns and an explanation
// beginning "# ", one per line, so that scripts can pick values out by label.
#pragma once

namespace stats {

void named_line(const char* label, int value, const char* explanation);
void named_text(const char* label, const char* value, const char* explanation);
void named_4_places(const char* label, double value, const char* explanation);
void named_3_places(const char* label, double value, const char* explanation);

// A label or an explanation whose "%d" stands for a thread number.
class WithThread {
 public:
  WithThread(const char* format, int thread);
  operator const char*() const { return text_; }

 private:
  char text_[160];
};

}  // namespace stats
