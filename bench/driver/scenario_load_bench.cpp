// Cost of reading a scenario file as it grows: scenarios that preset 20,000, 40,000 and 80,000
// stored keys, read by the driver's reader (parsing, checking every key, the steps as written)
// side by side with the JSON library parsing the same text and nothing else. Reading must stay
// linear in the file: the per-key cost at 80,000 keys over the per-key cost at 20,000 stays near 1.
// Last lines:
//   scenario_load_us_per_key_20k value=X us   (and 40k, 80k)
//   scenario_load_per_key_80k_over_20k ratio=X      the reader's per-key cost, 80k over 20k keys
//   raw_parse_per_key_80k_over_20k ratio=X           the same for the library's parse alone
//   scenario_load_20k_over_raw_parse ratio=X         (and 80k): reader over parse at one size
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "bench_util.h"
#include "scenario.h"

namespace {

std::string scenarioText(int keys) {
  std::string s = "{\"description\": \"many preset keys\", \"options\": {\"seed\": 3, \"prefs\": {";
  for (int i = 0; i < keys; ++i) {
    if (i) s += ", ";
    s += "\"LevelUnlocked" + std::to_string(i) + "\": [\"int\", " + std::to_string(i % 2) + "]";
  }
  s += "}}, \"steps\": [{\"wait\": {\"frames\": 1}}, {\"expect\": {\"pref\": \"LevelUnlocked1\", \"value\": 1}}]}";
  return s;
}

void BM_ScenarioLoad(benchmark::State& state) {
  const std::string text = scenarioText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fl::app::parseScenarioText("bench.json", text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScenarioLoad)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

void report() {
  const int sizes[] = {20000, 40000, 80000};
  double perKey[3] = {};
  double rawPerKey[3] = {};
  double overRaw[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::string text = scenarioText(sizes[i]);
    fl::bench::Comparison c = fl::bench::compare(
        9, [&] { benchmark::DoNotOptimize(fl::app::parseScenarioText("bench.json", text)); },
        [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
    perKey[i] = c.ours / sizes[i] * 1e6;
    rawPerKey[i] = c.theirs / sizes[i] * 1e6;
    overRaw[i] = c.ratio();
  }
  std::printf("scenario_load_us_per_key_20k value=%.3f us\n", perKey[0]);
  std::printf("scenario_load_us_per_key_40k value=%.3f us\n", perKey[1]);
  std::printf("scenario_load_us_per_key_80k value=%.3f us\n", perKey[2]);
  std::printf("scenario_load_per_key_80k_over_20k ratio=%.2f\n", perKey[2] / perKey[0]);
  std::printf("raw_parse_per_key_80k_over_20k ratio=%.2f\n", rawPerKey[2] / rawPerKey[0]);
  std::printf("scenario_load_20k_over_raw_parse ratio=%.2f\n", overRaw[0]);
  std::printf("scenario_load_80k_over_raw_parse ratio=%.2f\n", overRaw[2]);
}

}  // namespace

int main(int argc, char** argv) { return fl::bench::runBenchmarks(argc, argv, report); }
