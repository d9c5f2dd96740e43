# Run by ctest (see cmake/TestSuites.cmake) when a test program is newer than its list of suites:
# asks the program for its tests and writes ORV_SUITES_LIST, one add_test for each suite. The list is
# written beside it and renamed into place, so two ctest runs that start together each read a whole
# list.
execute_process(
  COMMAND ${ORV_SUITES_LAUNCHER} "${ORV_SUITES_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${ORV_SUITES_WORKDIR}"
  TIMEOUT 60
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)

set(name_failed "${ORV_SUITES_PREFIX}.LISTING_FAILED")
if(NOT status EQUAL 0)
  # A program that cannot list its tests is one failing test that says why, not a run without them.
  message(WARNING "${ORV_SUITES_PROGRAM} --gtest_list_tests: ${status}\n${errors}")
  add_test("${name_failed}" sh -c "echo 'listing the tests of ${ORV_SUITES_PROGRAM} failed: ${status}'; exit 1")
  return()
endif()

string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  [A-Za-z0-9_/]+" AND suite)
    # A suite counts once it has a test (the program may print other lines before its listing).
    list(APPEND suites "${suite}")
    set(suite "")
  endif()
endforeach()

set(launcher "")
if(ORV_SUITES_LAUNCHER)
  set(launcher "[==[${ORV_SUITES_LAUNCHER}]==]")
endif()
set(text "# Made by cmake/TestSuitesList.cmake from ${ORV_SUITES_PROGRAM} --gtest_list_tests.\n")
foreach(suite IN LISTS suites)
  set(name "${ORV_SUITES_PREFIX}.${suite}")
  string(APPEND text "add_test([==[${name}]==] ${launcher} [==[${ORV_SUITES_PROGRAM}]==] "
                     "[==[--gtest_filter=${suite}.*]==])\n"
                     "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
                     "[==[${ORV_SUITES_WORKDIR}]==]${ORV_SUITES_PROPERTIES})\n")
  if(ORV_SUITES_LOADED AND suite MATCHES "${ORV_SUITES_LOADED}")
    # These run one at a time and are the longest of all, so they start first: the other tests fill
    # the remaining processors meanwhile instead of leaving them idle while the last of these run
    # after each other. ctest orders by what it measured in an earlier run where it has that, and
    # by COST in a build folder's first run.
    string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES RESOURCE_LOCK orv_machine_load "
                       "COST 1000)\n")
  endif()
endforeach()
string(RANDOM LENGTH 12 tag)
file(WRITE "${ORV_SUITES_LIST}.${tag}" "${text}")
file(RENAME "${ORV_SUITES_LIST}.${tag}" "${ORV_SUITES_LIST}")
