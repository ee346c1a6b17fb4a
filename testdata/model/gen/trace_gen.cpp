// Writes the ff word stream of the path a hand-made listing takes:
//   trace_gen <listing> <passes> <output.ff>
// The stream starts with the first instruction's address; each instruction
// word follows in path order, each branch word (system calls and interrupt
// returns too) followed by the address of the instruction after it, each load
// or store word by its data address, each counted string form by its data
// address and its byte count, each stream touch word by its data address and
// its stream descriptor. A
// listing whose last branch is marked "pass" runs that many passes; otherwise
// the path ends where it falls through the last line.
// traceprep and tracelift then turn the stream into a trace for the model.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testdata/model/gen/branch.hpp"
#include "testdata/model/gen/listing.hpp"

namespace {

using listing::Instruction;
using listing::Path;

// Longest path walked: a listing whose loops never end stops here.
constexpr std::uint64_t kLongestPath = 10'000'000;

// Whether the branch is taken at this visit; visits counts the earlier ones.
bool taken(const Instruction& in, std::uint64_t visits) {
  switch (in.path) {
    case Path::kLoop: return (visits + 1) % in.count != 0;
    case Path::kNotTaken: return false;
    case Path::kPattern: return in.pattern[visits % in.pattern.size()] == 'T';
    default: return true;
  }
}

class Stream {
 public:
  explicit Stream(const char* name) : file_(std::fopen(name, "wb")), name_(name) {
    if (file_ == nullptr) listing::fail(name_, 0, "cannot create the stream");
  }
  void word(std::uint32_t w) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                    static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
    if (std::fwrite(bytes, 1, 4, file_) != 4) listing::fail(name_, 0, "write failed");
  }
  void close() {
    if (std::fclose(file_) != 0) listing::fail(name_, 0, "write failed");
  }

 private:
  std::FILE* file_;
  std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: trace_gen <listing> <passes> <output.ff>\n");
    return 1;
  }
  const listing::Program program = listing::read(argv[1]);
  const long passes = std::strtol(argv[2], nullptr, 10);
  if (passes < 1) listing::fail(argv[1], 0, "passes must be at least 1");
  const std::uint32_t start = program.instructions.front().address;
  bool has_pass = false;
  for (const Instruction& in : program.instructions) has_pass = has_pass || in.path == Path::kPass;
  if (passes > 1 && !has_pass) listing::fail(argv[1], 0, "more than one pass needs a branch marked \"pass\"");

  std::vector<std::uint64_t> visits(program.instructions.size(), 0);
  std::vector<std::uint64_t> taken_visits(program.instructions.size(), 0);
  std::uint32_t link = 0;
  bool link_known = false;
  std::uint32_t saved_link[32] = {};
  bool saved[32] = {};

  Stream out(argv[3]);
  out.word(start);
  std::uint32_t pc = start;
  long pass = 1;
  for (std::uint64_t walked = 0;; ++walked) {
    const Instruction* in = program.at(pc);
    if (in == nullptr) {
      if (pc == program.instructions.back().address + 4 && pass == passes) break;
      char where[16];
      std::snprintf(where, sizeof where, "0x%x", pc);
      listing::fail(program.file, 0, std::string("the path leaves the listing at ") + where);
    }
    if (walked == kLongestPath) listing::fail(program.file, in->line, "the path does not end");
    out.word(in->word);
    if (in->has_data) out.word(in->data);
    if (in->has_bytes) out.word(in->bytes);
    if (in->has_descriptor) out.word(in->descriptor);
    std::uint32_t next = pc + 4;
    if (const int r = listing::link_move(in->word, listing::kMoveFromLink); r >= 0) {
      saved_link[r] = link;
      saved[r] = link_known;
    } else if (const int s = listing::link_move(in->word, listing::kMoveToLink); s >= 0) {
      if (!saved[s]) listing::fail(program.file, in->line, "the register holds no link address");
      link = saved_link[s];
      link_known = true;
    }
    const listing::Branch b = listing::branch_of(in->word);
    if (b.kind != listing::BranchKind::kNone) {
      const std::size_t i = (pc - start) / 4;
      if (taken(*in, visits[i]++)) {
        switch (b.kind) {
          case listing::BranchKind::kToLink:
            if (!link_known) listing::fail(program.file, in->line, "a return before any call");
            next = link;
            break;
          case listing::BranchKind::kToCount:
          case listing::BranchKind::kSystem:
            next = in->targets[taken_visits[i]++ % in->targets.size()];
            break;
          case listing::BranchKind::kAbsolute:
            next = static_cast<std::uint32_t>(b.field);
            break;
          default:
            next = pc + static_cast<std::uint32_t>(b.field);
        }
      }
      if (b.links) {
        link = pc + 4;
        link_known = true;
      }
      if (in->path == Path::kPass && next != start)
        listing::fail(program.file, in->line, "the pass does not branch back to the first line");
      out.word(next);
      if (in->path == Path::kPass && pass++ == passes) break;
    }
    pc = next;
  }
  out.close();
  return 0;
}
