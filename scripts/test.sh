#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
# A folder under src/ includes only the layers below it.
python3 scripts/check_layers.py
cmake --preset default
cmake --build --preset default -j"$(nproc)"

# The fuzz targets are built with clang and given a short run; longer runs are by hand.
cmake --preset fuzz >/dev/null
fuzz_targets=(block_list_desc_fuzz wav_reader_fuzz au_reader_fuzz svbok_fuzz bok_fuzz clipboard_record_fuzz
              clip_files_fuzz)
cmake --build --preset fuzz -j"$(nproc)" --target "${fuzz_targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data" "$scratch/tmp"
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export TMPDIR="$scratch/tmp"

# Side by side: most of their time is spent waiting for the disk. A target's kept
# inputs (fuzz/corpus/<target without _fuzz>) run first; what it finds goes to the
# scratch folder, never into the corpus.
pids=()
for target in "${fuzz_targets[@]}"; do
  corpus=(); seeds="fuzz/corpus/${target%_fuzz}"
  [[ -d "$seeds" ]] && corpus=("$scratch/corpus-$target" "$seeds") && mkdir -p "$scratch/corpus-$target"
  ./build-fuzz/bin/"$target" -runs=5000 -max_len=4096 "${corpus[@]}" >"$scratch/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!fuzz_targets[@]}"; do
  wait "${pids[$i]}" || { cat "$scratch/${fuzz_targets[$i]}.log"; exit 1; }
done

# The two sanitizer builds go on beside the suite, at the lowest priority: its
# end-to-end cases spend most of their time waiting on their X servers, and the
# tests keep the processors they need.
cmake --preset asan >/dev/null
cmake --preset tsan >/dev/null
( nice -n 19 cmake --build --preset asan -j"$(nproc)" >"$scratch/asan-build.log" 2>&1 \
  && nice -n 19 cmake --build --preset tsan -j"$(nproc)" >"$scratch/tsan-build.log" 2>&1 ) &
builds=$!
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=$?
wait "$builds" || { cat "$scratch/asan-build.log" "$scratch/tsan-build.log" 2>/dev/null; exit 1; }
[ "$status" -eq 0 ] || exit "$status"

# The whole suite again with AddressSanitizer and UBSan (the preset sets their options).
ctest --preset asan -j"$(nproc)"

# The tests that start threads again under ThreadSanitizer: the preset builds only
# them and runs them with the sanitizer's options and tests/tsan.supp.
ctest --preset tsan -j"$(nproc)"
