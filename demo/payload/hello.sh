#!/bin/sh
# The demo's "application".
echo "Hello from the Kaz demo application, installed in $(cd "$(dirname "$0")" && pwd)."
