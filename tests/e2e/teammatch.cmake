# Team matches played by the team-match bot from the loading screen: the menu's road to an arena,
# whole matches to the results table, a rematch and a pause; and the values it refuses.

# The arena is the number the menu stores under "TdmEnv" (1 to 6); anything else is a usage error.
fireline_expect_exit(option_arena_zero 2 "--arena: expected a whole number from 1 to 6, found \"0\"" autoplay --arena 0)
fireline_expect_exit(option_arena_seven 2 "--arena: expected a whole number from 1 to 6, found \"7\"" autoplay --arena 7)
fireline_expect_exit(option_arena_name 2 "--arena: expected a whole number from 1 to 6, found \"pool\"" autoplay --arena pool)
fireline_expect_exit(option_pause_negative 2 "--pause: expected a number from 0 to 3600" autoplay --arena 2 --pause -1)
fireline_expect_exit(option_rematch_value 2 "--rematch takes no value" autoplay --arena 2 --rematch=yes)
