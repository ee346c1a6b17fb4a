#include "kernel/build_config.hpp"

// Linked into the programs built without the per-event debug (scroll) lines.
const bool kScrollPrints = false;
