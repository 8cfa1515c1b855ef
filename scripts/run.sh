#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Start the editor under a virtual X server:" >&2
  echo "  xvfb-run -a ./scripts/run.sh" >&2
  exit 1
fi
exec ./build/bin/sonvera-wave-editor "$@"
