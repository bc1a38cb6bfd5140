# End-to-end checks of the headless driver beyond the passing scenarios: runs that must fail in a
# given way (a failed check exits 1 with the step, what was expected and what was found; a bad
# scenario file or bad option exits 2 naming the fault), and the determinism check.
set(E2E_DIR ${CMAKE_CURRENT_LIST_DIR})

function(fireline_expect_exit name code err)
  add_test(NAME e2e_${name}
    COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -DEXPECT_CODE=${code} "-DEXPECT_ERR=${err}"
            "-DARGS=${ARGN}" -P ${E2E_DIR}/expect_exit.cmake)
  set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 120)
endfunction()

function(fireline_failing_scenario name code err)
  fireline_expect_exit(failing_${name} ${code} "${err}" run --scenario ${E2E_DIR}/failing/${name}.json)
endfunction()
# The checks and steps a designer asks for: their own file.
include(${E2E_DIR}/failing_subjects.cmake)

# A failed check: exit 1, the step as written, what was expected and what was found.
fireline_failing_scenario(wrong_scene 1 "step 1 failed: {\"expect\":{\"scene\":1}}\n  expected: active scene 1\n  found:    active scene 0 (Demo)")
fireline_failing_scenario(wrong_pref 1 "expected: key \"DemoVisits\" of type int = 7\n  found:    key \"DemoVisits\" = int 1")
fireline_failing_scenario(wait_timeout 1 "expected: a log line \"This never happens\" within 0.500 s")
fireline_failing_scenario(click_missing 1 "found:    nothing there")
fireline_failing_scenario(hidden_taken 1 "expected: the press taken\n  found:    it was ignored")
fireline_failing_scenario(past_quit 1 "found:    it quit at t=7.033")
fireline_failing_scenario(run_limit 1 "the limit was reached at t=1.000")

# A bad scenario file: exit 2, the file and the JSON path of the fault.
fireline_failing_scenario(bad_syntax 2 "bad_syntax.json: /: expected valid JSON")
fireline_failing_scenario(bad_value 2 "bad_value.json: /steps/1/wait/seconds: expected a number")
fireline_failing_scenario(bad_type 2 "bad_type.json: /steps/0/call/type: expected a registered component type (no type \"NoSuchScript\")")
fireline_failing_scenario(bad_method 2 "/steps/0/call/arg: expected a float for DemoRotator.SetSpeed")
fireline_failing_scenario(bad_kind 2 "/steps/0/jump: expected one of the keys wait, call, click, input, set, expect, note")
fireline_failing_scenario(bad_option 2 "bad_option.json: /options/dt: expected a number from 0.001 to 1")
fireline_failing_scenario(bad_dt_tiny 2 "bad_dt_tiny.json: /options/dt: expected a number from 0.001 to 1, found 1e-50")
# Steps without the keys they need are refused with the step's path, like every other bad step.
fireline_failing_scenario(call_no_type 2 "call_no_type.json: /steps/1/call: expected a \"type\" key")
fireline_failing_scenario(call_no_method 2 "call_no_method.json: /steps/1/call: expected a \"method\" key")
fireline_failing_scenario(set_no_type 2 "set_no_type.json: /steps/1/set: expected a \"type\" key")
# Content whose start scene cannot be loaded: exit 2 with the loader's reason, without --log.
fireline_failing_scenario(broken_start 2 "the start scene (build index 0) cannot be loaded: ${E2E_DIR}/failing/broken_start/scenes/Broken.json: byte 1: expected valid JSON")
fireline_expect_exit(autoplay_broken_start 2 "the start scene (build index 0) cannot be loaded: ${E2E_DIR}/failing/broken_start/scenes/Broken.json: byte 1"
  autoplay --content ${E2E_DIR}/failing/broken_start --seconds 3)
# A scenario nested 100,000 deep is refused at the first level too deep, not read to the bottom.
string(REPEAT "[" 100000 E2E_DEEP_OPEN)
string(REPEAT "]" 100000 E2E_DEEP_CLOSE)
file(WRITE ${CMAKE_BINARY_DIR}/e2e-deep/deep.json
  "{\"steps\": [{\"set\": {\"type\": \"DemoRotator\", \"field\": \"degreesPerSecond\", \"value\": ${E2E_DEEP_OPEN}${E2E_DEEP_CLOSE}}}]}")
string(REPEAT "/0" 252 E2E_DEEP_PATH)
fireline_expect_exit(deep_scenario 2 "deep.json: /steps/0/set/value${E2E_DEEP_PATH}: expected at most 256 levels of nested lists and objects"
  run --scenario ${CMAKE_BINARY_DIR}/e2e-deep/deep.json)
