// Writes the generated source of the resource-list tables.
#pragma once

#include <string>

#include "decode/lists/gen/lists_file.hpp"

namespace listgen {

void emit(const ListSet& set, const std::string& path);

}  // namespace listgen
