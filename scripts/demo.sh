#!/usr/bin/env bash
# Builds the native tools and a demo installer from demo/, then runs it:
# title, welcome text, license, destination, extraction, setup program.
#   bash scripts/demo.sh
# In a terminal the questions are yours to answer; otherwise the answers
# (accept the license, keep the destination) are given on standard input
# and shown in the output as typed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
# Only what the demo runs: kaz and the Linux module, not the tests and
# benchmarks that scripts/build.sh native builds as well.
[ -f build/native/build.ninja ] || cmake -S "$root" -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAZ_BENCH=ON >/dev/null
cmake --build build/native -j "${KAZ_JOBS:-$(nproc)}" --target kaz kazsfx >/dev/null

out=$root/build/demo
mkdir -p "$out"
installer=$out/hello-kaz-setup.run
rm -f "$installer"
(cd demo/payload && "$root/build/native/kaz" a -z "$root/demo/comment.txt" --sfx "$root/build/native/kazsfx" \
  "$installer" . >/dev/null)
chmod +x "$installer"
echo
echo "== built $installer ($(stat -c %s "$installer") bytes): the module with the archive appended"
"$root/build/native/kaz" l "$installer" | sed -n '/Size/,$p'

cd "$out"
rm -rf demo-install
echo
echo "== running ./$(basename "$installer")"
status=0
if [ -t 0 ]; then
  "./$(basename "$installer")" || status=$?
else
  printf 'y\n\n' | "./$(basename "$installer")" || status=$?
fi
echo "== the installer ended with exit code $status"
[ "$status" -eq 0 ] || exit "$status"

# The setup program runs on its own once the installer has finished.
for _ in $(seq 1 50); do
  [ -f demo-install/setup-done.txt ] && break
  sleep 0.1
done
echo
echo "== installed into $out/demo-install:"
ls -l demo-install
echo
echo "== running the installed application:"
./demo-install/hello.sh
echo
echo "== a silent run (-s) asks nothing and replaces the files, as the script's Overwrite says:"
"./$(basename "$installer")" -s && echo "exit code 0"

# ---------------------------------------------------------------- Windows
# The same demo as a Windows installer: the product module (x86, which runs
# on every Windows; x64 beside it), with the setup step as a batch file.
if ! command -v i686-w64-mingw32-g++ >/dev/null || ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo
  echo "No MinGW-w64 cross compilers here: the Windows installer is left out."
  exit 0
fi
echo
echo "== the Windows installer"
cd "$root"
for flavour in win32 win64; do
  arch=$([ $flavour = win32 ] && echo i686 || echo x86_64)
  [ -f "build/$flavour/build.ninja" ] || cmake -S "$root" -B "build/$flavour" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "build/$flavour" -j "${KAZ_JOBS:-$(nproc)}" --target kazsfx >/dev/null
done
sed 's/^Setup=setup\.sh$/Setup=setup.bat/' demo/comment.txt >"$out/comment-windows.txt"
win_installer=$out/hello-kaz-setup.exe
win64_installer=$out/hello-kaz-setup-x64.exe
(cd demo/payload && "$root/build/native/kaz" a -z "$out/comment-windows.txt" --sfx "$root/build/win32/kazsfx.exe" \
  "$win_installer" . >/dev/null &&
  "$root/build/native/kaz" a -z "$out/comment-windows.txt" --sfx "$root/build/win64/kazsfx.exe" \
  "$win64_installer" . >/dev/null)
echo "built $win_installer ($(stat -c %s "$win_installer") bytes; module $(stat -c %s build/win32/kazsfx.exe) bytes)"
echo "built $win64_installer ($(stat -c %s "$win64_installer") bytes; module $(stat -c %s build/win64/kazsfx.exe) bytes)"

# A silent run under Wine, where Wine is present: even a hidden dialog needs
# a display there, so it gets one of its own.
if command -v Xvfb >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    run_wine=/usr/lib/wine/wine run_installer=$win_installer
  else
    # This machine runs no 32-bit programs: the x64 installer shows the same.
    run_wine=/usr/lib/wine/wine64 run_installer=$win64_installer
  fi
  source "$root/scripts/wine-env.sh"
  for n in $(seq 140 180); do [ -e /tmp/.X$n-lock ] || { display=$n; break; }; done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kaz_wine_cleanup; kill $xvfb 2>/dev/null' EXIT
  DISPLAY=":$display" "$run_wine" wineboot -i >/dev/null 2>&1 || true
  win_out=$out/windows
  rm -rf "$win_out"
  mkdir -p "$win_out"
  echo "== running $(basename "$run_installer") -s under Wine (the first start prepares a Wine prefix: ~20 s)"
  status=0
  (cd "$win_out" && DISPLAY=":$display" "$run_wine" "$run_installer" -s) || status=$?
  for _ in $(seq 1 50); do
    [ -s "$win_out/demo-install/setup-done.txt" ] && break
    sleep 0.1
  done
  echo "== the installer ended with exit code $status; installed into $win_out/demo-install:"
  ls -l "$win_out/demo-install"
  [ "$status" -eq 0 ] && [ -f "$win_out/demo-install/README.txt" ] && [ -s "$win_out/demo-install/setup-done.txt" ] ||
    { echo "the Windows demo did not install as expected"; exit 1; }
  tr -d '\r' <"$win_out/demo-install/setup-done.txt"
fi
echo
echo "To see its dialogs: run build/demo/hello-kaz-setup.exe on Windows (a double click), or under Wine"
echo "with a display: wine build/demo/hello-kaz-setup.exe"
