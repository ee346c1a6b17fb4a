// Random parameter codes: a run parameter value 40..94 can stand for a random
// draw instead of a number; the code is also the random stream it draws from.
#pragma once

#include <cstdint>

// Replaces a random parameter code in *slot by its draw (0 or 1): result 1.
// Any other value is left as it is: result 0.
int T_parm_replace(std::int64_t* slot);
