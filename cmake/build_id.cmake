# Writes OUT: the build's identity, a digest of every source file that decides what a run does
# (the runtime, the packages, the game and the headless driver) and of how they were compiled. A
# replay recorded by one build is refused by another, so that a run is never replayed by code
# that would play it differently. Run at build time whenever one of those files changes.
#   cmake -DROOT=<source dir> -DCONFIG=<compiler and flags> -DOUT=<file> -P build_id.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/app/fireline/*.cpp
     ${ROOT}/app/fireline/*.h)
list(SORT files)
set(all "${CONFIG}\n")
foreach(f ${files})
  file(SHA256 ${ROOT}/${f} h)
  string(APPEND all "${f} ${h}\n")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING ${id} 0 16 id)
set(text "// Written by cmake/build_id.cmake.\nnamespace fl::app {\nconst char* buildId() { return \"${id}\"; }\n}  // namespace fl::app\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
