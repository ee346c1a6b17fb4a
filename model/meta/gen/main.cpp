// Generates the vocabulary of one thread build from the data file:
//   vocabulary_gen <vocabulary.def> <threads> <output directory>
// writes <out>/model/meta/vocabulary.hpp, <out>/model/meta/vocabulary_offsets.inc,
// <out>/vocabulary_tables.cpp, <out>/vocabulary_writers.cpp and
// <out>/vocabulary_copies.cpp; or the list of
// structure type ids and names that the kernel is built with:
//   vocabulary_gen --types <vocabulary.def> <output file>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/meta/gen/emit.hpp"

namespace {

// Writes the file only when its text changed, so that unchanged outputs do not
// trigger recompilation.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream current;
  current << old.rdbuf();
  if (old && current.str() == text) return;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

template <class Emit>
void generate(const vocab::Layout& layout, Emit emit, const std::filesystem::path& path) {
  std::ostringstream text;
  emit(layout, text);
  write_file(path, text.str());
}

// The kernel's list of structure types: X(<id>, <name>) in id order.
void write_type_list(const vocab::Vocabulary& v, const std::filesystem::path& path) {
  std::ostringstream text;
  text << "// Generated from vocabulary.def: the structure types, X(id, name). Do not edit.\n";
  text << "#define CORVANE_STRUCTURE_TYPES(X)";
  for (const vocab::Block& type : v.types) text << " \\\n  X(" << type.id << ", " << type.name << ")";
  text << "\n";
  write_file(path, text.str());
}

// Runs one command line; throws std::runtime_error on any failure.
void run(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--types") return write_type_list(vocab::read_vocabulary(argv[2]), argv[3]);
  if (argc != 4)
    throw std::runtime_error("usage: vocabulary_gen <vocabulary.def> <threads> <output directory> | --types <vocabulary.def> <output file>");
  int threads = std::stoi(argv[2]);
  auto build = std::find(vocab::kBuildThreads.begin(), vocab::kBuildThreads.end(), threads);
  if (build == vocab::kBuildThreads.end()) throw std::runtime_error("no build with that thread count");
  vocab::Vocabulary v = vocab::read_vocabulary(argv[1]);
  vocab::Layout layout(v, static_cast<int>(build - vocab::kBuildThreads.begin()));
  std::filesystem::path out = argv[3];
  generate(layout, vocab::emit_structs, out / "model/meta/vocabulary.hpp");
  generate(layout, vocab::emit_offsets, out / "model/meta/vocabulary_offsets.inc");
  generate(layout, vocab::emit_lookup_tables, out / "vocabulary_tables.cpp");
  generate(layout, vocab::emit_writers, out / "vocabulary_writers.cpp");
  generate(layout, vocab::emit_copies, out / "vocabulary_copies.cpp");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vocabulary_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
