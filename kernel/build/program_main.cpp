#include <cstdio>

// Entry point of the model programs until the run driver is in place.
int main() {
  std::fputs("corvane: the run driver is not built yet\n", stderr);
  return 1;
}
