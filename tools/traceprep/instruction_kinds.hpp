// What follows each instruction word in an ff stream, by instruction form.
#pragma once

#include <cstdint>

enum class Kind : std::uint8_t {
  Plain = 0,         // no storage access, no branch
  Branch = 1,        // followed by the address of the next executed instruction
  Load = 2,          // followed by the data address
  Store = 3,         // followed by the data address
  LoadCounted = 4,   // followed by the data address and the byte count
  StoreCounted = 5,  // followed by the data address and the byte count
  StorageOther = 6,  // cache and translation management: followed by the data address
  StreamTouch = 7,   // followed by the address and the stream descriptor
};

struct InstrKind {
  Kind kind;
  unsigned bytes;  // bytes accessed by a load or store, else 0
};

// Kind and byte count of an instruction word; a word of no known form is
// reported on the error stream (naming the word number) and taken as Plain.
InstrKind itype(std::uint32_t word, unsigned word_number);

// True for the branch forms that are always taken.
bool uncondbranch(std::uint32_t word);
