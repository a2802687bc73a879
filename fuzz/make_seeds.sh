#!/bin/bash
# Makes the seed corpora of the archive targets with kaz: a small tree of
# text, x86-like code and a name outside the OEM code page, packed with
# every method and option, each archive a few KB. Run from the repository
# root after `scripts/build.sh fuzz`; the fuzz build's kaz derives keys with
# the fuzz build's few rounds, so its encrypted seeds decrypt there
# (password "fuzz"). The decoder, filter and script corpora are kept by
# hand and not touched.
#   fuzz/make_seeds.sh [KAZ]
set -euo pipefail
kaz=${1:-build/fuzz/kaz}
[ -x "$kaz" ] || { echo "no $kaz: build the fuzz flavour first" >&2; exit 2; }
kaz=$(realpath "$kaz")
corpus=$(realpath fuzz/corpus)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

# The tree: ~1.5 KB of words, ~3 KB of call instructions, a Unicode name.
mkdir -p "$work/t/dir" "$work/t/empty"
python3 - "$work/t" <<'PY'
import random, sys
root = sys.argv[1]
random.seed(1)
words = ['alpha', 'beta', 'install', 'setup', 'folder', 'value', 'the', 'of', 'and']
open(root + '/readme.txt', 'w').write(' '.join(random.choice(words) for _ in range(250)))
code = bytearray()
for i in range(600):
    code += bytes([0xE8, i & 255, (i >> 8) & 255, 0, 0])
open(root + '/dir/code.bin', 'wb').write(bytes(code))
open(root + '/dir/\u00fcn\u00efcode\u20ac.txt', 'w').write('small text\n' * 10)
PY
printf 'Title=Seed\nPath=.\\seed\nText\n{\n<b>hello</b>\n}\nSilent=1\nOverwrite=1\n' >"$work/script.txt"

# name | kaz a options
configs=(
  "stored|-m0"
  "fast|-m1"
  "normal|-m3"
  "filtered|-m3 -f"
  "best|-m5"
  "best_solid|-m5 -s"
  "solid|-m3 -s"
  "ppm|-mppm:4:1"
  "ppm_solid|-mppm:6:1 -s"
  "comment|-m3 -z $work/script.txt"
  "comment_utf16|-m3 -z $work/script.txt --comment-utf16"
  "packed_names|-m3 --packed-names"
  "encrypted|-m3 -pfuzz"
  "encrypted_36|-m3 -pfuzz --crypt-version 36"
  "encrypted_stored|-m0 -pfuzz"
  "encrypted_headers|-m3 -hpfuzz -z $work/script.txt"
  "encrypted_solid_ppm|-mppm:4:1 -s -pfuzz"
)
mkdir -p "$corpus/extract_archive" "$corpus/archive_headers" "$corpus/volumes"
cd "$work"
for config in "${configs[@]}"; do
  name=${config%%|*}
  # shellcheck disable=SC2086
  "$kaz" a ${config#*|} "$work/$name.kaz" t >/dev/null
  cp "$work/$name.kaz" "$corpus/extract_archive/$name"
  cp "$work/$name.kaz" "$corpus/archive_headers/kaz_$name"
done

# Volume sets: each volume but the last behind its length (4 bytes, little
# endian), as fuzz_volumes reads them.
volumes=(
  "two|-m3 -v 1k"
  "three_stored|-m0 -v 2k"
  "three_encrypted|-m3 -pfuzz -v 600"
  "old_naming_solid|-m3 -s -v 1k --old-naming"
)
for config in "${volumes[@]}"; do
  name=${config%%|*}
  rm -rf "$work/v" && mkdir "$work/v"
  # shellcheck disable=SC2086
  "$kaz" a ${config#*|} "$work/v/set.kaz" t >/dev/null
  python3 - "$corpus/volumes/$name" "$work"/v/set* <<'PY'
import struct, sys
out, parts = sys.argv[1], sorted(sys.argv[2:], key=lambda p: (not p.endswith('.kaz') or '.part' in p, p))
parts = parts[:3]
data = b''
for i, p in enumerate(parts):
    b = open(p, 'rb').read()
    data += (struct.pack('<I', len(b)) if i < len(parts) - 1 else b'') + b
open(out, 'wb').write(data)
PY
done

# Decryption: flags, password length, salt, password, data.
mkdir -p "$corpus/decrypt"
python3 - "$corpus/decrypt" <<'PY'
import os, sys
d = sys.argv[1]
def seed(name, mode, password, data):
    open(os.path.join(d, name), 'wb').write(bytes([mode, len(password)]) + bytes(range(8)) + password + data)
seed('plain', 0, b'fuzz', bytes(range(64)))
seed('salted_split', 1 | (20 << 3), b'fuzz', bytes(range(100)))
seed('protected', 3, b'pass\xc3\xa9word', bytes(48))
seed('long_password', 1, b'x' * 200, bytes(32))
seed('skip', 4, b'', bytes(17))
PY
du -sh "$corpus"/* | sed "s|$corpus/||"
