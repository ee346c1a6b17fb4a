#include "kernel/build_config.hpp"

// Linked into the programs that print the per-event debug (scroll) lines.
const bool kScrollPrints = true;
