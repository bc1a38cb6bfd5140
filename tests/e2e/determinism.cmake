# Two runs with the same options print the same transcript; another seed changes what the seeded
# generator draws; a run's temporary store is gone when it ends, and a store named with --prefs is
# kept and read by the next run.
#   cmake -DFIRELINE=path -DSCENARIO=file -DCONTENT=demo-folder -DWORK=folder -P determinism.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/runs")
set(ENV{FIRELINE_RUN_DIR} "${WORK}/runs")

function(run_fireline var)
  execute_process(COMMAND ${FIRELINE} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fireline ${ARGN}: exit status ${rc}\n${out}\n${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_same a b what)
  if(NOT a STREQUAL b)
    file(WRITE "${WORK}/first.txt" "${a}")
    file(WRITE "${WORK}/second.txt" "${b}")
    message(FATAL_ERROR "${what}: the two transcripts differ (kept in ${WORK}/first.txt and second.txt)")
  endif()
endfunction()

run_fireline(a autoplay --content ${CONTENT} --log --dump-prefs)
run_fireline(b autoplay --content ${CONTENT} --log --dump-prefs)
expect_same("${a}" "${b}" "autoplay")
foreach(line "scene 0 Demo" "scene 1 DemoSecond" "click Canvas/Panel/Start taken" "pref DemoVisits int 2" "end quit")
  string(FIND "${a}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "autoplay transcript lacks \"${line}\":\n${a}")
  endif()
endforeach()

run_fireline(c run --scenario "${SCENARIO}" --log --dump-prefs)
run_fireline(d run --scenario "${SCENARIO}" --log --dump-prefs)
expect_same("${c}" "${d}" "run --scenario")

run_fireline(e autoplay --content ${CONTENT} --log --seed 2)
string(REGEX MATCH "Lucky number [0-9]+" lucky1 "${a}")
string(REGEX MATCH "Lucky number [0-9]+" lucky2 "${e}")
if(lucky1 STREQUAL "" OR lucky1 STREQUAL lucky2)
  message(FATAL_ERROR "--seed 2 drew \"${lucky2}\", seed 1 \"${lucky1}\": the seed did not reach the generator")
endif()

file(GLOB left "${WORK}/runs/*")
if(left)
  message(FATAL_ERROR "temporary run folders left behind: ${left}")
endif()

# A named store is used as given and kept: the second run counts on from the first.
run_fireline(f autoplay --content ${CONTENT} --dump-prefs --prefs "${WORK}/kept.db")
run_fireline(g autoplay --content ${CONTENT} --dump-prefs --prefs "${WORK}/kept.db")
string(FIND "${g}" "pref DemoVisits int 4" at)
if(at EQUAL -1 OR NOT EXISTS "${WORK}/kept.db")
  message(FATAL_ERROR "the store named with --prefs was not kept:\n${g}")
endif()
file(REMOVE_RECURSE "${WORK}")
