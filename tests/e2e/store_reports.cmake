# Files the stores must not take as their own, given to a whole run of the game: each is said on
# stderr in one line without --log, and left as it was.
#   cmake -DFIRELINE=path -DWORK=folder -P store_reports.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{FIRELINE_RUN_DIR} "${WORK}")

function(expect_one_line err text)
  string(REGEX MATCHALL "${text}" found "${err}")
  list(LENGTH found n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "stderr holds ${n} lines with \"${text}\", expected one:\n${err}")
  endif()
endfunction()

# Another program's SQLite file (here a preference store) given as the event store.
execute_process(COMMAND ${FIRELINE} prefs --prefs ${WORK}/other.db set Note string x RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not make the foreign file")
endif()
file(SHA256 ${WORK}/other.db before)
execute_process(COMMAND ${FIRELINE} autoplay --level 0 --events ${WORK}/other.db --prefs ${WORK}/p.db
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "autoplay with a foreign event store: exit ${rc}\n${err}")
endif()
expect_one_line("${err}" "cannot use event store")
file(SHA256 ${WORK}/other.db after)
if(NOT before STREQUAL after OR EXISTS ${WORK}/other.db-wal)
  message(FATAL_ERROR "the foreign file was changed")
endif()

# A preference store that is not valid: moved aside, said once, the run goes on.
file(WRITE ${WORK}/bad.db "TotalCoins=500\n")
execute_process(COMMAND ${FIRELINE} autoplay --level 0 --prefs ${WORK}/bad.db
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "autoplay with an invalid preference store: exit ${rc}\n${err}")
endif()
expect_one_line("${err}" "is not a valid store")
file(READ ${WORK}/bad.db.corrupt kept)
if(NOT kept STREQUAL "TotalCoins=500\n")
  message(FATAL_ERROR "the moved file differs: ${kept}")
endif()

# A plain run says nothing about its stores.
execute_process(COMMAND ${FIRELINE} autoplay --level 0 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "a plain run: exit ${rc}, stderr:\n${err}")
endif()
