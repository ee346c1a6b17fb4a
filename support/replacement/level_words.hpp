// The data ERAT's level words: level i of the tree keeps one bit per node in
// bits 0 .. 2^i - 1 of its word; each entry carries its path through the tree.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// Path bits of entry a among b entries over `levels` levels, the first level
// the most significant bit. A half that reaches 0 adds 0 bits.
int get_path(int a, int b, int levels);

// The victim index the level bits point at (the first level is the lowest
// index bit); an index not below n drops the top level's weight.
int get_lru(const model::Bits_tag* words, int levels, int n);

// The lowest set bit below `count` as a one-bit mask (bit 31 never), or 100.
int get_excluded_bit(std::int64_t word, int count);

// Node numbers and node bits of every level, on stderr.
void print_lru_tree(const model::Bits_tag* words, int levels);
