#!/usr/bin/env bash
# scripts/demo as a user meets it: --help, an unknown image, the image's
# folder for its name, options refused before anything is built or deleted,
# paths from the user's directory, each warning once, no frames line for a
# run without frames, and no rebuild of an unchanged tree (its own build
# tree, already built).
#   demo_script_test.sh <source dir> <build dir>
set -uo pipefail
source_dir=$1 build_dir=$2
demo=$source_dir/scripts/demo
. "$(dirname "$0")/check.sh"
work=$(mktemp -d)
cd "$work" || exit 1

run help "$demo" --help
expect_status help 0
for dir in "$source_dir"/demos/demo_*/; do
  [ -f "$dir/CMakeLists.txt" ] && expect_in help.out "  $(basename "$dir") "
done
expect_match help.out "^  demo_image_cache +16000 ms  touch script demo.touch$"
expect_match help.out "^  demo_oscillator +6000 ms  frames default,243  touch script demo.touch$"
expect_in help.out "ORU_SIM_TOUCH=<file>"
expect_in help.out "-j N "
expect_in help.out "QUIVER_JOBS"

run unknown "$demo" demo_nothing
expect_status unknown 2
[ "$(head -1 unknown.err)" = "scripts/demo: unknown image 'demo_nothing'" ] ||
  fail "first line: $(head -1 unknown.err)"
expect_in unknown.err "  demo_minimal"
mkdir -p notademo/demo_minimal
for folder in "$source_dir/demos/demo_nothing/" notademo/demo_minimal/ "$source_dir/demos/"; do
  run unknown "$demo" "$folder"
  expect_status unknown 2
  expect_in unknown.err "scripts/demo: unknown image '$folder'"
done

# The image's folder, as tab completion gives it, names the image (here the
# run length refuses it before anything is built).
for folder in demos/demo_minimal/ demos/demo_minimal "./demos/demo_minimal//" "$source_dir/demos/demo_minimal/"; do
  run folder env -C "$source_dir" ORU_SIM_RUN_MS=0 "$demo" "$folder"
  expect_status folder 2
  expect_in folder.err "scripts/demo: ORU_SIM_RUN_MS: not a positive number"
done
run jobs "$demo" -j x demo_minimal
expect_status jobs 2
expect_in jobs.err "scripts/demo: -j: not a positive number of jobs: 'x'"
run jobs env QUIVER_JOBS=0 "$demo" demo_minimal
expect_status jobs 2
expect_in jobs.err "scripts/demo: QUIVER_JOBS: not a positive number of jobs: '0'"

# Refused at once: nothing configured or built (no output on stdout), and
# the frames of an earlier run are still there.
mkdir -p out
echo old >out/frame_00999.png
mkdir touchdir
mkfifo fifo.touch
cases=(
  "ORU_SIM_FRAMES=1-x|ORU_SIM_FRAMES: bad frame \"1-x\""
  "ORU_SIM_FRAMES=999|ORU_SIM_FRAMES: no frame of \"999\" is within the run"
  "ORU_SIM_TOUCH=touchdir|ORU_SIM_TOUCH: $work/touchdir is a directory"
  "ORU_SIM_TOUCH=fifo.touch|ORU_SIM_TOUCH: $work/fifo.touch: not a regular file"
  "ORU_SIM_TOUCH=/dev/zero|ORU_SIM_TOUCH: /dev/zero: not a regular file"
  "ORU_SIM_TOUCH=none.touch|ORU_SIM_TOUCH: cannot read $work/none.touch"
  "ORU_SIM_TRACE=nodir/t.txt|ORU_SIM_TRACE: cannot write $work/nodir/t.txt"
  "ORU_SIM_BOOT_WORD=0x123456789|ORU_SIM_BOOT_WORD: not a 32-bit number"
  # No user, root included, can make a directory there.
  "ORU_SIM_OUT=/proc/quiver-demo-out|ORU_SIM_OUT: cannot create or write the directory /proc/quiver-demo-out"
  "ORU_SIM_OUT=bad.touch/out|ORU_SIM_OUT: cannot create or write the directory $work/bad.touch/out"
)
echo a touch script >bad.touch
for entry in "${cases[@]}"; do
  run refused timeout 60 env ORU_SIM_RUN_MS=300 ORU_SIM_OUT=out "${entry%%|*}" "$demo" demo_minimal
  expect_status refused 2
  expect_in refused.err "scripts/demo: ${entry#*|}"
  [ ! -s refused.out ] || fail "${entry%%|*}: the script went on: $(head -c 500 refused.out)"
  expect_file out/frame_00999.png
