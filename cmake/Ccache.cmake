# ccache as compiler launcher when it is installed. The base dir and the no-hashdir switch make a
# fresh clone in another folder hit the same cache entries.
find_program(ORV_CCACHE ccache)
# The fuzz build's project is a sub-folder (fuzz/) that compiles the whole tree: its base is the tree's.
if(ORV_CCACHE)
  set(_basedir ${PROJECT_SOURCE_DIR})
  if(ORV_SOURCE_ROOT)
    get_filename_component(_basedir ${ORV_SOURCE_ROOT} ABSOLUTE)
  endif()
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${_basedir} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros ${ORV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
