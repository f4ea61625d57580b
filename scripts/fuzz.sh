#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build-fuzz
# and runs them from their seed corpora in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh                 every target for 60 s (new inputs are kept in build-fuzz/corpus/)
#   scripts/fuzz.sh --seconds 600 fuzz_frame fuzz_datagram    chosen targets, longer
#   scripts/fuzz.sh --smoke         every target for a fixed number of inputs (the test command's run)
#   scripts/fuzz.sh --no-build ...  use the build as it is
#
# A finding stops the run with the input that caused it in build-fuzz/findings/<target>/; reproduce
# it with build-fuzz/fuzz/<target> <that file>. The targets never touch the network (sessions run
# over socket pairs), and the search scope is pinned to loopback all the same.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=long
seconds=60
runs=${VLA_FUZZ_SMOKE_RUNS:-2000}
build=1
targets=()
while (($#)); do
  case "$1" in
    --smoke) mode=smoke ;;
    --seconds) seconds="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --no-build) build=0 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

export VLA_SEARCH_SCOPE=loopback
dir=build-fuzz
if ((build)); then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLA_SANITIZE="address;undefined" -DVLA_BUILD_FUZZ=ON -DVLA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"${VLA_JOBS:-$(nproc)}" --target vla_fuzz_targets
fi
if ((${#targets[@]} == 0)); then
  mapfile -t targets < "$dir/fuzz/targets.txt"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  [[ -n "$t" ]] || continue
  seeds="tests/fuzz/corpus/$t"
  findings="$dir/findings/$t"
  mkdir -p "$findings"
  common=(-seed=1 -timeout=20 -rss_limit_mb=2048 -max_len=16384 -artifact_prefix="$findings/" -print_final_stats=0)
  if [[ $mode == smoke ]]; then
    # A fixed number of inputs after the seeds; new ones go to a scratch folder, never to the tree.
    mkdir -p "$work/$t"
    args=("${common[@]}" -runs="$runs" -max_total_time=300 "$work/$t" "$seeds")
  else
    mkdir -p "$dir/corpus/$t"
    args=("${common[@]}" -max_total_time="$seconds" "$dir/corpus/$t" "$seeds")
  fi
  printf '== %s ' "$t"
  start=$SECONDS
  if "$dir/fuzz/$t" "${args[@]}" >"$work/$t.log" 2>&1; then
    echo "ok ($((SECONDS - start)) s)"
  else
    echo "FINDING"
    tail -n 40 "$work/$t.log"
    failed+=("$t")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz.sh: findings in: ${failed[*]} (inputs in $dir/findings/)" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets, no finding"
