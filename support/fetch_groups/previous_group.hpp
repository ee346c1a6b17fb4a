// The scan of the previous fetch group that tells whether fetch stayed on the
// traced path behind it.
#pragma once

#include "model/meta/vocabulary.hpp"

// Whether the branches in slots first to last of `previous` (stopping at an
// empty slot, id 0) took fetch off the traced path: a taken branch decides at
// once, on the path when the group predicted it taken at its address; a
// not-taken branch that the group predicted taken at its address leaves it.
bool previous_group_left_path(const model::Decode_buf_save0_tag& previous, int first, int last);
