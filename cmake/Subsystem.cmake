# One object library per subsystem folder. Object libraries (not static archives) keep every unit's
# object file in the final link, so the self-registering unit start/end steps of each unit are never
# dropped by the linker. Because object files do not travel transitively, executables link the whole
# closure of subsystem libraries through orv_link_subsystems().

set(ORV_WARNINGS -Wall -Wextra -Wnon-virtual-dtor -Wsuggest-override -Wimplicit-fallthrough
    -Wmissing-declarations -Werror)
# g++ 12 reports overlapping copies inside std::string's operator+ that cannot happen (GCC bug 105329)
# in optimised builds; the check is left to newer compilers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORV_WARNINGS -Wno-restrict)
endif()

# add_subsystem_library(<name> [DEPS <subsystem>...] [LIBS <library>...])
# Sources: every .cpp/.c below the current folder except tests/.
function(add_subsystem_library name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  add_library(orv_${name} OBJECT ${srcs})
  target_include_directories(orv_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(orv_${name} PRIVATE ${ORV_WARNINGS})
  set(closure ${name})
  foreach(dep IN LISTS A_DEPS)
    target_link_libraries(orv_${name} PUBLIC orv_${dep})
    get_property(dep_closure GLOBAL PROPERTY ORV_CLOSURE_${dep})
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  if(A_LIBS)
    target_link_libraries(orv_${name} PUBLIC ${A_LIBS})
  endif()
  set_property(GLOBAL PROPERTY ORV_CLOSURE_${name} ${closure})
endfunction()

# Links a subsystem library and everything it needs directly into an executable.
function(orv_link_subsystems target name)
  get_property(closure GLOBAL PROPERTY ORV_CLOSURE_${name})
  foreach(lib IN LISTS closure)
    target_link_libraries(${target} PRIVATE orv_${lib})
  endforeach()
endfunction()

# The tsan preset names a suppressions file (races wholly inside Mesa's driver). Its text is compiled
# into every test program as the sanitizer's default suppressions, so it holds however the program is
# started: by ctest, by hand, or as the child process a test starts.
if(ORV_TSAN_SUPPRESSIONS)
  file(READ "${ORV_TSAN_SUPPRESSIONS}" ORV_TSAN_SUPPRESSIONS_TEXT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORV_TSAN_SUPPRESSIONS}")
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/TsanSuppressions.cpp" CONTENT
"// Made by cmake/Subsystem.cmake from @ORV_TSAN_SUPPRESSIONS@.
extern \"C\" const char* __tsan_default_suppressions();
extern \"C\" const char* __tsan_default_suppressions() {
  return R\"supp(@ORV_TSAN_SUPPRESSIONS_TEXT@)supp\";
}
" @ONLY)
endif()

# add_subsystem_test(<name>): one test executable from tests/*.cpp of the current folder.
function(add_subsystem_test name)
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_compile_options(${name}_tests PRIVATE ${ORV_WARNINGS})
  orv_link_subsystems(${name}_tests ${name})
  target_link_libraries(${name}_tests PRIVATE orv_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
      ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(ORV_TSAN_SUPPRESSIONS)
    target_sources(${name}_tests PRIVATE ${CMAKE_BINARY_DIR}/generated/TsanSuppressions.cpp)
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
                                  ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
endfunction()
