#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the client's start-up against a
# local drive. Today that is the start-up hardening through vantrelctl; it grows into the
# full client against the development stack.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
VANTREL_SKIP_WIN32=1 bash scripts/build.sh

export VANTREL_DRIVE_C="${VANTREL_DRIVE_C:-$PWD/build/drive_c}"
mkdir -p "$VANTREL_DRIVE_C/ProgramData/Corlix"
build/bin/vantrelctl harden
echo "client log: $VANTREL_DRIVE_C/ProgramData/Corlix/auth.log"
