// The sub-tables behind diss.
#pragma once

#include <cstdint>

namespace disasm {

int diss31(std::uint32_t w, char* text);
int diss59(std::uint32_t w, char* text);
int diss63(std::uint32_t w, char* text);

}  // namespace disasm
