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
bash scripts/build.sh native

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
