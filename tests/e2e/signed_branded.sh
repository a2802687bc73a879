#!/usr/bin/env bash
# Signed, branded and reproducible installers.
# - An installer signed after kaz made it (the certificate table behind the
#   archive) verifies, and installs, lists, tests and extracts as before:
#   the Windows one under Wine, the Linux one with the same table appended.
# - A signed module given to kaz a --sfx loses its signature, with a note.
# - kaz a --sign signs and verifies; without osslsigncode it fails clearly.
# - A branded module (icon, version strings, administrator level) reads back
#   through the Windows calls (tests/pe/probe), installs, and signs; x86 and
#   x64; a damaged icon is refused.
# - The same files in two folders listed in different orders, with --mtime,
#   give identical archives.
# The test certificate is made here with openssl and lives only in the work
# folder. Skips (exit 0) without osslsigncode or openssl; the Windows parts
# skip without build/win64 (and build/win32 for x86) or Wine.
source "$(dirname "$0")/lib/install_common.bash"
# Entry times are stored in local time: one zone for --mtime and kaz l.
export TZ=UTC

if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
  echo "skip: osslsigncode or openssl missing (scripts/install-deps.sh installs them)"
  exit 0
fi
win64=${KAZ_WIN64_BUILD:-$root/build/win64}
win32=${KAZ_WIN32_BUILD:-$root/build/win32}

payload=$work/payload
mkdir -p "$payload/docs/deep" "$payload/bin"
echo "readme" >"$payload/readme.txt"
printf 'manual %s\n' $(seq 1 2000) >"$payload/docs/manual.txt"
head -c 70000 /dev/urandom >"$payload/bin/tool.bin"
echo "deep" >"$payload/docs/deep/note.txt"
printf 'Title=Signed test\r\nSilent=1\r\nOverwrite=1\r\n' >"$work/comment.txt"

same_tree() { diff -r "$payload" "$1" >/dev/null; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=kazsfx test signer" -addext "basicConstraints=CA:FALSE" -addext "keyUsage=digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
check "openssl made a code-signing test certificate" test -s "$work/cert.pem" -a -s "$work/key.pem"

# make_setup OUT MODULE KAZ_OPTIONS...: the payload as an installer; kaz's
# exit code, its messages in OUT.log.
make_setup() {
  local out=$1 module=$2
  shift 2
  (cd "$payload" && "$kaz" a -z "$work/comment.txt" "$@" --sfx "$module" "$out" . >"$out.log" 2>&1)
}
sign() { osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -in "$1" -out "$2" >/dev/null; }
verify() { osslsigncode verify -in "$1" -CAfile "$work/cert.pem" >"$1.verify" 2>&1; }
# The certificate table's place and size from the security directory.
security() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", b, 0x3c)[0]
opt = pe + 24
dirs = opt + (96 if struct.unpack_from("<H", b, opt)[0] == 0x10b else 112)
print(*struct.unpack_from("<II", b, dirs + 4 * 8))
PY
}
# read_back INSTALLER LABEL: kaz l, t and x of it.
read_back() {
  local installer=$1 label=$2
  check "$label: kaz t passes" bash -c "'$kaz' t '$installer' >/dev/null 2>&1"
  "$kaz" l "$installer" >"$installer.list" 2>&1
  check "$label: kaz l lists the entries" grep -q "manual.txt" "$installer.list"
  rm -rf "$work/x"
  mkdir -p "$work/x"
  check "$label: kaz x gives back the folder" bash -c "'$kaz' x '$installer' '$work/x' >/dev/null 2>&1 && diff -r '$payload' '$work/x'"
}

# --- Reproducible archives -----------------------------------------------------
# The same files written in opposite orders into folders of different names.
mkdir -p "$work/copy-b"
for f in $(cd "$payload" && find . -type f | sort -r); do
  mkdir -p "$work/copy-b/$(dirname "$f")"
  cp "$payload/$f" "$work/copy-b/$f"
