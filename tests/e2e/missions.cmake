# Whole campaign missions, from the loading screen through the menu to the result: the bot wins an
# automatic-wave and a checkpoint level of the Classic campaign and the first Snow and Market
# levels; two scenarios lose one by time and one by death. Each checks the events sent and the
# keys stored.
set(MISSION_ROAD "scene 2 FPs Talvorin out 1 prefab|bot reached scene 2")
fireline_autoplay(mission_classic_waves "--level;0;--seconds;400;--dump-prefs"
  "${MISSION_ROAD}|kill Soldier0|event 关卡0_Completed|coins 300|outcome won|score level=0 kills=4 headshots=0 coins=300 balance=300|click Canvas/LevelCompletePanel/Home taken|event Main_Menu|end bot finished|pref LevelComplete0 int 1|pref LevelUnlocked1 int 1|pref TotalCoins int 300")
fireline_autoplay(mission_classic_checkpoints "--level;1;--unlock-level;--seconds;400;--dump-prefs"
  "bot unlocks LevelUnlocked1|${MISSION_ROAD}|event 关卡1_Completed|outcome won|score level=1 kills=2|end bot finished|pref LevelComplete1 int 1|pref LevelUnlocked2 int 1")
fireline_autoplay(mission_snow "--campaign;snow;--seconds;400;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|event SnowLevel0_Started|bot reached scene 2|click Canvas/LevelRewardPanel/Continue taken|event SnowLevel0_Completed|outcome won|score level=0 kills=3 headshots=0 coins=600 balance=600|click Canvas/LevelCompletePanel/Next taken|event SnowNext_Level0_Started|end bot finished|pref SnowLevelComplete0 int 1|pref SnowLevelToLoad int 1|pref SnowLevelUnlocked1 int 1|pref TotalCoins int 600|pref reward int 1")
fireline_autoplay(mission_market "--campaign;market;--seconds;400;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|event MarketLevel0_Started|bot reached scene 2|event MarketLevel0_Completed|outcome won|click Canvas/LevelCompletePanel/Next taken|event Market_Level0_Started|end bot finished|pref MarketLevelComplete0 int 1|pref MarketLevelToLoad int 1|pref MarketLevelUnlocked1 int 1|pref reward int 1")
fireline_autoplay(mission_time_out "--scenario;${E2E_DIR}/transcripts/mission_time_out.json"
  "scene 2 FPs Talvorin out 1 prefab|click Canvas/GameControls/Pause taken|event 关卡0_Paused|click Canvas/PausePanel/Resume taken|event 关卡0_Resume|event LevelT0_Failed|click Canvas/FailedPanel/Retry taken|event 关卡0Reload|scene 2 FPs Talvorin out 1 prefab|end ok"
  -DCOMMAND=run)
fireline_autoplay(mission_death "--scenario;${E2E_DIR}/transcripts/mission_death.json"
  "scene 2 FPs Talvorin out 1 prefab|event 关卡0_Failed|event LevelH0_Failed|click Canvas/FailedPanel/Home taken|event Main_Menu|scene 1 MainMenu|end ok"
  -DCOMMAND=run)
# Levels with a vehicle, won with every cutscene skipped: the Classic helicopter level and the Snow
# and Market aircraft levels, whose gun fires only while the trigger is held; the bot brings the
# vehicle down on the way.
fireline_autoplay(mission_classic_helicopter "--level;4;--unlock-level;--skip-cutscenes;--dump-prefs"
  "${MISSION_ROAD}|hit 15 Heli|vehicle Helicopter down|event 关卡4_Completed|outcome won|score level=4|end bot finished|pref LevelComplete4 int 1")
fireline_autoplay(mission_snow_aircraft "--campaign;snow;--level;9;--unlock-level;--skip-cutscenes;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|event SnowLevel9_Started|bot reached scene 2|vehicle Aircraft down|event SnowLevel9_Completed|outcome won|score level=9|end bot finished|pref SnowLevelComplete9 int 1")
fireline_autoplay(mission_market_aircraft "--campaign;market;--level;9;--unlock-level;--skip-cutscenes;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|event MarketLevel9_Started|bot reached scene 2|vehicle Aircraft down|event MarketLevel9_Completed|outcome won|score level=9|end bot finished|pref MarketLevelComplete9 int 1")
# Six Snow levels in one run, one after another through Next, in more time than the driver's
# usual two minutes: without --seconds the run lasts as long as its levels can.
fireline_autoplay(mission_snow_six_levels "--campaign;snow;--levels;6;--skip-cutscenes"
  "event SnowLevel0_Completed|outcome won|event SnowLevel1_Completed|outcome won|event SnowLevel2_Completed|outcome won|event SnowLevel3_Completed|outcome won|event SnowLevel4_Completed|outcome won|event SnowLevel5_Completed|outcome won|end bot finished")
# The intros: the Market campaign's first level watched to the end of its intro (no skip pressed),
# which reloads the mission scene for play; Market level 4's plane intro skipped with its button.
fireline_autoplay(mission_market_intro_watched "--campaign;market;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|cutscene intro start|cutscene intro end|scene 2 FPs Talvorin out 1 prefab|event MarketLevel0_Started|outcome won|end bot finished|pref Cutscene int 1|pref MarketLevelComplete0 int 1"
  -DABSENT=SkipButton)
fireline_autoplay(mission_market_plane_intro_skipped "--campaign;market;--level;4;--unlock-level;--skip-cutscenes;--dump-prefs"
  "scene 2 FPs Talvorin out 1 prefab|cutscene plane-intro start|click Canvas/SkipButton taken|cutscene plane-intro end|scene 2 FPs Talvorin out 1 prefab|event MarketLevel4_Started|vehicle Aircraft down|event MarketLevel4_Completed|outcome won|end bot finished|pref MarketLevelComplete4 int 1")
