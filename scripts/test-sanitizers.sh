#!/usr/bin/env bash
# Builds the emulated-PC test suite (unit, scenario and the anomaly sweep),
# the runner and the runner's tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-san/ and runs them: the emulated
# PC's tests, the runner's (kormilan_runner_tests, kormilan_verify_tests,
# kormilan_report_tests) and its shell tests (the terminal, a mounted disc,
# the rendered map), all against the sanitized runner, the JSON reports they
# make judged by their schemas too; any report of either sanitizer, from a test
# or from a runner it ran, fails the run. The DOSBox and ISO cases are the
# plain build's. Then the parts with threads of their own under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$top/build-san" -j "$(nproc)" \
  --target kormilan_tests kormilan kormilan_runner_tests kormilan_verify_tests kormilan_report_tests
# Every report goes to a file of its own as well as ending its process, so
# that none is lost in a run whose stderr a test only looks into; in a
# directory that the runner run as nobody can reach too.
reports=$(mktemp -d /tmp/kormilan-sanitizers-XXXXXX)
trap 'rm -rf "$reports"' EXIT
chmod 1777 "$reports"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=$reports/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan
# A leak the suppressions name (libfuse3's) is no report: its summary is not printed.
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
cd "$top/build-san"
status=0
ctest --output-on-failure -j "$(nproc)" \
  -R '^[A-Za-z0-9_/]+\.|^runner_(terminal|mounted_disc|map_render)$' "$@" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do echo "== $f"; cat "$f"; done
  echo "sanitizer reports: $(ls "$reports" | wc -l)"
  status=1
fi
[ $status -eq 0 ] || exit $status

# The parts with threads of their own under ThreadSanitizer (build-tsan/):
# a host disc's reader (platform/discs/host_tree), and the hashing workers
# (platform/linux/checksums/hash_workers.*) with what feeds them, on their own and in
# runs of the runner built the same way (a report of its ends it with
# status 66, which fails the test that ran it).
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$top/build-tsan" -j "$(nproc)" --target kormilan_tests kormilan kormilan_verify_tests
export TSAN_OPTIONS=halt_on_error=1
"$top/build-tsan/tests/kormilan_tests" --gtest_filter='HostReader.*:EmuHostTest.*'
"$top/build-tsan/tests/runner/kormilan_verify_tests" \
  --gtest_filter='*HashWorkers*:*FileHashes*:Readings/*:Images/ImplantedMd5Test.*:ImplantedMd5.*:Verify.OnOneProcessorAsOnAll:Verify.AnEarlyEndKeepsWhatWasHashed:Discs/VerifyDiscTest.*_good_*'
