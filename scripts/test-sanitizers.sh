#!/usr/bin/env bash
# Builds the emulated-PC test suite (unit, scenario and the anomaly sweep)
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-san/ and
# runs it; any report fails the run. Then the tests of the host reader
# under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$top/build-san" -j "$(nproc)" --target kormilan_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$top/build-san"
ctest --output-on-failure -j "$(nproc)" -R '^[A-Za-z0-9_/]+\.' "$@"

# The one part with a thread of its own, a host disc's reader
# (platform/discs), under ThreadSanitizer (build-tsan/).
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$top/build-tsan" -j "$(nproc)" --target kormilan_tests
TSAN_OPTIONS=halt_on_error=1 "$top/build-tsan/tests/kormilan_tests" \
  --gtest_filter='HostReader.*:EmuHostTest.*'
