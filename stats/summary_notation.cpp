/*
 * Prints the report's hyphen rules, pass headings and boxes straight to stdout, so the order of
 * calls is the order on the page.
 */
#include "stats/summary_notation.hpp"

#include <string>

namespace stats {

void rule(int n, bool trailing_blank) {
  for (int i = 0; i < n; ++i) std::fputc('-', stdout);
  std::fputs(trailing_blank ? " \n" : "\n", stdout);
}

void print_heading(const PassHeading& heading, int pass, int traces) {
  if (combined_pass(pass, traces)) {
    line(heading.all);
    if (heading.all_rule > 0) rule(heading.all_rule);
  } else {
    std::printf(heading.thread, pass);
    if (heading.thread_rule > 0) rule(heading.thread_rule);
  }
}

void print_box(const char* title, const char* after) {
  line(kBoxBorder);
  line(title);
  std::printf("%s%s\n", kBoxBorder, after);
}

void print_sub_box(const char* title) {
  // A 25-character title gets 22 hyphens, and the two pluses and the blank bring the border back
  // to 25; below three characters the unsigned subtraction would wrap.
  const std::string border = "+" + std::string(std::string(title).size() - 3, '-') + "+ ";
  line(border.c_str());
  line(title);
  line((border + "\n").c_str());
}

}  // namespace stats