fireline_failing_scenario(bad_pref_preset 2 "/options/prefs/Coins/1: expected a 32-bit whole number")
fireline_failing_scenario(bad_key 2 "/steps/0/input/key: expected a key name")
fireline_expect_exit(missing_scenario_file 2 "no_such_file.json: /: expected a readable scenario file"
  run --scenario ${E2E_DIR}/failing/no_such_file.json)

# Bad command lines: exit 2 with the reason and the usage, never a crash or a clamped run.
fireline_expect_exit(option_unknown 2 "unknown option --bogus\nusage: fireline autoplay" autoplay --bogus)
fireline_expect_exit(option_dt_negative 2 "--dt: expected a number from 0.001 to 1" autoplay --dt -1)
fireline_expect_exit(option_dt_text 2 "--dt: expected a number from 0.001 to 1, found \"abc\"" autoplay --dt abc)
# Above 0 as a double, 0 as the float a frame is ticked with: refused, never a run that hangs.
fireline_expect_exit(option_dt_tiny 2 "--dt: expected a number from 0.001 to 1, found \"1e-50\"" autoplay --dt 1e-50)
fireline_expect_exit(option_seconds_overflow 2 "--seconds: expected a number from 0 to 1e+06, found \"1e309\" (out of range)" autoplay --seconds 1e309)
fireline_expect_exit(option_missing_value 2 "--memory-mb needs a value" autoplay --memory-mb)
fireline_expect_exit(option_switch_value 2 "--offline takes no value" autoplay --offline=yes)
fireline_expect_exit(run_without_scenario 2 "--scenario FILE.json is needed" run --seed 3)
fireline_expect_exit(no_content 2 "no build table" autoplay --content ${E2E_DIR}/no_such_folder)
fireline_expect_exit(unknown_command 2 "unknown sub-command \"fly\"" fly)

add_test(NAME e2e_determinism
  COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -DSCENARIO=${E2E_DIR}/demo_flow.json
          -DCONTENT=${E2E_DIR}/demo_content
          -DWORK=${CMAKE_BINARY_DIR}/e2e-determinism -P ${E2E_DIR}/determinism.cmake)
set_tests_properties(e2e_determinism PROPERTIES TIMEOUT 300)

# The game's bot from the loading screen through the menu, as a player presses it.
function(fireline_autoplay name args expect)
  add_test(NAME e2e_autoplay_${name}
    COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> "-DARGS=${args}" "-DEXPECT=${expect}" ${ARGN}
            -DWORK=${CMAKE_BINARY_DIR}/e2e-autoplay-${name} -P ${E2E_DIR}/autoplay_check.cmake)
  set_tests_properties(e2e_autoplay_${name} PROPERTIES TIMEOUT 300)
endfunction()

set(MENU_EVENTS "scene 0 StartUp|scene 1 MainMenu|event Main_menu|click Canvas/MainMenuPanel/Play taken|event MaineMenu_To_Mode_Selection")
# The store's equip button ends with an interstitial, on the road to a mission as on the load-out.
fireline_autoplay(classic "--level;0"
  "${MENU_EVENTS}|event Classic_Mode_Select|event Level_To0_Selected|click Canvas/WeaponSelection/Equip taken|event Go_To_GamePlay|ad mobile show interstitial|scene 2 FPs Talvorin out 1 prefab|bot reached scene 2|end bot finished")
fireline_autoplay(snow "--campaign;snow"
  "${MENU_EVENTS}|event Snow_Mode_Select|event Level_To0_Selected|event Go_To_GamePlay|scene 2 FPs Talvorin out 1 prefab|end bot finished")
fireline_autoplay(market "--campaign;market"
  "${MENU_EVENTS}|event Snow_Mode_Select|event Level_To0_Selected|event Go_To_GamePlay|scene 2 FPs Talvorin out 1 prefab|end bot finished")
# No connection: the interstitial requests wait out their time-out, so the loading screen's own
# fallback opens the menu at 25 s plus its load steps.
fireline_autoplay(offline "--offline"
  "scene 0 StartUp|scene 1 MainMenu|event Main_menu|event Go_To_GamePlay|scene 2 FPs Talvorin out 1 prefab|end bot finished"
  -DMENU_FROM=26.3 -DMENU_TO=26.9)
