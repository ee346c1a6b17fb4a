// Book4 listings of the decode map, written to a file the caller opens: the
// microcoded forms with their iops, the forms restricted to the start or end
// of a dispatch group, and the cracked forms with their iops.
#pragma once

#include <cstdio>
#include <string>

#include "decode/tables/decode_map.hpp"

struct Book4Data {
  int last = 0, first = 0, rt = -1, count = 0, cracked = 0, ucode = 0, misaligned = 0;
  std::string mnemonic, text;
};

void zero_book4data(Book4Data* state);
int scan_iop_book4(Book4Data* state, const DecodeEntry* entry, int tags);
void printThisForBook4(const char* group_name, std::string& text);

void ucodeB4(std::FILE* file);
void restrB4(std::FILE* file);
void crackB4(std::FILE* file);
