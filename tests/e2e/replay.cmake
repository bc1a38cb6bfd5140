# Replays of recorded runs (app/fireline/replay.h): an autoplay replays to the same transcript and
# digest; a damaged or foreign recording is refused with its reason. The window's recording of a
# menu road played by hand is replayed by the window's screenshot suite (recorded_menu_road).
function(fireline_replay_check mode expect)
  add_test(NAME e2e_replay_${mode}
    COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -DMODE=${mode} "-DEXPECT=${expect}"
            -DWORK=${CMAKE_BINARY_DIR}/e2e-replay-${mode} -P ${CMAKE_CURRENT_LIST_DIR}/replay_check.cmake)
  set_tests_properties(e2e_replay_${mode} PROPERTIES TIMEOUT 300)
endfunction()
fireline_replay_check(same "")
fireline_replay_check(foreign_build "recorded by another build of fireline (build 0123456789abcdef; this is ")
fireline_replay_check(foreign_content "recorded with other content (content fedcba9876543210; ")
fireline_replay_check(damaged "run.replay: line 2: not a JSON object (the file is damaged)")
fireline_replay_check(bad_event "click: expected a string")
fireline_replay_check(not_replay "run.replay: line 1: not a replay file")
fireline_replay_check(cut "the recording has no end line (the run was cut short)")
