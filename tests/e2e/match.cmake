# fireline match: team matches of bots alone. Bad options are refused with the reason (exit 2);
# a run prints one line per match and the summary, and the same seed prints the same matches.
fireline_expect_exit(match_arena_missing 2 "--arena: a value is needed" match --arena)
fireline_expect_exit(match_arena_zero 2 "--arena: expected a whole number from 1 to 6, found \"0\"" match --arena 0)
fireline_expect_exit(match_arena_seven 2 "--arena: expected a whole number from 1 to 6, found \"7\"" match --arena=7)
fireline_expect_exit(match_matches_zero 2 "--matches: expected a whole number from 1 to 100000" match --matches 0)
fireline_expect_exit(match_matches_negative 2 "--matches: expected a whole number from 1 to 100000, found \"-3\"" match --matches -3)
fireline_expect_exit(match_matches_huge 2 "--matches: expected a whole number from 1 to 100000" match --matches 99999999999999999999)
fireline_expect_exit(match_matches_text 2 "--matches: expected a whole number from 1 to 100000, found \"ten\"" match --matches ten)
fireline_expect_exit(match_matches_fraction 2 "--matches: expected a whole number from 1 to 100000, found \"2.5\"" match --matches 2.5)
fireline_expect_exit(match_seed_negative 2 "--seed: expected a whole number from 0 to" match --seed -1)
fireline_expect_exit(match_seed_text 2 "--seed: expected a whole number from 0 to" match --seed 12abc)
fireline_expect_exit(match_unknown 2 "unknown option \"--level\"" match --level 3)

# Two matches in the pool, twice with one seed and once with another.
add_test(NAME e2e_match_lines_and_seed
  COMMAND ${CMAKE_COMMAND} -DFIRELINE=$<TARGET_FILE:fireline> -P ${E2E_DIR}/match_check.cmake)
set_tests_properties(e2e_match_lines_and_seed PROPERTIES TIMEOUT 600)

# Content with which no match can start: exit 2 with the reason.
fireline_expect_exit(match_no_content 2 "no_such_folder/scenes/build.json: cannot read the build table"
  match --content ${E2E_DIR}/failing/no_such_folder)
fireline_expect_exit(match_no_team_scene 2 "no team-match scene (build index 3)" match --content ${E2E_DIR}/demo_content)
fireline_expect_exit(match_broken_team_scene 2 "match 1: the team-match scene did not open"
  match --content ${E2E_DIR}/failing/broken_match)
