// The dispatch-bypass fitness test (the body of the method check_dsp_bypass),
// for the FX/LS and FP dispatch windows to run as a function.
#pragma once

#include "kernel/method.hpp"

namespace model::waiting {

// Whether the context's newly dispatched operation is fit for the dispatch
// bypass; `x` names the loop it was called from (0 FX/LS, 1 FP).
bool check_dsp_bypass(kernel::Ctx c);

}  // namespace model::waiting
