# The subjects a designer asks about and the steps that change a run's conditions, each refusing
# what does not hold (exit 1, what was expected and what was found) and what is badly written
# (exit 2, the file and the JSON path). Included from e2e.cmake.

# Objects that are absent or hidden; a missing object is neither hidden nor shown.
fireline_failing_scenario(absent_there 1 "expected: no object at \"Canvas/Panel/Secret\"\n  found:    an object there (hidden)")
fireline_failing_scenario(hidden_missing 1 "expected: a hidden object at \"Canvas/Panel/Nothing\"\n  found:    no object there")
fireline_failing_scenario(bad_absent 2 "bad_absent.json: /steps/0/expect/absent: expected an object's name path, or true with a \"type\"")
# This run's analytics events and ad lines.
fireline_failing_scenario(wrong_event_count 1 "expected: 2 event(s) \"Main_menu\"\n  found:    1 such event(s), the first at t=3.517 \"Main_menu\"")
fireline_failing_scenario(wrong_event_order 1 "expected: the events [\"MaineMenu_To_Mode_Selection\", \"Main_menu\"] in this order\n  found:    [\"Main_menu\", \"MaineMenu_To_Mode_Selection\"]")
fireline_failing_scenario(wrong_ad_line 1 "expected: an ad line containing \"mobile show interstitial\"\n  found:    0 such line(s) among 19; the last: \"mobile show banner fireline-banner-1\"")
# Placements, the engine's settings and the pointer.
fireline_failing_scenario(wrong_position 1 "expected: position [0.0,2.0,5.0] (within 0.001) of \"Spinner\"\n  found:    position [0.0,1.0,5.0]")
fireline_failing_scenario(wrong_rotation 1 "expected: rotation [0.0,90.0,0.0] (within 1 degrees) of \"Spinner\"\n  found:    rotation [0.0,1.5,0.0], 88.49")
fireline_failing_scenario(wrong_rect 1 "expected: rectangle [0,0,180,50] (within 0.01) of \"Canvas/Panel/Start\"\n  found:    rectangle [390.0,145.0,180.0,50.0]")
fireline_failing_scenario(wrong_time_scale 1 "expected: time scale 0.5\n  found:    time scale 0.25")
fireline_failing_scenario(wrong_quality 1 "expected: quality {\"shadows\":true}\n  found:    quality {\"level\":0,\"masterTextureLimit\":3,\"name\":\"Full\",\"pixelLightCount\":0,\"shadows\":false}")
fireline_failing_scenario(mixer_unknown_parameter 1 "expected: mixer \"MainMenu\" parameter \"VoiceExpose\" = 1\n  found:    the mixer exposes \"MusicExpose\", \"SoundExpose\", \"SfxExpose\"")
fireline_failing_scenario(bad_mixer_name 2 "bad_mixer_name.json: /steps/0/expect/mixer: expected a mixer's name")
fireline_failing_scenario(wrong_cursor 1 "expected: cursor {\"visible\":false}\n  found:    cursor {\"controlsLocked\":false,\"controlsVisible\":true,\"lockState\":\"none\",\"visible\":true}")
# Scripts' delayed calls and sequences.
fireline_failing_scenario(wrong_invoking 1 "expected: a delayed call of DemoDirector.Quit pending\n  found:    delayed calls pending: \"LoadNext\"")
fireline_failing_scenario(wrong_sequence_count 1 "expected: 2 running sequence(s) \"Countdown\" of DemoCountdown\n  found:    sequences running: \"Countdown\"")
# Class-wide data, read and set by name.
fireline_failing_scenario(wrong_class_data 1 "expected: NewMainMenu.snowMode = true\n  found:    NewMainMenu.snowMode = false")
fireline_failing_scenario(bad_class_data_name 2 "/steps/0/expect/classData: expected registered class data such as \"NewMainMenu.snowMode\" (no \"NewMainMenu.sn0wMode\")")
fireline_failing_scenario(bad_class_data_value 2 "/steps/1/set/value: expected a value for NewMainMenu.snowMode: a boolean, found the string \"yes\"")
# The run's conditions: time scale, load progress, the connection, the ad networks.
fireline_failing_scenario(bad_time_scale 2 "/steps/0/set/timeScale: expected a number from 0 to 100 (as a 32-bit float), found the number -1")
fireline_failing_scenario(bad_load_progress 2 "/steps/0/set/loadProgress: expected a number from 0 to 1 (as a 32-bit float), found the number 1.5")
fireline_failing_scenario(bad_online 2 "/steps/0/set/online: expected true or false, found the string \"off\"")
fireline_failing_scenario(bad_ad_failure 2 "/steps/0/ads/loadFailure: expected \"no fill\", \"network error\", \"internal\", \"invalid request\" or null, found the string \"timeout\"")
fireline_failing_scenario(bad_ad_init_failure 2 "/steps/0/ads/initFailure: expected no initialisation failure on the mobile network")
