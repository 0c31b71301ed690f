#!/usr/bin/env bash
# The kernel files built with instruction-set flags must not define any
# inline function with external linkage: the linker keeps one copy of such a
# function for the whole program, and at -O0 (where nothing is inlined) that
# copy may be the one with AVX2 instructions, called from everywhere. Each
# file is compiled at -O0 with its flags (as engine/CMakeLists.txt gives
# them) and its object is checked for weak or unique symbols.
#
#   isa_symbols.sh COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1
source=$2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for file in "$source"/engine/x86/*_sse2.cpp "$source"/engine/x86/*_avx2.cpp \
  "$source"/engine/x86/*_avx512.cpp; do
  case "$file" in
  *_avx2.cpp) flags=(-mavx2 -mfma) ;;
  *_avx512.cpp) flags=(-mavx512f -mavx512bw -mavx512vl -mavx512dq -mfma) ;;
  *) flags=(-msse2) ;;
  esac
  object="$work/$(basename "$file").o"
  "$compiler" -std=c++17 -O0 -ffp-contract=off "${flags[@]}" -I"$source" -c "$file" -o "$object"
  shared=$(nm -C "$object" | awk '$2 ~ /^[WVu]$/' || true)
  if [ -n "$shared" ]; then
    echo "$(basename "$file") defines shared inline symbols:"
    echo "$shared"
    status=1
  fi
done
exit $status
