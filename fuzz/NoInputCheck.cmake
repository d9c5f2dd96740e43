# Runs the standalone fuzz driver PROGRAM without input, in each way a test could give it none: no
# argument, an empty folder, a folder that does not exist (made and removed under WORK). Each run
# must end with a non-zero status and say on standard error why; any run that passes is an error.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/empty)

set(cases "nothing named" "an empty folder" "a missing folder")
set(args_0 "")
set(args_1 "${WORK}/empty")
set(args_2 "${WORK}/missing")
set(says_0 "no input: name the seed files")
set(says_1 "no input ran: the folders named hold no file")
set(says_2 "cannot read ${WORK}/missing")

set(failures "")
set(i 0)
foreach(case IN LISTS cases)
  execute_process(COMMAND ${PROGRAM} ${args_${i}} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    string(APPEND failures "${case}: the driver passed (${out})\n")
  elseif(NOT status MATCHES "^[0-9]+$")
    string(APPEND failures "${case}: the driver did not end by itself (${status})\n")
  else()
    string(FIND "${err}" "${says_${i}}" at)
    if(at EQUAL -1)
      string(APPEND failures "${case}: status ${status}, but standard error does not say \"${says_${i}}\": ${err}\n")
    endif()
  endif()
  math(EXPR i "${i} + 1")
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
