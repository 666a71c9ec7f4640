#!/usr/bin/env bash
# The x87 check of the DOS build: real-mode code with a coprocessor
# instruction anywhere (behind prefixes, fwait alone) is refused; integer code,
# and constants in data that happen to hold D8h-DFh bytes, pass.
set -u
check=${1:?check script}
work=${2:?work dir}
mkdir -p "$work"
status=0

# case NAME WANT(pass|fail) ASSEMBLER...
case_() {
  local name=$1 want=$2
  shift 2
  printf '    .code16\n    .text\n%s\n    .section .note.GNU-stack, "", @progbits\n' "$*" >"$work/$name.S"
  if ! g++ -m16 -march=i386 -c "$work/$name.S" -o "$work/$name.o"; then
    echo "FAIL $name: does not assemble"; status=1; return
  fi
  local got=pass
  "$check" "$work/$name.o" >"$work/$name.out" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: the check says $got, want $want"; cat "$work/$name.out"; status=1
  fi
}

case_ integer pass '    movl %eax, %ebx
    addr32 movw (%eax), %dx
    rep stosb
    imull %ecx
    ret'
case_ data_bytes pass '    ret
    .section .rodata
    .byte 0xD8, 0xD9, 0xDD, 0xDF, 0x9B'
case_ fld fail '    nop
    fld1
    ret'
case_ prefixed fail '    movl %eax, %ebx
    fildl %ds:4(%esi)
    ret'
case_ store fail '    fstpl (%esp)'
case_ fwait fail '    nop
    fwait
    ret'
case_ control_word fail '    fnstcw 2(%esp)'
case_ empty fail ''

[ $status -eq 0 ] && echo "x87 check: every case as wanted"
exit $status
