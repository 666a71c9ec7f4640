#!/usr/bin/env bash
# Compiles every core source for real mode, freestanding, and checks the
# objects: no call into libgcc (64-bit division, popcount, floating point:
# without the coprocessor a double becomes calls), no static
# constructor, and no mutable global outside the run storage section.
set -u
src=${1:?source dir}
out=${2:?output dir}
mkdir -p "$out"
flags=(-m16 -march=i386 -mno-80387 -Os -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
       -fno-pic -fno-threadsafe-statics -nostdlib -Wall -Wextra -I "$src")
status=0
shopt -s nullglob
files=("$src"/run/*.cpp "$src"/screen/*.cpp "$src"/services/*.cpp "$src"/chinese/*.cpp "$src"/platform/console.cpp)
[ ${#files[@]} -gt 0 ] || { echo "no core sources"; exit 1; }
for f in "${files[@]}"; do
  rel=${f#"$src"/}
  obj="$out/${rel//\//_}.o"
  if ! g++ "${flags[@]}" -c "$f" -o "$obj"; then
    echo "FAIL compile: $rel"; status=1; continue
  fi
  libgcc=$(nm -u "$obj" | awk '{print $2}' | grep -E '^__' | grep -v -E '^__(start|stop)_kstate$')
  if [ -n "$libgcc" ]; then
    echo "FAIL $rel calls the runtime library: $libgcc"; status=1
  fi
  if objdump -h "$obj" | grep -q -E '\.(init_array|ctors)'; then
    echo "FAIL $rel has a static constructor"; status=1
  fi
  # Mutable data outside run storage: symbols in .data or .bss.
  loose=$(objdump -t "$obj" | awk '$0 ~ /[ \t](\.data|\.bss)[^ \t]*[ \t]/ {print $NF}' | grep -v -E '^\.')
  if [ -n "$loose" ]; then
    echo "FAIL $rel has mutable globals outside RUN_STORAGE: $loose"; status=1
  fi
done
[ $status -eq 0 ] && echo "freestanding core: ${#files[@]} files ok"
exit $status
