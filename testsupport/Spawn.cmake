# Starting another program (Spawn.h), for the tests and the benchmarks alike (a benchmark build has no
# test support): no GoogleTest in it.
add_library(orv_spawn STATIC ${CMAKE_CURRENT_LIST_DIR}/Spawn.cpp)
target_include_directories(orv_spawn PUBLIC ${PROJECT_SOURCE_DIR})
orv_test_code(orv_spawn)
