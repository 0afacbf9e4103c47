#!/usr/bin/env bash
# The host runner of board images as a user meets it: paths, option checks
# before the output directory changes, repeatable traces, frames across a
# system reset and the messages for runs that would do nothing useful (frames
# past the end, touch events that can never act, no frames).
#   runner_test.sh <demo_minimal> <demo_appswitch> <demo_freertos_multitask>
set -uo pipefail
minimal=$1 appswitch=$2 multitask=$3
. "$(dirname "$0")/check.sh"
work=$(mktemp -d)
cd "$work" || exit 1

# Relative paths are the caller's, and the messages show them absolute.
mkdir -p user
printf '# a tap\n100 press 10 10\n150 release\n' >user/my.touch
run relative env -C user ORU_SIM_RUN_MS=300 ORU_SIM_OUT=myframes ORU_SIM_TOUCH=my.touch ORU_SIM_TRACE=t.txt \
  "$minimal"
expect_status relative 0
expect_in relative.err "frames in $work/user/myframes"
expect_file user/t.txt
# Frame 0 comes before the first presented frame: the default list starts there.
first=$(sed -n 's/.*the first frame was presented at vertical blank \([0-9]*\)$/\1/p' relative.err)
if [ -n "$first" ] && [ "$first" -gt 0 ]; then
  expect_file "user/myframes/$(printf 'frame_%05d.png' "$first")"
  expect_no_file user/myframes/frame_00000.png
else
  expect_file user/myframes/frame_00000.png
fi
run missing_touch env ORU_SIM_RUN_MS=100 ORU_SIM_OUT=f ORU_SIM_TOUCH=nothere.touch "$minimal"
expect_status missing_touch 2
expect_in missing_touch.err "ORU_SIM_TOUCH: cannot read $work/nothere.touch"

# A refused option leaves the earlier frames; a run that starts replaces them.
mkdir -p kept
echo old >kept/frame_00999.png
printf '100 press 10\n' >bad.touch
mkdir touchdir
mkfifo fifo.touch
cases=(
  "ORU_SIM_FRAMES=5-2|ORU_SIM_FRAMES: bad frame \"5-2\""
  "ORU_SIM_RUN_MS=0|ORU_SIM_RUN_MS: not a positive number"
  "ORU_SIM_TOUCH=bad.touch|ORU_SIM_TOUCH: $work/bad.touch: line 1:"
  "ORU_SIM_TOUCH=touchdir|ORU_SIM_TOUCH: $work/touchdir is a directory, not a touch script"
  # Neither may hold the run: a FIFO waits for a writer, /dev/zero never ends.
  "ORU_SIM_TOUCH=fifo.touch|ORU_SIM_TOUCH: $work/fifo.touch: not a regular file (only regular files are read as\
 touch scripts)"
  "ORU_SIM_TOUCH=/dev/zero|ORU_SIM_TOUCH: /dev/zero: not a regular file"
  "ORU_SIM_TRACE=nodir/t.txt|ORU_SIM_TRACE: cannot write $work/nodir/t.txt"
  "ORU_SIM_FRAMES=400,500-600|ORU_SIM_FRAMES: no frame of \"400,500-600\" is within the run"
)
for entry in "${cases[@]}"; do
  setting=${entry%%|*}
  run refused timeout 60 env ORU_SIM_RUN_MS=300 ORU_SIM_OUT=kept "$setting" "$minimal"
  expect_status refused 2
  expect_in refused.err "${entry#*|}"
  expect_file kept/frame_00999.png
done
# Every bad line of a touch script at once, in its order; a negative
# coordinate is no bad line.
cat >badlines.touch <<'END'
100 press -5 20
x press 10 10
150 release
200
250 press 10
300 drag 1 2 3 4 0
END
run bad_lines env ORU_SIM_RUN_MS=300 ORU_SIM_OUT=kept ORU_SIM_TOUCH=badlines.touch "$minimal"
expect_status bad_lines 2
bad_line="demo_minimal: ORU_SIM_TOUCH: $work/badlines.touch: line"
syntax='expected "<ms> press|move <x> <y>", "<ms> release" or "<ms> drag <x0> <y0> <x1> <y1> <ms>"'
printf '%s\n' "$bad_line 2: a time in milliseconds comes first" \
  "$bad_line 4: press, move, release or drag expected after the time" "$bad_line 5: $syntax" \
  "$bad_line 6: $syntax" >bad_lines.expected
cmp -s bad_lines.err bad_lines.expected || fail "bad lines: $(diff bad_lines.expected bad_lines.err)"
expect_file kept/frame_00999.png

run replaced env ORU_SIM_RUN_MS=100 ORU_SIM_FRAMES=6 ORU_SIM_OUT=kept "$minimal"
expect_status replaced 0
expect_no_file kept/frame_00999.png
expect_file kept/frame_00006.png

# "default" in a frame list: the default frames (from the first presented
# one, blank 6 here) and the list's; past the end only warned about.
run with_default env ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=default,10,400 ORU_SIM_OUT=with_default "$minimal"
expect_status with_default 0
frames=$(cd with_default && echo *)
[ "$frames" = "frame_00006.png frame_00010.png frame_00030.png frame_00036.png" ] || fail "default,10: $frames"
expect_in with_default.err "the first frame was presented at vertical blank 6"
expect_in with_default.err "warning: ORU_SIM_FRAMES: \"400\" lies past the run's end"

