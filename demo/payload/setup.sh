#!/bin/sh
# Run by the installer after a successful installation (the Setup command),
# in the destination folder, with the installer's own arguments appended.
echo "Setup ran in $PWD (arguments: ${*:-none})"
chmod +x hello.sh
date >setup-done.txt
