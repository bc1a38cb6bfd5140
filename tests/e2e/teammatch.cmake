# Team matches played by the team-match bot from the loading screen: the menu's road to an arena,
# whole matches to the results table, a rematch and a pause; and the values it refuses.

# The arena is the number the menu stores under "TdmEnv" (1 to 6); anything else is a usage error.
fireline_expect_exit(option_arena_zero 2 "--arena: expected a whole number from 1 to 6, found \"0\"" autoplay --arena 0)
fireline_expect_exit(option_arena_seven 2 "--arena: expected a whole number from 1 to 6, found \"7\"" autoplay --arena 7)
fireline_expect_exit(option_arena_name 2 "--arena: expected a whole number from 1 to 6, found \"pool\"" autoplay --arena pool)
fireline_expect_exit(option_pause_negative 2 "--pause: expected a number from 0 to 3600" autoplay --arena 2 --pause -1)
fireline_expect_exit(option_rematch_value 2 "--rematch takes no value" autoplay --arena 2 --rematch=yes)

# A whole match in each arena by its own button: the matchmaking, the arena added to the match
# scene, the points, respawns and cues of the play, the outcome and the results table, and the
# arena button back to the menu's arena choice.
set(TDM_ROAD "${MENU_EVENTS}|event TDM_Select")
set(TDM_PLAY "score blue|respawn Team|cue blueTeamUnStop|outcome |results blue")
set(TDM_BACK "click Canvas/GameResults/Arena taken|scene 1 MainMenu|bot reached the arena choice|end bot finished")
foreach(arena "2;4;Pool" "3;5;Urban" "4;6;Park" "5;7;Hanger" "6;8;Snow")
  list(GET arena 0 env)
  list(GET arena 1 scene)
  list(GET arena 2 key)
  string(TOLOWER ${key} name)
  fireline_autoplay(tdm_${name} "--arena;${env};--seconds;900"
    "${TDM_ROAD}|click Canvas/TdmEnvPanel/${key} taken|scene 3 TeamMatch|event TDM_START|bot reached the match|scene ${scene} Arena${key}|bot fights in arena ${key}|${TDM_PLAY}|${TDM_BACK}")
endforeach()
# The random button: each arena comes up under some seed.
foreach(pick "1;4;Pool" "12;5;Urban" "5;6;Park" "4;7;Hanger" "2;8;Snow")
  list(GET pick 0 seed)
  list(GET pick 1 scene)
  list(GET pick 2 key)
  fireline_autoplay(tdm_random_seed${seed} "--arena;1;--seed;${seed};--seconds;900"
    "click Canvas/TdmEnvPanel/Random taken|scene 3 TeamMatch|scene ${scene} Arena${key}|bot fights in arena ${key}|${TDM_PLAY}|${TDM_BACK}")
endforeach()
# Rematch: the results panel's button starts the same arena again from the matchmaking, with every
# counter back at 0 (the half-time cue plays in the rematch as well).
fireline_autoplay(tdm_rematch "--arena;4;--rematch;--seconds;1500"
  "click Canvas/TdmEnvPanel/Park taken|bot fights in arena Park|cue halfTime|outcome |results blue|click Canvas/GameResults/Rematch taken|event ReMatch_TDM|scene 3 TeamMatch|event TDM_START|bot reached the rematch|scene 6 ArenaPark|bot fights in arena Park|cue halfTime|outcome |results blue|${TDM_BACK}")
# A pause half a minute into the play: the time scale drops to 0 and nothing moves (no point, no
# soldier, no game time) until the resume button.
fireline_autoplay(tdm_pause "--arena;3;--pause;30;--seconds;900"
  "bot fights in arena Urban|click Canvas/TdmHUD/Pause taken|timescale 0|bot paused at blue|click Canvas/PausePanel/Resume taken|timescale 1|bot resumed after 2.000 s: game time 0.000 s on, 0 soldiers moved|outcome |results blue|${TDM_BACK}")
# The match's own transcript lines at known points: each death prints the score and its cue (red
# reaching 20 while blue holds 10 plays blue's cue again, no half-time), each soldier brought back
# prints its spawn point (an enemy's is its slot's); the badge panel prints each badge it shows.
fireline_autoplay(tdm_points_transcript "--scenario;${E2E_DIR}/transcripts/tdm_points.json"
  "scene 4 ArenaPool|score blue 10 red 0|cue blueTeamUnStop|score blue 10 red 20|cue blueTeamUnStop|respawn Team 2 Player 4 3|respawn Team 1 Player 2 |end ok"
  -DCOMMAND=run)
fireline_autoplay(tdm_badges_transcript "--scenario;${E2E_DIR}/transcripts/badges.json"
  "badge 0|badge 11|badge 12|badge 9|end ok" -DCOMMAND=run)
