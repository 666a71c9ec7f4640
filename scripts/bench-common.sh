# Shared by the benchmark scripts and the map demo (sourced, with $top set).

# Installs what is missing (with the packages named as arguments, which a
# benchmark needs besides) and builds the Linux runner; sets $kormilan.
build_runner() {
  "$top/scripts/install-deps.sh" "$@"
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # quiet when it builds; on a failure the build runs again to show the errors
  cmake --build "$top/build" --target kormilan >/dev/null ||
    cmake --build "$top/build" --target kormilan
  kormilan="$top/build/kormilan"
}

# best TIME of $runs runs of a command, in seconds, its output thrown away.
best() {
  local b="" t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    t=$((t1 - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v n="$b" 'BEGIN { printf "%.3f", n / 1e9 }'
}

# nanoseconds a command takes, its output thrown away
nanoseconds() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

# median and range of nanosecond counts, in seconds: "MEDIAN MIN MAX"
stats() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f", m / 1e9, v[1] / 1e9, v[NR] / 1e9 }'
}
