// The L1 data cache's way-pair word: order bits 0..k-1 rank the way pairs,
// bit k + p picks the victim way within pair p.
#pragma once

#include <cstdint>
#include <span>

#include "model/meta/vocabulary.hpp"

// The victim way of the first pair whose order bits under its `path` equal its
// `value`: 2p + bit k + p of the word; 100 when no pair matches.
int get_dc_lru(std::int64_t word, int pairs, const model::Encode_lru_tag* table, int k);

// Makes `way` the most recently used: the pair's order bits turn away from it
// (unless flags bit 0), and its pair's within-pair bit points at the other way
// (the reverse with flags bit 1).
void make_dc_mru(std::int64_t& word, int way, std::int64_t path, std::int64_t value, int k, int flags);

// Order of up to 11 items kept as one bit per item pair. Lets item x win over
// the last item d with `target` wins: 1 done, 2 when d is x, 3 no such d, 0 x
// has no pair with d. `set` only names the set in the messages.
int make_dc_mru_x(std::int64_t& word, int x, int n, int target, int set);

// The lowest order word (bits 0 to k - 1) that no pair of the table matches
// among those reached from `starts` by making a way of any pair the most
// recent: make_dc_mru with the pair's row and, with `pairwise`, also
// make_dc_mru_x over the pairs. -1 when every reached word finds its pair.
std::int64_t unmatched_order_word(std::span<const std::int64_t> starts, int pairs, const model::Encode_lru_tag* table,
                                  int k, bool pairwise);
