#!/usr/bin/env bash
# Runs every example of the README marked <!-- tested -->, each in a folder of
# its own holding the clips the examples name, so that the README cannot go
# stale. Usage: readme_examples.sh README.md BUILD_DIR
set -euo pipefail
readme="$1"
build="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command for two minutes at most, far above what any here takes: a
# program that hangs fails the test within minutes, and says which it was.
limited() {
  local status=0
  timeout -k 10 120 "$@" || status=$?
  # timeout(1)'s status when it stopped the command, with TERM or KILL.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "timed out after 120 s: $*" >&2
  fi
  return "$status"
}

# The clips the examples name: a noisy clip with sound, and its clean version.
quiet=(-hide_banner -loglevel error -y)
limited ffmpeg "${quiet[@]}" -f lavfi -i "testsrc2=size=640x360:rate=25:duration=0.6" \
  -c:v libx264 -pix_fmt yuv420p "$work/clean.mp4" </dev/null
limited ffmpeg "${quiet[@]}" -i "$work/clean.mp4" -f lavfi -i "sine=duration=0.6" \
  -vf "noise=alls=20:allf=t+u:all_seed=7" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest \
  "$work/in.mp4" </dev/null

# Each ```sh block right after a <!-- tested --> line becomes example-N.sh.
awk -v dir="$work" '
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file; next }
  marked && /^```sh$/ { inside = 1; file = sprintf("%s/example-%d.sh", dir, ++n); marked = 0; next }
  { marked = ($0 == "<!-- tested -->") }
' "$readme"

passed=0
failed=0
for example in "$work"/example-*.sh; do
  [ -e "$example" ] || { echo "no tested examples in $readme" >&2; exit 1; }
  folder="$example.d"
  mkdir "$folder"
  ln -s "$work/in.mp4" "$work/clean.mp4" "$folder/"
  ln -s "$build" "$folder/build"
  status=0
  (cd "$folder" && PATH="$build/cli:$PATH" limited bash -euo pipefail "$example" </dev/null \
    >"$example.log" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "README example failed:" >&2
    sed 's/^/    /' "$example" >&2
    sed 's/^/  | /' "$example.log" >&2
    # After a hang, the later examples would wait as long.
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then break; fi
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
