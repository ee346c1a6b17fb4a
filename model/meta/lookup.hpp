// Resolution of a variable path of a structure type (names, indices, record
// fields) to its place, kind and element info.
#pragma once

#include <cstdint>

// Reads the path token by token from *text, leaving *text behind the last token
// read. Returns 1 and sets *offset (bytes from the structure header), *info and
// *kind (4 record, 5 number, 7 pointer, 8 internal pointer) when the path names
// one element of a variable of `type`; otherwise returns the code of the token at
// which the path broke off (36 also for a type outside 1..24) and leaves the
// outputs 0.
int lookup_var_offset_from_string_g(const char** text, std::int64_t type, std::int32_t* offset,
                                    std::int64_t* info, std::int32_t* kind);
