// debug_print for code built loud and quiet (a template on `bool Loud`).
#pragma once

#include "decode/settings/settings.hpp"

// The quiet build runs only while the debug switch is off, so it neither
// tests the switch nor prints.
#define loud_print(...) (Loud ? debug_print(__VA_ARGS__) : void())
