// The links between the model's units that the model follows: the parameter
// file sets them with "assign_ptr", and one left unset, or pointing at a unit
// of another type, stops the run at its start with the link's name rather
// than a null or stray access later.
#pragma once

#include <string>

namespace model::stage {

// The first link of the table's units that is unset or points at a unit of
// another type, named as "MAP.L2 is not set (a L2cache instance is needed)";
// empty when every link is sound. The units are those the model reaches: the
// newest structure of each name and every unit a sound link leads to; an
// earlier structure of a name that links still reach is shown as "an earlier
// FXU0".
std::string first_bad_unit_link();

// Checks every link of every reached unit of the table's types (the per-thread
// links for each hardware thread of the build): the first one unset or of the
// wrong type stops the run with status 1, naming the parameter file, the
// unit, the link and the type it needs.
void require_unit_links();

}  // namespace model::stage
