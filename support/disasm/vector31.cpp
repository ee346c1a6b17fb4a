// opcd31: the vector loads and stores and the stream touches of primary 31.
#include "support/disasm/fields.hpp"

namespace disasm {
namespace {

// The stream forms are set apart because the top bit of their T field changes the mnemonic, while
// in the other forms that bit is part of a register number.
enum class Form : std::uint8_t { VectorAB, T, Stream, StreamStop };

// A Stream or StreamStop row must have a transient_name, since opcd31 prints it without a null
// test. The column is kept per row because the table mixes both layouts.
struct Row {
  std::uint16_t xo;
  const char* name;
  const char* transient_name;  // used when bit 4 of T is set (stream forms)
  Form form;
  std::uint8_t column;
};

constexpr Row kRows[] = {
    {6, "lvsl", nullptr, Form::VectorAB, kVectorColumn},
    {7, "lvebx", nullptr, Form::VectorAB, kVectorColumn},
    {38, "lvsr", nullptr, Form::VectorAB, kVectorColumn},
    {39, "lvehx", nullptr, Form::VectorAB, kVectorColumn},
    {71, "lvewx", nullptr, Form::VectorAB, kVectorColumn},
    {103, "lvx", nullptr, Form::VectorAB, kVectorColumn},
    {135, "stvebx", nullptr, Form::VectorAB, kVectorColumn},
    {167, "stvehx", nullptr, Form::VectorAB, kVectorColumn},
    {199, "stvewx", nullptr, Form::VectorAB, kVectorColumn},
    {231, "stvx", nullptr, Form::VectorAB, kVectorColumn},
    {359, "lvxl", nullptr, Form::VectorAB, kVectorColumn},
    {487, "stvxl", nullptr, Form::VectorAB, kVectorColumn},
    {775, "lvlxl", nullptr, Form::VectorAB, kVectorColumn},
    {807, "lvrxl", nullptr, Form::VectorAB, kVectorColumn},
    {647, "stvlx", nullptr, Form::VectorAB, kScalarColumn},
    {679, "stvrx", nullptr, Form::VectorAB, kScalarColumn},
    {903, "stvlxl", nullptr, Form::VectorAB, kScalarColumn},
    {935, "stvrxl", nullptr, Form::VectorAB, kScalarColumn},
    {519, "lvlx", nullptr, Form::T, kScalarColumn},
    {551, "lvrx", nullptr, Form::T, kScalarColumn},
    {342, "dst", "dstt", Form::Stream, kVectorColumn},
    {374, "dstst", "dststt", Form::Stream, kVectorColumn},
    {822, "dss", "dssall", Form::StreamStop, kVectorColumn},
};

}  // namespace
}  // namespace disasm

using namespace disasm;

// Each case of the switch returns, so the first row with the code ends the search and the last
// line is reached only when no row has it.
int opcd31(std::uint32_t w, char* text) {
  const int xo = fXO(w);
  // The T field of a stream touch is split: its top bit picks the second name and its low two bits
  // give the stream. A T field of 18, binary 10010, means transient on stream 2.
  const bool transient = (fT(w) & 0x10) != 0;
  const int stream = static_cast<int>((w >> 21) & 3);
  for (const Row& r : kRows) {
    if (r.xo != xo) continue;
    switch (r.form) {
      case Form::VectorAB: return write_line(text, r.name, false, r.column, "V%d,R%d,R%d", fT(w), fA(w), fB(w));
      case Form::T: return write_line(text, r.name, false, r.column, "R%d", fT(w));
      case Form::Stream:
        return write_line(text, transient ? r.transient_name : r.name, false, r.column, "R%d,R%d,%d", fA(w), fB(w),
                          stream);
      case Form::StreamStop:
        // The all-streams form takes no operand, so the stream number is dropped and the name
        // stands alone.
        if (transient) return std::snprintf(text, kTextSize, "%s", r.transient_name);
        return write_line(text, r.name, false, r.column, "%d", stream);
    }
  }
  return std::snprintf(text, kTextSize, "opcode = 31   XOO = %d", xo);
}
