// Facts of the build configuration that model code may test.
#pragma once

// True in the programs with per-event debug (scroll) prints. Decided when the
// program is linked, so the scroll and non-scroll programs of one thread count
// share all other objects.
extern const bool kScrollPrints;
