#!/usr/bin/env bash
# Installs what is missing, builds once, and runs every test. Tests labelled netns need
# root (network namespaces); without root they are skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check_format.sh
python3 scripts/check_layers.py
bash scripts/build.sh

exclude=()
if [ "$(id -u)" -ne 0 ]; then
  echo "test: not root, skipping tests that need network namespaces"
  exclude=(-LE netns)
fi
ctest --test-dir build --output-on-failure -j "${VANTREL_JOBS:-$(nproc)}" "${exclude[@]}"
