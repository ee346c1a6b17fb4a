// The generated files of one thread build.
#pragma once

#include <ostream>

#include "model/meta/gen/layout.hpp"

namespace vocab {

void emit_structs(const Layout& layout, std::ostream& out);        // model/meta/vocabulary.hpp
void emit_offsets(const Layout& layout, std::ostream& out);        // model/meta/vocabulary_offsets.inc
void emit_lookup_tables(const Layout& layout, std::ostream& out);  // vocabulary_tables.cpp
void emit_writers(const Layout& layout, std::ostream& out);        // vocabulary_writers.cpp
void emit_copies(const Layout& layout, std::ostream& out);         // vocabulary_copies.cpp

// First line of every generated file.
void emit_banner(const Layout& layout, std::ostream& out);

// C++ type of one element of a declaration, qualified for use outside namespace model.
std::string element_type(const Decl& d);

// The statements that give every element on the path of `init` its initial
// value, in the structure `s` of type `type`.
std::string init_statement(const Layout& layout, const Block& type, const Init& init);

}  // namespace vocab
