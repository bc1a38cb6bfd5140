#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer and runs it.
#   tools/fuzz/run.sh [SECONDS] [JOBS] [KIND]
# KIND is one of the tools/fuzz/KIND_fuzz.cpp targets: scene_loader (the default), scenario,
# controller, clip_list, mixer, material; or "all", which runs each in turn for SECONDS.
# Each kind's seed corpus is made from the project's own files of that kind and
# tools/fuzz/seeds/KIND. Findings land in tools/fuzz/findings/KIND/ (crash-*, leak-*, timeout-*);
# the corpus it grows stays in tools/fuzz/corpus/KIND/. A finding, once mended, goes into
# tools/fuzz/regression/KIND/, which `ctest` replays in every build (fuzz_regression_KIND).
# The build uses FIRELINE_FUZZ_BUILD_JOBS compile jobs (default 8).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
jobs=${2:-1}
kind=${3:-scene_loader}
if [ "$kind" = all ]; then
  for k in scene_loader scenario controller clip_list mixer material; do "$0" "$seconds" "$jobs" "$k"; done
  exit 0
fi
if [ ! -f "tools/fuzz/${kind}_fuzz.cpp" ]; then
  echo "run.sh: no fuzz target \"$kind\" (tools/fuzz/${kind}_fuzz.cpp)" >&2
  exit 2
fi
FIRELINE_FUZZ=1 bash tools/setup.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIRELINE_FUZZ=ON \
  -DFIRELINE_WINDOW=OFF >/dev/null
cmake --build "$build" --target "fuzz_$kind" -j "${FIRELINE_FUZZ_BUILD_JOBS:-8}"
corpus=tools/fuzz/corpus/$kind
findings=tools/fuzz/findings/$kind
mkdir -p "$corpus" "$findings"
seed() { find "$@" -name '*.json' -size -64k -exec cp {} "$corpus/" \; 2>/dev/null || true; }
case "$kind" in
  scene_loader) seed content/scenes content/templates tests/fixtures ;;
  scenario) seed tests/e2e -maxdepth 2 ;;
  controller) seed content/animation tests/fixtures/animation ;;
  clip_list) seed content/audio -maxdepth 1 ;;
  mixer) seed content/audio/mixers ;;
  material) seed content/materials ;;
esac
cp "tools/fuzz/seeds/$kind"/* "$corpus/" 2>/dev/null || true
# Run from the findings folder so libFuzzer's per-job logs (fuzz-N.log) and artifacts land there.
cd "$findings"
exec "../../../../$build/tools/fuzz_$kind" ../../corpus/"$kind" -max_total_time="$seconds" -jobs="$jobs" \
  -workers="$jobs" -artifact_prefix=./ -max_len=16384 -dict=../../json.dict -print_final_stats=1
