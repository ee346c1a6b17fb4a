// Build-time writer of the shipped parameter files: expands data/model.parms
// for one thread count. A run of "@each_thread" lines is written once per
// thread with $t (thread number) and $s (instance suffix: "" for thread 0,
// else the number) replaced; "{a/b/c/d}" becomes the value of the one-, two-,
// four- or eight-thread program; $N becomes the thread count. A line that
// begins "@finite " or "@ideal " belongs to that set-up only: the finite
// hierarchy with translation, prefetch and real prediction, or the infinite,
// translation-off, perfectly predicting one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kEachThread[] = "@each_thread ";

[[noreturn]] void fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
  std::exit(1);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The build's value of every "{a/b/c/d}" of the line.
std::string choose_per_build(std::string text, int threads, const char* file, int line) {
  const int column = threads == 1 ? 0 : threads == 2 ? 1 : threads == 4 ? 2 : 3;
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) fail(file, line, "'{' without '}'");
    std::vector<std::string> values(1);
    for (char c : text.substr(open + 1, close - open - 1)) {
      if (c == '/')
        values.emplace_back();
      else
        values.back().push_back(c);
    }
    if (values.size() != 4) fail(file, line, "a per-build value needs four values a/b/c/d");
    text.replace(open, close - open + 1, values[column]);
  }
  return text;
}

std::string for_build(std::string text, int threads, const char* file, int line) {
  replace_all(text, "$N", std::to_string(threads));
  return choose_per_build(text, threads, file, line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: parms_gen <model.parms> <threads> <finite|ideal> <output>\n");
    return 1;
  }
  const char* file = argv[1];
  const int threads = std::stoi(argv[2]);
  if (threads != 1 && threads != 2 && threads != 4 && threads != 8) fail(file, 0, "threads must be 1, 2, 4 or 8");
  const std::string setup = argv[3];
  if (setup != "finite" && setup != "ideal") fail(file, 0, "the set-up must be finite or ideal");
  const std::string own = "@" + setup + " ", other = setup == "finite" ? "@ideal " : "@finite ";
  std::ifstream in(file);
  if (!in) fail(file, 0, "cannot open");
  std::ofstream out(argv[4]);
  out << "# Written by the build from data/model.parms for the " << threads << "-thread programs (" << setup
      << " set-up); edit that file.\n";
  std::vector<std::pair<int, std::string>> block;  // the current run of per-thread lines
  auto flush_block = [&] {
    for (int t = 0; t < threads; ++t)
      for (auto [line, text] : block) {
        replace_all(text, "$t", std::to_string(t));
        replace_all(text, "$s", t == 0 ? "" : std::to_string(t));
        out << for_build(text, threads, file, line) << '\n';
      }
    block.clear();
  };
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.rfind(other, 0) == 0) continue;
    if (text.rfind(own, 0) == 0) text.erase(0, own.size());
    if (text.rfind(kEachThread, 0) == 0) {
      block.emplace_back(line, text.substr(sizeof kEachThread - 1));
      continue;
    }
    flush_block();
    out << for_build(text, threads, file, line) << '\n';
  }
  flush_block();
  return out ? 0 : 1;
}
