// Writes the generated C++ definitions of the disassemblers' tables.
#pragma once

#include <ostream>

#include "decode/text/gen/table.hpp"

namespace textgen {

void emit_tables(std::ostream& out, const TemplateTable& table);

}  // namespace textgen
