#!/usr/bin/env bash
# Fails when the code of a real-mode ELF (the linked KORMILAN.COM before its
# binary is copied out) holds an x87 floating-point instruction: an opcode of
# D8h to DFh (the coprocessor escapes) or 9Bh (fwait), after any prefixes. A
# PC without a coprocessor (a 386SX or 486SX with CR0.EM set) traps or hangs
# on them. Only the sections marked as code are disassembled, so constant
# data cannot be taken for an instruction.
set -euo pipefail
elf=${1:?ELF file}
listing=$(objdump -d -M i8086 "$elf")
result=$(awk -F'\t' '
  # An instruction line: "  addr:<TAB>bytes<TAB>mnemonic operands".
  $1 ~ /^ *[0-9a-f]+:$/ && NF >= 3 {
    ++count
    n = split($2, bytes, " ")
    op = ""
    for (i = 1; i <= n; ++i) {
      if (bytes[i] !~ /^(26|2e|36|3e|64|65|66|67|f0|f2|f3)$/) { op = bytes[i]; break }
    }
    m = split($3, words, " ")
    mnemonic = ""
    for (i = 1; i <= m; ++i) {
      if (words[i] !~ /^(addr16|addr32|data16|data32|rep|repz|repnz|repe|repne|lock|[c-gs]s)$/) { mnemonic = words[i]; break }
    }
    if (op ~ /^(d[89a-f]|9b)$/ || mnemonic ~ /^f/ || mnemonic == "wait")
      print "x87: " $1 " " $3
  }
  END { print "instructions: " count + 0 }
' <<<"$listing")
count=$(sed -n 's/^instructions: //p' <<<"$result")
found=$(grep '^x87: ' <<<"$result" || true)
if [ "$count" -eq 0 ]; then
  echo "check_no_x87: no instruction found in $elf" >&2
  exit 1
fi
if [ -n "$found" ]; then
  echo "$(basename "$elf") holds x87 instructions, which a PC without a coprocessor cannot run:" >&2
  head -20 <<<"$found" >&2
  exit 1
fi
