// The address form of a load or store, from its instruction word: X-form
// (primary opcode 31) with base and index register, DS-form (opcode 62) with
// a displacement whose two low bits are cleared, D-form (every other opcode)
// with the unsigned 16-bit displacement field.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model {

struct AddressForm {
  enum Kind : std::int64_t { kD = 0, kX = 1, kDs = 2 };
  std::int64_t form, ra, rb, displacement;
};

inline AddressForm address_form(const inst& op) {
  const std::int64_t ra = (op.image >> 16) & 31;
  if (op.opcode == 31) return {AddressForm::kX, ra, (op.image >> 11) & 31, 0};
  if (op.opcode == 62) return {AddressForm::kDs, ra, 0, op.image & 0xfffc};
  return {AddressForm::kD, ra, 0, op.image & 0xffff};
}

}  // namespace model
