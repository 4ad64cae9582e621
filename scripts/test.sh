#!/usr/bin/env bash
# Runs every test tier: installs what is missing, configures and builds the
# presets, then runs one ctest over all of them (unit, win, e2e, fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=(host release win64 win32 win32-tests)
# The fuzzers need clang's libFuzzer; their preset exists once they do.
grep -q '"name": "fuzz"' CMakePresets.json && presets+=(fuzz)

for p in "${presets[@]}"; do
  echo "== configure and build: $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p"
done

echo "== test: every tier"
ctest --preset all
