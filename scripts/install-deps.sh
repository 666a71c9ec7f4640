#!/usr/bin/env bash
# Installs what building and testing Kormilan needs, when it is missing:
# the compiler and CMake, GoogleTest, DOSBox, the ISO 9660 and CD-ROM
# libraries, and ISO 9660 image makers and readers (and a UDF one, and
# pycdlib, the judge of a disc's own names); for the Linux runner
# ncurses and a JSON library, and for its tests tmux (the terminal test) and
# fuseiso (a mounted ISO image), libfuse3 (the scratched tree's test file
# system); clang with its libFuzzer and sanitizer
# runtimes for the fuzz targets; the CPU emulator of the DOS profile
# (scripts/profile-dos.py); rsvg-convert and a headless Chromium, which
# render the disc map and the HTML page in their tests; the makers of the CD
# images the disc tests judge the runner against (vcdimager, chdman of
# mame-tools, cdrdao, flac); the checksum tools whose lists and verdicts the
# checksums' tests are made with and judged by (hashdeep, isomd5sum's
# implantisomd5 and checkisomd5, gpg for clear-signed lists); python3-jsonschema,
# which judges every JSON report and summary the tests make by the schemas
# in docs/. Packages named as
# arguments are wanted too (the real-drive cases name QEMU and what builds
# their guest).
set -euo pipefail
want=(g++ cmake ninja-build pkg-config libgtest-dev binutils python3 python3-pycdlib dosbox genisoimage xorriso
      udftools
      libiso9660-dev libcdio-dev libncurses-dev nlohmann-json3-dev tmux fuseiso libfuse3-dev clang libssl-dev
      libclang-rt-dev python3-unicorn librsvg2-bin chromium-headless-shell man-db parallel vcdimager mame-tools cdrdao flac
      hashdeep isomd5sum gnupg python3-jsonschema "$@")
missing=()
for p in "${want[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
