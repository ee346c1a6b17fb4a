#!/bin/sh
# What the model unit tests reach of model/, in a build of the coverage preset
# (run by its target coverage_report, which builds the tests first):
#   <build>/coverage/files.txt       regions, functions, lines and branches per file
#   <build>/coverage/functions.txt   every function with its counts, file by file
#   <build>/coverage/unreached.txt   the functions no unit test enters, by file
#   <build>/coverage/html/index.html the sources with their counts
#   <build>/coverage/tests.log       the tests' run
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

# The first library is the report's object, the others are added to it.
first=$1
shift
objects=
for library in "$@"; do objects="$objects -object $library"; done
# shellcheck disable=SC2086
set -- -instr-profile="$out/unit.profdata" "$first" $objects
"$cov" report "$@" "$source/model" >"$out/files.txt"
"$cov" report -show-functions "$@" "$source/model" >"$out/functions.txt"
"$cov" show -format=html -output-dir="$out/html" -show-line-counts-or-regions "$@" "$source/model"

# A function no test enters: all its regions missed. Names demangled, files
# from the source folder, the longest names cut.
demangle=$(command -v llvm-cxxfilt-16 || command -v c++filt || echo cat)
awk -v source="$source/" '
  /^File / { file = substr($2, 2, length($2) - 3); sub(source, "", file) }
  NF == 10 && $1 != "TOTAL" && $2 ~ /^[0-9]+$/ && $2 == $3 { name = $1; sub(/^[^:]*\.[ch]pp:/, "", name); print file "\t" name }' \
  "$out/functions.txt" | sort -u | "$demangle" | cut -c 1-240 >"$out/unreached.txt"
echo "coverage_report: $(tail -n 1 "$out/files.txt")"
echo "coverage_report: $(wc -l <"$out/unreached.txt") functions unreached; see $out/"