# A run that writes no frame removes an earlier run's all the same (and
# nothing else), says it wrote none, and creates no directory.
echo old >kept/frame_00998.png
echo notes >kept/notes.txt
run no_frames env ORU_SIM_RUN_MS=100 ORU_SIM_FRAMES=none ORU_SIM_OUT=kept "$minimal"
expect_status no_frames 0
expect_no_file kept/frame_00998.png
expect_no_file kept/frame_00006.png
expect_file kept/notes.txt
expect_in no_frames.err "100 ms virtual, 7 vertical blanks, no frames written (ORU_SIM_FRAMES=none)"
expect_not_in no_frames.err "frames in"
run no_frames_dir env ORU_SIM_RUN_MS=100 ORU_SIM_FRAMES=none ORU_SIM_OUT=never_made "$minimal"
expect_status no_frames_dir 0
expect_no_file never_made

# Two runs write the same trace, byte for byte, with no host address in it.
for n in 1 2; do
  run "trace$n" env ORU_SIM_RUN_MS=1000 ORU_SIM_FRAMES=none "ORU_SIM_TRACE=trace$n.txt" "$multitask"
  expect_status "trace$n" 0
done
cmp -s trace1.txt trace2.txt || fail "the traces differ: $(diff trace1.txt trace2.txt | head -5)"
expect_in trace1.txt "dcache clean-invalidate heap#"
if grep -qE '0x7f[0-9a-f]{8}' trace1.txt; then
  fail "a host address in the trace: $(grep -E '0x7f[0-9a-f]{8}' trace1.txt | head -1)"
fi

# A system reset at 10 s (blank 600), default frames: every frame counted,
# none written twice, the frame at the reset kept (application #2's picture,
# as before it), the last one (612) written by the boot after the reset, and
# the first presented blank (application #2 shows its layer at once) still
# reported at the end.
run reset env ORU_SIM_BOOT_WORD=2 ORU_SIM_RUN_MS=10200 ORU_SIM_OUT=reset ORU_SIM_TRACE=reset.txt "$appswitch"
expect_status reset 0
expect_in reset.txt "system reset"
written=$(ls reset | wc -l)
[ "$written" -eq 22 ] || fail "frames after the reset: $(ls reset | xargs)"
expect_file reset/frame_00612.png
expect_in reset.err "22 frames in $work/reset"
expect_in reset.err "the first frame was presented at vertical blank 0"
cmp -s reset/frame_00570.png reset/frame_00600.png || fail "the frame at the reset was overwritten"
saved=$(grep -c "frame saved" reset.txt)
[ "$saved" -eq "$(grep "frame saved" reset.txt | sort -u | wc -l)" ] || fail "a frame saved twice"

# Runs that would do less than asked say so: frames past the end, and a touch
# script for a board build without touch (the app switch's HDMI build).
run warnings env ORU_SIM_RUN_MS=300 ORU_SIM_FRAMES=6,400 ORU_SIM_OUT=w "ORU_SIM_TOUCH=$work/user/my.touch" \
  "$appswitch"
expect_status warnings 0
expect_in warnings.err "warning: ORU_SIM_FRAMES: \"400\" lies past the run's end"
expect_in warnings.err "warning: ORU_SIM_TOUCH: 2 of the 2 events of $work/user/my.touch"
expect_not_in relative.err "warning"

# Touch events that can never act: one warning a kind, naming its first line
# in play order and how many more lines there are (the 540 x 960 panel
# answers from the start of demo_minimal's run).
cat >never.touch <<'EOF'
50 release
100 press 10 10
150 move 600 20
200 release
220 release
250 press 20 20
260 press 30 30
270 drag 100 950 100 970 100
400 press 40 40
410 press 40 40
420 release
600 press 10 10
480 drag 10 10 20 20 100
EOF
run never env ORU_SIM_RUN_MS=500 ORU_SIM_FRAMES=none ORU_SIM_TOUCH=never.touch "$minimal"
expect_status never 0
touch_warning="warning: ORU_SIM_TOUCH: $work/never.touch:"
expect_in never.err "$touch_warning line 13 (and 1 more line): after the run's end (500 ms), never played"
expect_in never.err "$touch_warning line 1 (and 1 more line): a release with no finger down (before any press, or after\
 another release): it releases nothing"
expect_in never.err "$touch_warning line 7 (and 2 more lines): a press while the finger is down since line 6 with no\
 release between: it presses nothing new"
expect_in never.err "$touch_warning line 3 (and 1 more line): a point off the 540 x 960 screen: it touches nothing there"
expect_count never.err "warning:" 4

# A point left of or above the screen warns as any other off it; a move with
# no finger down warns once, and puts the finger down as a press would (the
# release after it is no warning).
cat >moves.touch <<'END'
50 move 10 10
100 release
150 press -5 20
200 release
250 move 20 20
300 move 30 30
350 release
400 drag 10 -40 10 40 60
END
run moves env ORU_SIM_RUN_MS=500 ORU_SIM_FRAMES=none ORU_SIM_TOUCH=moves.touch "$minimal"
expect_status moves 0
touch_warning="warning: ORU_SIM_TOUCH: $work/moves.touch:"
expect_in moves.err "$touch_warning line 1 (and 1 more line): a move with no finger down (before any press, or after\
 a release): it puts the finger down there, as a press would"
expect_in moves.err "$touch_warning line 3 (and 1 more line): a point off the 540 x 960 screen: it touches nothing\
 there"
expect_count moves.err "warning:" 2

# A trace that cannot be written ends the run with the file and the reason
# (a full disk shows only when the trace is closed).
run full_trace env ORU_SIM_RUN_MS=100 ORU_SIM_FRAMES=none ORU_SIM_TRACE=/dev/full "$minimal"
expect_status full_trace 1
expect_in full_trace.err "demo_minimal: cannot write the trace to /dev/full: No space left on device"

finish
