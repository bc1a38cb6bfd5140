// fireline: the headless driver of the game.
//
//   fireline autoplay [options]                  a bot plays from scene 0 and the run is printed
//   fireline run --scenario FILE.json [options]  timed steps and checks against a run
//   fireline prefs --prefs PATH ...              lists and edits a preference store
//   fireline events --db PATH                    lists an analytics event store
//   fireline replay FILE                         plays a recorded run again (replay.h)
//   fireline match [--arena N] [--matches K] [--seed S]   team matches of bots alone (match.h)
//
// Exit status: 0 success; 1 a scenario check failed (or the bot says the run went wrong); 2 bad
// usage, a bad scenario file or content that cannot start; 130 interrupted.
#include <iostream>
#include <string>
#include <vector>

#include "driver.h"
#include "match.h"
#include "options.h"
#include "replay.h"
#include "scenario.h"
#include "tools.h"

int main(int argc, char** argv) {
  using namespace fl::app;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) {
    std::cerr << "fireline: a sub-command is needed\n";
    OptionTable::instance().usage(std::cerr);
    return 2;
  }
  std::string command = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "help" || command == "-h") {
    OptionTable::instance().usage(std::cout);
    return 0;
  }
  if (command == "prefs") return runPrefsTool(rest);
  if (command == "events") return runEventsTool(rest);
  if (command == "match") {
    installInterruptHandlers();
    return runMatchCommand(rest, std::cout, std::cerr);
  }
  for (const std::string& a : rest)
    if (a == "--help" || a == "-h") {
      OptionTable::instance().usage(std::cout);
      return 0;
    }
  installInterruptHandlers();
  if (command == "autoplay") return runAutoplay(rest, std::cout, std::cerr);
  if (command == "run") return runScenarioCommand(rest, std::cout, std::cerr);
  if (command == "replay") return runReplayCommand(rest, std::cout, std::cerr);
  std::cerr << "fireline: unknown sub-command \"" << command << "\"\n";
  OptionTable::instance().usage(std::cerr);
  return 2;
}
