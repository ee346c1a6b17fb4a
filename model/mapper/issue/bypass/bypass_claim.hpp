// The dispatch-bypass claim (the body of the method log_dsp_bypass), for the
// FX/LS and FP dispatch windows to run as a function.
#pragma once

#include "kernel/method.hpp"

namespace model::issue::bypass {

// The context's operation, in its dispatch cycle, claims its place in the
// bypass log for the third cycle after it.
bool log_dsp_bypass(kernel::Ctx c);

}  // namespace model::issue::bypass
