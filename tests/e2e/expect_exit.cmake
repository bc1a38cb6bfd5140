# Runs the headless driver and checks that it fails the way it should: the exit status, and a text
# that must appear in what it wrote to stderr (and, if given, one for stdout).
#   cmake -DFIRELINE=path -DEXPECT_CODE=1 -DEXPECT_ERR=text [-DEXPECT_OUT=text] -DARGS=a;b;c -P expect_exit.cmake
execute_process(COMMAND ${FIRELINE} ${ARGS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${rc}" STREQUAL "${EXPECT_CODE}")
  message(FATAL_ERROR "fireline ${ARGS}: exit status ${rc}, expected ${EXPECT_CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "${err}" "${EXPECT_ERR}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "fireline ${ARGS}: stderr lacks \"${EXPECT_ERR}\"\nstderr:\n${err}")
endif()
if(DEFINED EXPECT_OUT)
  string(FIND "${out}" "${EXPECT_OUT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fireline ${ARGS}: stdout lacks \"${EXPECT_OUT}\"\nstdout:\n${out}")
  endif()
endif()
