#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: native (ASan + UBSan) and
# Windows (under Wine, with the validator on every module).
source "$(dirname "$0")/scripts/common.sh"
logs="$root/build/test-logs"
mkdir -p "$logs"

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
native_rc=0
ctest --preset native 2>&1 | tee "$logs/native.txt" || native_rc=$?

# PNG renders of the editors for review (offscreen, cairo); plain/ holds the shell's plain views
mkdir -p build/renders/plain
export LSAN_OPTIONS="suppressions=$root/framework/ui/tests/lsan.supp"
build/native/framework/ui/qelmar_render_view build/renders/plain >/dev/null || native_rc=1
build/native/eq/view/qelmar_eq_render build/renders/eq >/dev/null 2>&1 || native_rc=1
build/native/compressor/view/qelmar_comp_render build/renders >/dev/null 2>&1 || native_rc=1
build/native/maximizer/view/qelmar_max_render build/renders/maximizer >/dev/null 2>&1 || native_rc=1
build/native/reverb/view/qelmar_rev_render build/renders/reverb >/dev/null 2>&1 || native_rc=1
unset LSAN_OPTIONS

build_windows
prepare_wine
windows_rc=0
ctest --preset windows 2>&1 | tee "$logs/windows.txt" || windows_rc=$?

# Fuzz smoke: every reader's libFuzzer target for a few seconds; the lock-free hand-overs under TSan.
extra_logs=("$logs/fuzz.txt" "$logs/tsan.txt")
rm -f "${extra_logs[@]}"
{ cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j 6 >/dev/null &&
  ctest --preset fuzz 2>&1 | tee "$logs/fuzz.txt" | grep -E 'tests passed|\*\*\*|check failed|ERROR: ' ; } || true
{ cmake --preset tsan >/dev/null && cmake --build --preset tsan -j 6 >/dev/null &&
  ctest --preset tsan 2>&1 | tee "$logs/tsan.txt" | grep -E 'tests passed|\*\*\*|WARNING: ThreadSanitizer' ; } || true

passed=0
failed=0
for f in "$logs/native.txt" "$logs/windows.txt" "${extra_logs[@]}"; do
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$f" | tail -n 1 || true)"
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    continue
  fi
  total="$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')"
  nfail="$(echo "$line" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')"
  passed=$((passed + total - nfail))
  failed=$((failed + nfail))
done
if [ "$native_rc" -ne 0 ] || [ "$windows_rc" -ne 0 ]; then
  [ "$failed" -eq 0 ] && failed=1
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
