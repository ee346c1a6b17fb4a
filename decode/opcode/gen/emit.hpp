// Writes the generated C++ definitions of the opcode library's constant tables.
#pragma once

#include <ostream>

#include "decode/opcode/gen/catalogue.hpp"

namespace opcgen {

void emit_tables(std::ostream& out, const Catalogue& catalogue);

}  // namespace opcgen