done
(cd "$payload" && "$kaz" a -m3 -s --mtime=2021-06-01T10:00:00 "$work/a.kaz" . >/dev/null 2>&1)
(cd "$work/copy-b" && "$kaz" a -m3 -s --mtime 1622541600 "$work/b.kaz" . >/dev/null 2>&1)
check "reproducible: the same files in two folders, --mtime, give identical archives" cmp -s "$work/a.kaz" "$work/b.kaz"
"$kaz" l "$work/a.kaz" >"$work/a.list" 2>&1
check "reproducible: --mtime is every entry's time" bash -c "! grep -E 'readme|manual|tool' '$work/a.list' | grep -qv '2021-06-01'"
check "reproducible: a bad --mtime is refused" bash -c "! '$kaz' a --mtime=yesterday '$work/c.kaz' '$payload' 2>/dev/null"

# --- Signed installers: Linux module, the table appended the same way ----------
if [ -f "$win64/kazsfx.exe" ]; then
  make_setup "$work/plain64.exe" "$win64/kazsfx.exe"
  sign "$work/plain64.exe" "$work/signed64.exe"
  check "win64: the signed installer verifies" verify "$work/signed64.exe"
  read -r table_at table_size < <(security "$work/signed64.exe")
  plain_size=$(stat -c %s "$work/plain64.exe")
  check "win64: the certificate table is behind the archive (8-byte aligned)" \
    test $((table_at - plain_size)) -ge 0 -a $((table_at - plain_size)) -lt 8 -a $((table_at % 8)) = 0
  check "win64: the signer changed nothing before the table but the header" \
    cmp -s <(tail -c +4097 "$work/plain64.exe") <(head -c "$plain_size" "$work/signed64.exe" | tail -c +4097)
  read_back "$work/signed64.exe" "win64 signed"
  # The padding and the table, to append to the Linux installer the same way.
  tail -c "+$((plain_size + 1))" "$work/signed64.exe" >"$work/table.bin"
else
  head -c 1800 /dev/urandom >"$work/table.bin"
  echo "skip win64 signing: $win64/kazsfx.exe missing"
fi
make_setup "$work/linux.run" "$sfx"
cat "$work/linux.run" "$work/table.bin" >"$work/linux-signed.run"
chmod +x "$work/linux-signed.run"
read_back "$work/linux-signed.run" "linux with a table appended"
mkdir -p "$work/linux-dest"
(cd "$work/linux-dest" && timeout 300 "$work/linux-signed.run" -s </dev/null >"$work/linux-dest.log" 2>&1)
check "linux with a table appended: the installer exits with 0" same "$?" 0
check "linux with a table appended: it installs the folder" same_tree "$work/linux-dest"

# --sign without the signer on the PATH: a clear error and no installer.
nosign=$(mktemp -d "$work/nopath.XXXX")
ln -s "$(command -v python3)" "$nosign/python3"
(cd "$payload" && PATH=$nosign "$kaz" a --sign "$work/cert.pem" "$work/key.pem" --sfx "$sfx" "$work/nosigner.run" . \
  >"$work/nosigner.log" 2>&1)
check "--sign without osslsigncode fails with exit 2" same "$?" 2
check "--sign without osslsigncode says what is missing" grep -q "osslsigncode" "$work/nosigner.log"
check "--sign without osslsigncode writes no installer" test ! -e "$work/nosigner.run"

if [ ! -f "$win64/kazsfx.exe" ]; then
  echo "skip the Windows parts: $win64/kazsfx.exe missing"
  finish
fi

# --- A signed module and kaz a --sign -----------------------------------------
sign "$win64/kazsfx.exe" "$work/module-signed.exe"
make_setup "$work/from-signed.exe" "$work/module-signed.exe"
check "signed module: kaz notes that its signature is removed" grep -q "signature is removed" "$work/from-signed.exe.log"
check "signed module: the installer has no certificate table" same "$(security "$work/from-signed.exe")" "0 0"
read_back "$work/from-signed.exe" "signed module"
make_setup "$work/kazsigned.exe" "$win64/kazsfx.exe" --sign "$work/cert.pem" "$work/key.pem"
check "kaz a --sign: the installer verifies" verify "$work/kazsigned.exe"
read_back "$work/kazsigned.exe" "kaz a --sign"
make_setup "$work/vol.exe" "$win64/kazsfx.exe" -m0 -v 200k --sign "$work/cert.pem" "$work/key.pem"
check "kaz a --sign -v: the first volume verifies" verify "$work/vol.part1.exe"
check "kaz a --sign -v: the second volume is an archive, left unsigned" same "$(head -c 2 "$work/vol.part2.kaz")" "Ka"
read_back "$work/vol.part1.exe" "kaz a --sign -v"