fireline_autoplay(store_load_out "--scenario;${E2E_DIR}/transcripts/store_load_out.json"
  "scene 1 MainMenu|click Canvas/MainMenuPanel/LoadOut taken|click Canvas/WeaponSelection/Equip taken|ad mobile show interstitial fireline-interstitial-1|end ok"
  -DCOMMAND=run)
# The score attack: the bot turns onto each target with the look input and shoots it with the
# rifle; level 7 stands four targets up.
fireline_autoplay(score_attack "--score-attack;7"
  "scene 1 MainMenu|click Canvas/MainMenuPanel/ScoreAttack taken|click Canvas/ScoreAttackPanel/Level07 taken|scene 9 ScoreAttack|click Canvas/ObjectivePanel/OK taken|bot struck Target|bot struck Target|bot struck Target|bot struck Target|bot reached the victory panel|end bot finished")
fireline_expect_exit(autoplay_no_score_attack_level 1 "the bot gave up: there is no score-attack level 60" autoplay --score-attack 60)
fireline_expect_exit(option_score_attack_bad 2 "--score-attack: expected" autoplay --score-attack -1)
# A player cannot press a locked level; neither can the bot.
fireline_expect_exit(autoplay_locked_level 1 "the bot gave up: classic level 2 is locked" autoplay --level 2)
# Team matches: their own file.
include(${E2E_DIR}/teammatch.cmake)

# The stores given files that are not theirs: said on stderr without --log, left as they were.
add_test(NAME e2e_store_reports
  COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -DWORK=${CMAKE_BINARY_DIR}/e2e-store-reports
          -P ${E2E_DIR}/store_reports.cmake)
set_tests_properties(e2e_store_reports PROPERTIES TIMEOUT 300)

# The menu's side games: every prize paid and every change of the stored balance is in the
# transcript, in the order the player caused them, and the store at the end holds exactly the keys
# the visit leaves (the menu's own on a first start, and those of the games, the day's rewards,
# the profile and the rating).
add_test(NAME e2e_menu_prize_games_transcript
  COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -DSCENARIO=${E2E_DIR}/menu_prize_games.json
          "-DEXPECT=click Canvas/LotteryDraw/Coin taken|coins 1500|click Canvas/LotteryDraw/Result/Claim taken|prize coins 50000|coins 51500|coins 50500|prize weapon 3|prize coins 500|coins 51000|prize grenades 25"
          "-DPREFS=DebugTime int 24|FSensitivity float 1|FlagValue int 2|LastReward int 2|LastRewardTime string 2026-03-06T10:00:22.1499788+01:00|LevelUnlocked0 int 1|MarketLevelUnlocked0 int 1|Name string 老兵\\nAnn|PlayerImage int 3|Ratings int 4|Sensitivity float 3.7|SnowLevelUnlocked0 int 1|TotalCoins int 51000|first int 0|weapon0 int 1|手榴弹 int 25"
          -DWORK=${CMAKE_BINARY_DIR}/e2e-menu-prize-games -P ${E2E_DIR}/scenario_transcript.cmake)
set_tests_properties(e2e_menu_prize_games_transcript PROPERTIES TIMEOUT 300)
fireline_expect_exit(option_date_bad 2 "--date: expected a date such as 2026-03-05 or 2026-03-05T09:30:00+01:00"
  autoplay --date 2026-02-30)
# The range bot: chest shots, the head shot that kills the soldier, then the other targets and a
# reload (app/fireline/range_bot.cpp).
fireline_autoplay(range "--range"
  "scene 10 Range|hit 13 Flesh|kill Soldier headshot=1|reload |bot done: head-shot kill and reload|end bot finished")
# A content folder without the range cannot start there.
fireline_expect_exit(range_missing 2 "fireline: the start scene \"Range\" cannot be loaded"
  autoplay --range --content ${E2E_DIR}/demo_content)
# The fight yard (app/fireline/yard_bot.cpp): the fight bot wins against five soldiers; a player who
# does nothing is shot dead; a mode that is neither is a usage error.
fireline_autoplay(yard_fight "--yard;fight"
  "scene 11 Yard|hit 13 Flesh|kill Soldier|kill Soldier|kill Soldier|kill Soldier|kill Soldier|bot done: won, soldiers 5/5 dead|end bot finished")
fireline_autoplay(yard_idle "--yard;idle" "scene 11 Yard|bot done: the player died, soldiers 0/5 dead|end bot finished")
fireline_expect_exit(option_yard_mode 2 "--yard: expected fight or idle" autoplay --yard sleep)
include(${E2E_DIR}/missions.cmake)
include(${E2E_DIR}/match.cmake)
