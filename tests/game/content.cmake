# The committed scene and mixer files must be what content/tools/make_scenes.py writes, so an edit
# to its tables that was not run, or a hand edit of its output, fails the suite.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME content_generated_files_current
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/content/tools/make_scenes.py --check)
  set_tests_properties(content_generated_files_current PROPERTIES TIMEOUT 60)
else()
  message(WARNING "python3 not found: the check of the generated content files is not run")
endif()
# The player's templates and animation controllers likewise (content/tools/make_range.py).
if(Python3_Interpreter_FOUND)
  add_test(NAME content_range_files_current
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/content/tools/make_range.py --check)
  set_tests_properties(content_range_files_current PROPERTIES TIMEOUT 60)
  # And the campaign soldier's (content/tools/make_soldiers.py).
  add_test(NAME content_soldier_template_current
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/content/tools/make_soldiers.py --check)
  set_tests_properties(content_soldier_template_current PROPERTIES TIMEOUT 60)
endif()
# And the vehicles' and troops' templates (content/tools/make_vehicles.py).
if(Python3_Interpreter_FOUND)
  add_test(NAME content_vehicle_templates_current
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/content/tools/make_vehicles.py --check)
  set_tests_properties(content_vehicle_templates_current PROPERTIES TIMEOUT 60)
endif()
# And the team match's scenes and soldiers (content/tools/make_teammatch.py).
if(Python3_Interpreter_FOUND)
  add_test(NAME content_teammatch_files_current
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/content/tools/make_teammatch.py --check)
  set_tests_properties(content_teammatch_files_current PROPERTIES TIMEOUT 60)
endif()
