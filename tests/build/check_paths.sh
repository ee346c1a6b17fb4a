#!/usr/bin/env bash
# Lists every path in the sources of the build, the tests and the benchmarks
# of a source tree that leaves the tree: a climb above the root (a root
# variable followed by "..", the parent of the source folder, more ".." than
# the file lies deep), a folder beside the tree or a home folder. A user's
# clone has nothing beside it, so every input must come from the tree or from
# what its build makes.
#
#   tests/build/check_paths.sh [ROOT]
#
# Exits 1 when a path leaves the tree, 0 otherwise.
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2

dots='[.][.]'
top='(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR|CORVANE_SOURCE_DIR|sourceDir)'
hits=$(while IFS= read -r file; do
  # The fixed patterns: the root's variable then a climb, the root's parent,
  # a home folder, a folder beside the root.
  grep -nE "$top[})\"]*/$dots|$top[^;]*parent_path|(^|[[:space:]\"'(=])/(home|work|root|Users)/|$dots/shared/" "$file" |
    sed "s|^|$file:|"
  # A relative climb of more folders than the file lies deep.
  awk -v file="$file" -v depth="$(tr -cd / <<<"$file" | wc -c)" '
    {
      line = $0
      while (match(line, /(\.\.\/)*\.\.([\/"'"'"' )]|$)/)) {
        before = RSTART > 1 ? substr(line, RSTART - 1, 1) : ""
        run = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        if (before != "" && before !~ /["'"'"' (=]/) continue
        if (gsub(/\.\./, "", run) > depth) { print file ":" FNR ":" $0; next }
      }
    }' "$file"
done < <({
  find tests bench cmake -type f
  find . -name CMakeLists.txt -not -path './build/*' | sed 's|^[.]/||'
  ls CMakePresets.json .ci/run
} 2>/dev/null | sort -u) | sort -t: -k1,1 -k2,2n -u)

if [[ -n $hits ]]; then
  echo "$hits"
  echo "$(wc -l <<<"$hits") paths leave the repository"
  exit 1
fi
echo "no path leaves the repository"