done

# Every bad line of a touch script at once, as the runner names them (a
# negative coordinate is no bad line).
printf '100 press -5 20\nx press 10 10\n150 release\n200\n250 press 10\n' >badlines.touch
run bad_lines env ORU_SIM_RUN_MS=300 ORU_SIM_OUT=out ORU_SIM_TOUCH=badlines.touch "$demo" demo_minimal
expect_status bad_lines 2
[ ! -s bad_lines.out ] || fail "bad lines: the script went on: $(head -c 500 bad_lines.out)"
expect_count bad_lines.err "scripts/demo: ORU_SIM_TOUCH: $work/badlines.touch: line " 3
run runner_bad_lines env ORU_SIM_RUN_MS=300 ORU_SIM_OUT=out ORU_SIM_TOUCH=badlines.touch \
  "$build_dir/demos/demo_minimal/demo_minimal"
expect_status runner_bad_lines 2
if [ "$(sed 's|^scripts/demo: ||' bad_lines.err)" != "$(sed 's|^demo_minimal: ||' runner_bad_lines.err)" ]; then
  fail "scripts/demo and the runner differ: $(diff bad_lines.err runner_bad_lines.err)"
fi

# The script builds its preset's tree: only run it on this test's own tree.
if [ "$(cd "$source_dir/build/debug" 2>/dev/null && pwd -P)" != "$(cd "$build_dir" && pwd -P)" ]; then
  echo "the build tree is not $source_dir/build/debug: the build checks are skipped"
  [ "$failures" -eq 0 ] || finish
  cd / && rm -rf "$work"
  exit 77
fi
# Configuring the built tree again changes nothing, so the script builds
# nothing; relative paths are this directory's.
cmake -S "$source_dir" -B "$build_dir" >configure.log 2>&1 || fail "configure: $(tail -5 configure.log)"
# Each warning (frame 400 past the end, a move with no finger down, a
# point off the screen) comes once, from the runner.
printf '50 move 10 10\n100 release\n150 press -5 20\n200 release\n' >warn.touch
run demo env QUIVER_DEMO_PRESET=debug ORU_SIM_RUN_MS=300 ORU_SIM_FRAMES=6,400 ORU_SIM_OUT=out ORU_SIM_TRACE=t.txt \
  ORU_SIM_TOUCH=warn.touch "$demo" -j 2 "$source_dir/demos/demo_minimal/"
expect_status demo 0
expect_in demo.out "ninja: no work to do."
expect_in demo.out "frames written to $work/out/"
expect_in demo.err "frames in $work/out"
expect_count demo.err "\"400\" lies past the run's end" 1
expect_count demo.err "$work/warn.touch: line 1: a move with no finger down" 1
expect_count demo.err "$work/warn.touch: line 3: a point off the 540 x 960 screen" 1
expect_no_file out/frame_00999.png
expect_file out/frame_00006.png
expect_file t.txt
# A run without frames removes the earlier ones and says where none went.
run no_frames env QUIVER_DEMO_PRESET=debug ORU_SIM_RUN_MS=100 ORU_SIM_FRAMES=none ORU_SIM_OUT=out "$demo" demo_minimal
expect_status no_frames 0
expect_not_in no_frames.out "frames written to"
expect_in no_frames.err "no frames written (ORU_SIM_FRAMES=none)"
expect_no_file out/frame_00006.png

finish
