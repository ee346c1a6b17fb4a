#!/bin/sh
# What the model unit tests reach of model/, in a build of the coverage preset
# (run by its target coverage_report, which builds the tests first):
#   <build>/coverage/files_t<N>.txt     regions, functions, lines and branches per
#                                       file, in the N-thread build
#   <build>/coverage/functions_t<N>.txt every function with its counts, file by file
#   <build>/coverage/unreached.txt      the functions no unit test enters in any build
#   <build>/coverage/html_t<N>/index.html the sources with their counts
#   <build>/coverage/tests.log          the tests' run
# Usage: coverage_report.sh <build folder> <shared model library>...
# LLVM_PROFDATA and LLVM_COV name the tools (default: the clang-16 ones);
# COVERAGE_JOBS the tests run at a time (default 4).
set -eu
build=$1
shift
source=$(cd "$(dirname "$0")/.." && pwd)
profdata=${LLVM_PROFDATA:-llvm-profdata-16}
cov=${LLVM_COV:-llvm-cov-16}
out=$build/coverage
rm -rf "$out"
mkdir -p "$out/raw"

# Each process writes its own counts (a death test's child too).
names=$(paste -sd '|' "$build/coverage_tests.txt")
if ! LLVM_PROFILE_FILE="$out/raw/%p.profraw" ctest --test-dir "$build" -j "${COVERAGE_JOBS:-4}" \
    -R "^($names)\$" >"$out/tests.log" 2>&1; then
  echo "coverage_report: some unit tests failed; their counts are kept (see $out/tests.log)" >&2
fi
find "$out/raw" -name '*.profraw' >"$out/raw.list"
"$profdata" merge -sparse -f "$out/raw.list" -o "$out/unit.profdata"
rm -rf "$out/raw" "$out/raw.list"

# Each thread build on its own: a function compiled in several builds with
# other bodies (code of one build only, say) is one record per build.
demangle=$(command -v llvm-cxxfilt-16 || command -v c++filt || echo cat)
for library in "$@"; do
  build_name=$(basename "$library" .so | sed 's/.*_//')
  set_args="-instr-profile=$out/unit.profdata $library"
  # shellcheck disable=SC2086
  "$cov" report $set_args "$source/model" >"$out/files_$build_name.txt"
  # shellcheck disable=SC2086
  "$cov" report -show-functions $set_args "$source/model" >"$out/functions_$build_name.txt"
  # shellcheck disable=SC2086
  "$cov" show -format=html -output-dir="$out/html_$build_name" -show-line-counts-or-regions $set_args "$source/model"
done

# A function no test enters in any build: all its regions missed wherever it
# is compiled. Names demangled, files from the source folder, the longest
# names cut.
awk -v source="$source/" '
  /^File / { file = substr($2, 2, length($2) - 3); sub(source, "", file) }
  NF == 10 && $1 != "TOTAL" && $2 ~ /^[0-9]+$/ {
    name = $1; sub(/^[^:]*\.[ch]pp:/, "", name); key = file "\t" name
    if (!(key in reached)) reached[key] = 0
    if ($3 < $2) reached[key] = 1
  }
  END { for (key in reached) if (!reached[key]) print key }' "$out"/functions_*.txt |
  sort | "$demangle" | cut -c 1-240 >"$out/unreached.txt"
for library in "$@"; do
  build_name=$(basename "$library" .so | sed 's/.*_//')
  echo "coverage_report: $build_name $(tail -n 1 "$out/files_$build_name.txt")"
done
echo "coverage_report: $(wc -l <"$out/unreached.txt") functions unreached in every build; see $out/"