# --- Branding ------------------------------------------------------------------
# An icon of two images, 16 and 32 pixels, all of one colour (RRGGBB).
python3 - "$work/brand.ico" 1E90C8 <<'PY'
import struct, sys
r, g, b = bytes.fromhex(sys.argv[2])
images = []
for size in (16, 32):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes((b, g, r, 255)) * (size * size)
    mask = bytes(((size + 31) // 32 * 4) * size)
    images.append(header + pixels + mask)
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((16, 32), images):
    out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(sys.argv[1], "wb").write(out + b"".join(images))
PY
version="ProductName=Hello Kaz;CompanyName=Example Ltd;FileVersion=1.2.3.4;ProductVersion=5.6.7.8;FileDescription=Hello setup;LegalCopyright=(c) 2026 Example"
for arch in win64 win32; do
  build=$win64
  [ $arch = win64 ] || build=$win32
  if [ ! -f "$build/kazsfx.exe" ]; then
    echo "skip $arch branding: $build/kazsfx.exe missing"
    continue
  fi
  make_setup "$work/brand-$arch.exe" "$build/kazsfx.exe" --icon "$work/brand.ico" --version-info "$version" --admin
  check "$arch branded: kaz makes the installer" test -s "$work/brand-$arch.exe"
  read_back "$work/brand-$arch.exe" "$arch branded"
  sign "$work/brand-$arch.exe" "$work/brand-$arch-signed.exe"
  check "$arch branded and signed: it verifies" verify "$work/brand-$arch-signed.exe"
  read_back "$work/brand-$arch-signed.exe" "$arch branded and signed"
done

printf '\0\0\1\0\5\0garbage' >"$work/bad.ico"
make_setup "$work/bad-icon.exe" "$win64/kazsfx.exe" --icon "$work/bad.ico"
check "a damaged icon: kaz fails" same "$?" 2
check "a damaged icon: kaz says the icon is at fault" grep -qi "icon" "$work/bad-icon.exe.log"
check "a damaged icon: no installer" test ! -e "$work/bad-icon.exe"

# --- Under Wine -----------------------------------------------------------------
if ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null || [ ! -f "$win64/resource_probe.exe" ]; then
  echo "skip wine: wine, Xvfb or $win64/resource_probe.exe missing"
  finish
fi
# shellcheck disable=SC1091
source "$root/scripts/wine-env.sh"
start_display 261 300

# wine_install LABEL INSTALLER: installs it silently into a fresh folder.
wine_install() {
  local label=$1 dest=$work/wine-$1
  mkdir -p "$dest"
  (cd "$dest" && timeout 300 "$KAZ_WINE" "$2" -s </dev/null >"$dest.log" 2>&1)
  check "wine $label: the installer exits with 0" same "$?" 0
  check "wine $label: it installs the folder" same_tree "$dest"
}
wine_install signed "$work/signed64.exe"
wine_install branded-signed "$work/brand-win64-signed.exe"

"$KAZ_WINE" "$win64/resource_probe.exe" "$work/brand-win64-signed.exe" 2>/dev/null | tr -d '\r' >"$work/probe.txt"
probe() { grep -qxF "$1" "$work/probe.txt" || { echo "  no line [$1] in:" >&2; sed 's/^/    /' "$work/probe.txt" >&2; return 1; }; }
check "probe: icon group 100 has the two images" probe "icons=2"
check "probe: the 16-pixel icon is the file's" probe "icon16=1E90C8"
check "probe: the 32-pixel icon is the file's" probe "icon32=1E90C8"
check "probe: the manifest asks for administrator rights" probe "level=requireAdministrator"
check "probe: the version numbers" probe "fixed=1.2.3.4 product=5.6.7.8"
for pair in "ProductName=Hello Kaz" "CompanyName=Example Ltd" "FileVersion=1.2.3.4" "ProductVersion=5.6.7.8" \
            "FileDescription=Hello setup" "LegalCopyright=(c) 2026 Example"; do
  check "probe: $pair" probe "$pair"
done
"$KAZ_WINE" "$win64/resource_probe.exe" "$win64/kazsfx.exe" 2>/dev/null | tr -d '\r' >"$work/probe-plain.txt"
check "probe: the plain module keeps asInvoker" grep -qx "level=asInvoker" "$work/probe-plain.txt"

finish
