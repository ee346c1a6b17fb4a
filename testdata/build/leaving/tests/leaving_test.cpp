// Paths the path check lists: each of the next five lines leaves the tree.
const char* beside = "../shared/traces/sort-search.zt";
const char* above = "../../traces/sort-search.zt";
std::string parent = fs::path(CORVANE_SOURCE_DIR).parent_path() / "traces";
set(TRACES "${PROJECT_SOURCE_DIR}/../traces")
const char* home = "/home/someone/traces/strings.zt";
// Paths that stay inside: one folder up, the build's own folders, an ellipsis...
#include "../fixture/model_run.hpp"
set(CUTS "${CMAKE_BINARY_DIR}/testdata/programs")
