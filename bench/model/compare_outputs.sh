#!/bin/sh
# Runs the programs of two builds on the shipped traces and compares every
# output run by run, byte for byte: standard output, standard error, the
# pipe-viewer file ("zel.pipe") and the exit status. Speed work must leave
# all of them unchanged.
#
#   bench/model/compare_outputs.sh BEFORE AFTER [LIMIT]
#
# BEFORE and AFTER are directories holding the programs (corvane.scroll.java,
# corvane.scroll.java.smt, .smt4, .smt8, corvane.smt, .smt4, .smt8): a build
# directory, or a copy of the programs of an older build. AFTER must be a
# build directory: its data/ gives the data files and its testdata/ the
# traces the build makes. LIMIT (default 20000) is the instruction limit of
# the long traces; the 10,000-instruction cuts of the real programs, whose
# goldens lie in testdata/programs, always run too. The runs take the ideal
# parameter files (modelN.ideal.parms), as the tests do; a few take the
# finite ones (modelN.parms: finite caches, translation, prefetch, real
# branch prediction).
# Prints one line per run and exits 1 when any run differs.
set -u
[ $# -ge 2 ] || { echo "usage: $0 BEFORE AFTER [LIMIT]" >&2; exit 2; }
before=$(cd "$1" && pwd) || exit 2
after=$(cd "$2" && pwd) || exit 2
limit=${3:-20000}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
hand_made=$source_dir/testdata/model
built=$after/testdata
scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
failed=0

# run WHO PROGRAM PARMS LIMIT: one run of the programs of WHO (before or
# after) on $traces, one trace per thread, in a fresh directory.
run() {
  who=$1 program=$2 parms=$3 max=$4
  programs=$after
  [ "$who" = before ] && programs=$before
  dir=$scratch/$who
  rm -rf "$dir" && mkdir -p "$dir"
  for f in decode.map quorl.arch zel.id; do cp "$after/data/$f" "$dir/"; done
  cp "$scratch/$parms" "$dir/$parms"
  set --
  for trace in $traces; do set -- "$@" --WORKLOAD -format zaravi -name "$trace"; done
  (cd "$dir" && "$programs/$program" "$@" --DRIVER -name model "$parms" "$max" test >out 2>err
   echo $? >status)
}

# compare PROGRAM PARMS LIMIT TRACE...: both builds, then every output.
compare() {
  program=$1 parms=$2 max=$3
  shift 3
  traces="$*"
  run before "$program" "$parms" "$max"
  run after "$program" "$parms" "$max"
  differing=
  for f in out err status zel.pipe; do
    if [ -e "$scratch/before/$f" ] || [ -e "$scratch/after/$f" ]; then
      cmp -s "$scratch/before/$f" "$scratch/after/$f" || differing="$differing${differing:+ }$f"
    fi
  done
  verdict=same
  [ -z "$differing" ] || verdict="DIFFERS ($differing)"
  echo "$verdict (status $(cat "$scratch/after/status")): $program $parms $max" \
    "$(for t in $traces; do basename "$t"; done | tr '\n' ' ')"
  [ "$verdict" = same ] || failed=1
}

# The shipped parameter files, and for the programs without scroll prints a
# copy of the ideal ones with the pipe viewer off.
for n in 1 2 4 8; do
  cp "$after/data/model$n.parms" "$after/data/model$n.ideal.parms" "$scratch/"
  sed 's/^\( *set_num tolvane\) 1$/\1 0/' "$after/data/model$n.ideal.parms" >"$scratch/quiet$n.parms"
done

for trace in "$hand_made"/*.zt; do compare corvane.scroll.java model1.ideal.parms "$limit" "$trace"; done
for name in sort-search strings matrix-fp; do
  compare corvane.scroll.java model1.ideal.parms 10000 "$built/programs/$name.zt"
  compare corvane.scroll.java model1.ideal.parms "$limit" "$built/programs/$name.zt"
  compare corvane.scroll.java model1.parms "$limit" "$built/programs/$name.zt"
done
compare corvane.scroll.java model1.ideal.parms "$limit" "$built/model/int_branch_long.zt"
compare corvane.scroll.java model1.parms "$limit" "$built/model/int_branch_long.zt"
compare corvane.scroll.java.smt model2.parms 9998 "$hand_made/int_branch.zt" "$hand_made/int_branch.zt"
for n in 2 4 8; do
  suffix=smt
  [ $n = 2 ] || suffix=smt$n
  threads=$(for i in $(seq $n); do echo "$hand_made/int_branch.zt"; done)
  # shellcheck disable=SC2086
  compare corvane.scroll.java.$suffix model$n.ideal.parms $((4999 * n)) $threads
  # shellcheck disable=SC2086
  compare corvane.$suffix model$n.ideal.parms $((4999 * n)) $threads
  # shellcheck disable=SC2086
  compare corvane.$suffix quiet$n.parms $((4999 * n)) $threads
done
exit $failed
