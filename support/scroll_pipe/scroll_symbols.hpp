// The characters of the scroll pipe's event codes: instruction, prefetch and
// nest symbol grids and the code rows of the queue grid.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace scroll {

// Codes 1, 2, 3, 20 and 21 show only on an instruction's first internal
// operation (`expand_seq` 1); "?" for a code no table lists.
char inst_symbol(std::uint64_t code, std::int64_t expand_seq);
char prefetch_symbol(std::uint64_t code);
char nest_symbol(std::uint64_t code);

// The code rows of the queue grid.
enum class CodeRow { Data, Prefetch, Fetch };
char code_row_symbol(CodeRow row, std::uint64_t code);

}  // namespace scroll

// Prints the character of one instruction event code.
void print_symbol_core(const model::Inst_tag& inst, std::uint64_t code);
