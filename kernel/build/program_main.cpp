#include "kernel/run/driver.hpp"

// Entry point of the model programs.
int main(int argc, char** argv) { return corvane_main(argc, argv); }
