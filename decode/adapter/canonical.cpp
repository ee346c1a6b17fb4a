// Canonical instruction images selected by the first token of an iop name.
#include "decode/adapter/expansion.hpp"

void apply_canonical_image(instr_struct_type* iop, const CanonicalImage* image) {
  if (!image) return;
  iop->iword = image->iword;
  iop->op_code = image->op_code;
  iop->ext_op = get_extended(image->iword);
}

void apply_canonical_image(instr_struct_type* iop, const std::string& name) {
  apply_canonical_image(iop, canonical_image(name));
}
