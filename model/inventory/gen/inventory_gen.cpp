// Build-time generator of the model's method inventory: reads methods.def and
// writes methods.inc, one row X(index, owner, registry name, method name,
// agent type) per method. Stops the build with file:line on an unknown owning
// or agent type, a name without an agent type, or a name listed twice.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/structure_types.inc"

namespace {

const std::set<std::string> kTypes = {
#define CORVANE_TYPE_NAME(id, name) #name,
    CORVANE_STRUCTURE_TYPES(CORVANE_TYPE_NAME)
#undef CORVANE_TYPE_NAME
};

struct Row {
  std::string owner, registry_name, method, agent;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
  std::exit(1);
}

std::vector<Row> read_inventory(const std::string& file) {
  std::ifstream in(file);
  if (!in) fail(file, 0, "cannot open");
  std::vector<Row> rows;
  std::set<std::pair<std::string, std::string>> seen;
  std::string owner, text;
  for (int line = 1; std::getline(in, text); ++line) {
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "owner") {
      if (!(words >> owner) || !kTypes.count(owner)) fail(file, line, "unknown owning type");
      continue;
    }
    if (owner.empty()) fail(file, line, "method before any owner line");
    const std::size_t cut = word.rfind('_');
    if (cut == std::string::npos || cut == 0) fail(file, line, word + " names no agent type");
    Row row{owner, word, word.substr(0, cut), word.substr(cut + 1)};
    if (!kTypes.count(row.agent)) fail(file, line, word + ": unknown agent type " + row.agent);
    if (!seen.insert({owner, word}).second) fail(file, line, owner + "::" + word + " is listed twice");
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: inventory_gen <methods.def> <methods.inc>\n");
    return 1;
  }
  const std::vector<Row> rows = read_inventory(argv[1]);
  std::ofstream out(argv[2]);
  out << "// Generated from model/inventory/methods.def. Do not edit.\n"
      << "#define CORVANE_MODEL_METHOD_COUNT " << rows.size() << "\n"
      << "#define CORVANE_MODEL_METHODS(X) \\\n";
  for (std::size_t i = 0; i < rows.size(); ++i)
    out << "  X(" << i << ", " << rows[i].owner << ", " << rows[i].registry_name << ", " << rows[i].method << ", "
        << rows[i].agent << ")" << (i + 1 < rows.size() ? " \\" : "") << "\n";
  return out ? 0 : 1;
}
