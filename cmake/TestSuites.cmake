# orv_add_test_suites(<target> <prefix> [LOADED <regex>] [PROPERTIES <name> <value>...]): one ctest
# test for each GoogleTest suite of a test program, named <prefix>.<suite> and run as the program with
# --gtest_filter=<suite>.*, through the program's launcher (its CROSSCOMPILING_EMULATOR), with the
# test properties given. The suites whose names match LOADED measure timing on a machine they load
# themselves (test::TBusyCores) or by the sound they record: they hold the resource lock
# "orv_machine_load", so that no two of them run at once and each meets the load it makes, not a
# second one's on top. Being the longest and run one after another, they also start first (COST).
#
# A test program is started once for each suite rather than once for each test: most tests take a
# few milliseconds, and starting a sanitized program of some hundred megabytes costs a third of a
# second of CPU time, which over four thousand tests was most of the run on two cores. The suites
# are listed when ctest starts and the program (or this file's settings, or the lister) is newer than its list
# (cmake/TestSuitesList.cmake), so a test added to a program needs no new configure run.
function(orv_add_test_suites target prefix)
  cmake_parse_arguments(A "" "LOADED" "PROPERTIES" ${ARGN})
  set(properties "")
  foreach(item IN LISTS A_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  get_target_property(launcher ${target} CROSSCOMPILING_EMULATOR)
  if(NOT launcher)
    set(launcher "")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(ORV_SUITES_PROGRAM \"$<TARGET_FILE:${target}>\")
set(ORV_SUITES_LIST \"${list_file}\")
set(ORV_SUITES_PREFIX \"${prefix}\")
set(ORV_SUITES_LAUNCHER \"${launcher}\")
set(ORV_SUITES_WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(ORV_SUITES_PROPERTIES \"${properties}\")
set(ORV_SUITES_LOADED \"${A_LOADED}\")
if(NOT EXISTS \"\${ORV_SUITES_PROGRAM}\")
  add_test(\"${prefix}.NOT_BUILT\" \"\${ORV_SUITES_PROGRAM}\")
elseif(NOT EXISTS \"\${ORV_SUITES_LIST}\" OR \"\${ORV_SUITES_PROGRAM}\" IS_NEWER_THAN \"\${ORV_SUITES_LIST}\"
       OR \"${include_file}\" IS_NEWER_THAN \"\${ORV_SUITES_LIST}\"
       OR \"${PROJECT_SOURCE_DIR}/cmake/TestSuitesList.cmake\" IS_NEWER_THAN \"\${ORV_SUITES_LIST}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuitesList.cmake\")
endif()
if(EXISTS \"\${ORV_SUITES_LIST}\")
  include(\"\${ORV_SUITES_LIST}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
