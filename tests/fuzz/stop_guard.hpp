// The readers under fuzzing stop the program on bad input, as they must. A
// fuzz target links with `-Wl,--wrap=exit`, so that an exit while a guarded
// call runs returns to the target instead, which then takes the next input.
#pragma once

#include <functional>
#include <string>

namespace fuzz {

// Runs `call`; true when it returned, false when it stopped through exit.
bool returns(const std::function<void()>& call);

// A scratch file of this fuzz target holding the bytes.
std::string write_input(const char* name, const unsigned char* data, std::size_t size);

}  // namespace fuzz
