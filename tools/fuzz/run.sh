#!/usr/bin/env bash
# Builds the loader fuzz target with clang's libFuzzer and runs it.
#   tools/fuzz/run.sh [SECONDS] [JOBS]
# The seed corpus is made from the project's own scene, template and fixture files. Findings land in
# tools/fuzz/findings/ (crash-*, leak-*, timeout-*); the corpus it grows stays in tools/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
jobs=${2:-1}
FIRELINE_FUZZ=1 bash tools/setup.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIRELINE_FUZZ=ON \
  -DFIRELINE_WINDOW=OFF >/dev/null
cmake --build "$build" --target fuzz_scene_loader -j "$(nproc)"
corpus=tools/fuzz/corpus
findings=tools/fuzz/findings
mkdir -p "$corpus" "$findings"
find content tests/fixtures -name '*.json' -size -64k -exec cp {} "$corpus/" \; 2>/dev/null || true
cp tools/fuzz/seeds/*.json "$corpus/" 2>/dev/null || true
# Run from the findings folder so libFuzzer's per-job logs (fuzz-N.log) and artifacts land there.
cd "$findings"
exec "../../../$build/tools/fuzz_scene_loader" ../corpus -max_total_time="$seconds" -jobs="$jobs" \
  -workers="$jobs" -artifact_prefix=./ -max_len=16384 -dict=../json.dict -print_final_stats=1
