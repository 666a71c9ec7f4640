#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs each for SECONDS
# (default 30), starting from its corpus in tests/fuzz/corpus/<target>.
# Any broken run invariant, sanitizer report, crash or timeout fails the
# script; the input that did it is written to build-fuzz/artifacts/. What the
# runs find worth keeping goes to build-fuzz/corpus/<target> (see docs/testing.md).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      TARGET: tail, disc, image, layouts (default all)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tail disc image layouts)

"$top/scripts/install-deps.sh"
out="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORMILAN_FUZZ=ON >/dev/null
cmake --build "$out" -j "$(nproc)" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A max_len=([tail]=127 [disc]=4096 [image]=4096 [layouts]=8192)
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts"
  log="$out/fuzz_$t.log"
  echo "fuzz_$t: ${seconds} s"
  # A single input that runs past -timeout seconds is a hang.
  if ! "$out/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=60 \
      -max_len="${max_len[$t]}" -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$t-" \
      "$out/corpus/$t" "$top/tests/fuzz/corpus/$t" >"$log" 2>&1; then
    grep -v '^#[0-9]' "$log" | tail -80
    echo "fuzz_$t failed; the input is in $out/artifacts/ (full output: $log)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$t: $runs runs, $rate per second, no failure"
done
