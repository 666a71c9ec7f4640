#!/bin/sh
# The guest's first process: loads the drivers, waits for the optical drives
# the plan names, runs the plan's cases and sends each case's files to the
# host as a base64 tar on the second serial port, then powers the guest off.
# Everything it writes lies in the guest's memory.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /out /mnt

# One module a line, each after the modules it needs.
while read -r module; do
  insmod "/modules/$module.ko" 2>/dev/null || echo "init: insmod $module failed"
done </modules/order

stty -F /dev/ttyS1 raw -echo 2>/dev/null
exec 3>/dev/ttyS1

# device REV: the optical drive whose INQUIRY revision is REV.
device() {
  for d in /sys/block/sr*; do
    [ -r "$d/device/rev" ] || continue
    read -r rev <"$d/device/rev"
    if [ "$rev" = "$1" ]; then echo "/dev/${d##*/}"; return 0; fi
  done
  echo "no optical drive with the revision $1" >>"$case_dir/notes"
  return 1
}

# The drives come up as the kernel finds them: wait until every one the plan
# names is there, looking every tenth of a second (a state waited for, not a
# race: the cases start when all are there). Probing takes seconds even on a
# loaded machine under TCG; the bound, five minutes, only ends a guest whose
# drives never come, and the cases then say which drive is missing.
tries=0
while [ $tries -lt 3000 ]; do
  missing=
  for want in $(cat /drives); do
    found=
    for d in /sys/block/sr*; do
      [ -r "$d/device/rev" ] && read -r rev <"$d/device/rev" && [ "$rev" = "$want" ] && found=1
    done
    [ -n "$found" ] || missing=1
  done
  [ -z "$missing" ] && break
  tries=$((tries + 1))
  sleep 0.1
done

# case_begin NAME: the case's own directory, the kernel's messages from here on.
case_begin() {
  case_name=$1
  case_dir=/out/$1
  mkdir -p "$case_dir"
  cd "$case_dir"
  dmesg -c >/dev/null
}

# run TAG ARGS...: the runner, its exit status, report, log, stdout and stderr.
run() {
  tag=$1
  shift
  timeout "$(cat /run-limit)" /kormilan "$@" --report "$case_dir/$tag.json" --log "$case_dir/$tag.log" \
    >"$case_dir/$tag.out" 2>"$case_dir/$tag.err" </dev/null
  echo $? >"$case_dir/$tag.status"
}

# step TAG COMMAND...: a command the case needs, its output and status.
step() {
  tag=$1
  shift
  "$@" >"$case_dir/$tag.out" 2>&1
  status=$?
  echo $status >"$case_dir/$tag.status"
  return $status
}

case_end() {
  cd /
  dmesg >"$case_dir/dmesg.txt"
  echo "=== case $case_name" >&3
  tar -c -C "$case_dir" . | base64 >&3
  echo "=== end $case_name" >&3
}

. /plan.sh

echo "=== done" >&3
exec 3>&-
sync
poweroff -f
