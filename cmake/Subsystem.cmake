# One object library per subsystem folder. Object libraries (not static archives) keep every unit's
# object file in the final link, so the self-registering unit start/end steps of each unit are never
# dropped by the linker. Because object files do not travel transitively, executables link the whole
# closure of subsystem libraries through orv_link_subsystems().
#
# With ORV_SHARED_SUBSYSTEMS (the test preset) each object library is also made into a shared library,
# orv_<name>_shared, from the same objects, and the test, benchmark, fuzz and tool programs link those:
# the code of a subsystem then lies on disk once instead of once in each of the hundred programs the
# test build links (about 13 GB of executables with the sanitizers, more than a CI machine may have
# free), and each program links in a moment. A shared library keeps every unit too, so the unit steps
# register as before; their order is the ranks' in any case. The player program links the objects
# themselves (orv_link_subsystems(... OBJECTS)), so the program the tests run is built as it ships.
option(ORV_SHARED_SUBSYSTEMS "Test, benchmark and fuzz programs link the subsystems as shared libraries" OFF)
if(ORV_SHARED_SUBSYSTEMS)
  # The objects go into shared libraries; calls inside a library stay direct (nothing of ours is
  # meant to be interposed).
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fno-semantic-interposition)
endif()

# The shared library of the object library orv_<name>, linked with the shared libraries of Deps (so
# that the loader starts them first) and with the third-party libraries the objects call.
function(_orv_shared_library name)
  if(NOT ORV_SHARED_SUBSYSTEMS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  add_library(orv_${name}_shared SHARED)
  # Linked directly, the object library gives the shared one its objects; PUBLIC, its usage
  # requirements (include folders, definitions) reach every program that links the shared one.
  target_link_libraries(orv_${name}_shared PUBLIC orv_${name})
  set_target_properties(orv_${name}_shared PROPERTIES OUTPUT_NAME orv_${name})
  foreach(dep IN LISTS A_DEPS)
    target_link_libraries(orv_${name}_shared PUBLIC orv_${dep}_shared)
  endforeach()
  if(A_LIBS)
    target_link_libraries(orv_${name}_shared PRIVATE ${A_LIBS})
  endif()
endfunction()

set(ORV_WARNINGS -Wall -Wextra -Wnon-virtual-dtor -Wsuggest-override -Wimplicit-fallthrough
    -Wmissing-declarations -Werror)
# g++ 12 reports overlapping copies inside std::string's operator+ that cannot happen (GCC bug 105329)
# in optimised builds; the check is left to newer compilers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORV_WARNINGS -Wno-restrict)
endif()

# Compile options for the code of the tests and benchmarks alone (the test programs' own units, the
# shared test support), after the build's own flags. The test preset builds that code with -Og and
# without the undefined-behaviour checks: the program's code keeps both sanitizers and its own
# optimisation, and the test code, more than half of what the test build compiles, builds in about
# half the time (-O0 would save a little more, but tests that count samples or pixels in loops of
# their own ran six times slower with it). The tsan preset builds it with -Og too, and with the thread
# checker (races of the tests' own threads are races all the same): at the preset's -O1, g++ 12's
# optimiser reported copies out of bounds inside std::string's operator+ in test bodies that make no
# such copy (-Warray-bounds), and the build stopped.
set(ORV_TEST_CODE_OPTIONS "" CACHE STRING "Compile options for test and benchmark code only")

# The roles of the targets for the flag check (scripts/check_compile_flags.py, run by test.sh after
# the configure step): the units of a target named by orv_test_code build with the preset's flags
# followed by ORV_TEST_CODE_OPTIONS, those of a target named by orv_own_compile_flags with flags of
# their own for the reason given, and every other unit with the preset's flags alone.
# Test code goes into executables only: it is built as the compiler's default code for them, without
# -fPIC, so that the test programs' units fit the precompiled header of testsupport/.
# _REENTRANT, which SDL's flags and -pthread define and the C library's headers test, is defined for all
# of it alike for the same reason.
function(orv_test_code target)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS} ${ORV_TEST_CODE_OPTIONS})
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  set_property(GLOBAL APPEND PROPERTY ORV_TEST_CODE_TARGETS ${target})
endfunction()
function(orv_own_compile_flags target reason)
  set_property(GLOBAL APPEND PROPERTY ORV_OWN_FLAG_TARGETS ${target})
  set_property(GLOBAL PROPERTY ORV_OWN_FLAGS_REASON_${target} "${reason}")
endfunction()
# Programs that open GL contexts carry Mesa's leak suppressions (testsupport/MesaLeakSuppressions.cpp:
# the leak checker reads them from the program itself, not from a library). The unit is compiled once
# for each variant and its object linked into every such program. FONTCONFIG: fontconfig's lifelong
# configuration is left out of the report too (programs that measure text in the installed fonts).
get_filename_component(ORV_TREE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
function(orv_mesa_leak_suppressions target)
  cmake_parse_arguments(A "FONTCONFIG" "" "" ${ARGN})
  set(lib orv_mesa_leak_suppressions)
  if(A_FONTCONFIG)
    set(lib orv_mesa_fontconfig_leak_suppressions)
  endif()
  if(NOT TARGET ${lib})
    add_library(${lib} OBJECT ${ORV_TREE_ROOT}/testsupport/MesaLeakSuppressions.cpp)
    orv_test_code(${lib})
    if(A_FONTCONFIG)
      target_compile_definitions(${lib} PRIVATE ORV_SUPPRESS_FONTCONFIG_LEAKS)
    endif()
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
endfunction()
# Writes the roles into the build folder (compile_flag_roles.json); called once all targets exist.
function(orv_write_compile_flag_roles)
  get_property(test_code GLOBAL PROPERTY ORV_TEST_CODE_TARGETS)
  get_property(own GLOBAL PROPERTY ORV_OWN_FLAG_TARGETS)
  set(json "{\n  \"test_code\": [")
  set(sep "")
  foreach(target IN LISTS test_code)
    string(APPEND json "${sep}\n    \"${target}\"")
    set(sep ",")
  endforeach()
  string(APPEND json "\n  ],\n  \"own_flags\": {")
  set(sep "")
  foreach(target IN LISTS own)
    get_property(reason GLOBAL PROPERTY ORV_OWN_FLAGS_REASON_${target})
    string(REPLACE "\"" "'" reason "${reason}")
    string(APPEND json "${sep}\n    \"${target}\": \"${reason}\"")
    set(sep ",")
  endforeach()
  string(APPEND json "\n  }\n}\n")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/compile_flag_roles.json CONTENT "${json}" @ONLY)
endfunction()

# Platform sub-folders: the only places whose units include the headers of a platform library, each
# named for the library it wraps (app/sdl/, render3d/gl/, text/ft/, imaging/heif/, media/ff/...).
# add_subsystem_library leaves a sub-folder of one of these names out of the subsystem's library;
# add_platform_library makes it a library of its own. A new library's folder name is added here.
set(ORV_PLATFORM_FOLDERS sdl gl ft heif lcms icu ffmpeg ff)

# The headers of the platform libraries, each of which a portable unit meets as an #error in place of
# the real one: the fence stands first on every portable library's include path, so such an include
# fails to compile even where the library's headers sit in a system folder. Platform libraries and
# test programs do not see the fence.
set(ORV_PLATFORM_FENCE ${PROJECT_BINARY_DIR}/platform-fence)
function(_orv_fence_headers library)
  foreach(header IN LISTS ARGN)
    set(text "#error \"<${header}> is a header of ${library}: portable units reach the platform through their subsystem's porting header\"\n")
    file(CONFIGURE OUTPUT ${ORV_PLATFORM_FENCE}/${header} CONTENT "${text}")
  endforeach()
endfunction()
_orv_fence_headers("SDL2 (app/sdl/, media/sdl/)" SDL.h SDL2/SDL.h SDL_video.h SDL_events.h SDL_audio.h
                   SDL_syswm.h)
_orv_fence_headers("OpenGL (render3d/gl/)" GL/gl.h GL/glcorearb.h GL/glext.h GL/glx.h EGL/egl.h
                   EGL/eglext.h GLES2/gl2.h GLES3/gl3.h)
_orv_fence_headers("FreeType (text/ft/)" ft2build.h freetype/freetype.h freetype2/ft2build.h)
_orv_fence_headers("HarfBuzz (text/ft/)" hb.h hb-ft.h harfbuzz/hb.h harfbuzz/hb-ft.h)
_orv_fence_headers("fontconfig (text/ft/)" fontconfig/fontconfig.h)
_orv_fence_headers("libheif (imaging/heif/)" libheif/heif.h)
_orv_fence_headers("Little CMS (imaging/lcms/)" lcms2.h)
_orv_fence_headers("ICU (foundation/icu/)" unicode/utypes.h unicode/ustring.h unicode/unorm2.h
                   unicode/uchar.h unicode/ucol.h unicode/utf16.h unicode/unistr.h)
_orv_fence_headers("FFmpeg (media/ff/)" libavcodec/avcodec.h libavformat/avformat.h
                   libavutil/avutil.h libavutil/frame.h libavutil/imgutils.h libswscale/swscale.h
                   libswresample/swresample.h libavfilter/avfilter.h libavdevice/avdevice.h)
_orv_fence_headers("Xlib (app/sdl/)" X11/Xlib.h X11/Xutil.h X11/Xatom.h)

# The named headers above stand in for the libraries' whole folders, wherever the compiler finds them
# without an include path of the library's own (<SDL2/SDL_timer.h>, <GL/glu.h>...): every header
# present in such a folder is fenced as well.
function(_orv_fence_folders library)
  foreach(folder IN LISTS ARGN)
    foreach(root IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
      file(GLOB_RECURSE present RELATIVE ${root} ${root}/${folder}/*.h)
      _orv_fence_headers("${library}" ${present})
    endforeach()
  endforeach()
endfunction()
_orv_fence_folders("SDL2 (app/sdl/, media/sdl/)" SDL2)
_orv_fence_folders("OpenGL (render3d/gl/)" GL EGL GLES GLES2 GLES3 KHR)
_orv_fence_folders("FreeType (text/ft/)" freetype2)
_orv_fence_folders("HarfBuzz (text/ft/)" harfbuzz)
_orv_fence_folders("fontconfig (text/ft/)" fontconfig)
_orv_fence_folders("libheif (imaging/heif/)" libheif)
_orv_fence_folders("ICU (foundation/icu/)" unicode)
_orv_fence_folders("FFmpeg (media/ff/)" libavcodec libavformat libavutil libswscale libswresample
                   libavfilter libavdevice)
_orv_fence_folders("Xlib (app/sdl/)" X11)

# The headers of the back ends (the platform sub-folders of the subsystems: app/sdl/, media/ff/...) are
# fenced the same way: a portable unit, or a unit of one back end, that includes a header of a back
# end meets an #error in its place. Back ends meet each other and portable code only through the
# porting headers. Portable libraries see every back end's header fenced (in the platform fence); a
# back end sees every header but its own folder's fenced (its fence folder, made by
# add_platform_library, comes first on its include path).
set(ORV_BACKEND_FENCE ${PROJECT_BINARY_DIR}/backend-fence)
file(REMOVE_RECURSE ${ORV_BACKEND_FENCE})
set(ORV_BACKEND_HEADERS)
foreach(sub IN LISTS ORV_PLATFORM_FOLDERS)
  file(GLOB found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/${sub}/*.h
       ${PROJECT_SOURCE_DIR}/*/*/${sub}/*.h)
  foreach(header IN LISTS found)
    if(NOT header MATCHES "^(build|bench|fuzz|tools)/" AND NOT header MATCHES "(^|/)tests/")
      list(APPEND ORV_BACKEND_HEADERS ${header})
    endif()
  endforeach()
endforeach()
# Writes the fence headers for every back-end header outside Own (a folder relative to the source
# root, or empty) into Fence.
function(_orv_fence_backend_headers fence own)
  foreach(header IN LISTS ORV_BACKEND_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    if(folder STREQUAL own)
      continue()
    endif()
    if(own)
      set(text "#error \"${header}\" is a header of the back end ${folder}/: the back end ${own}/ reaches it only through the porting header of its subsystem\n")
    else()
      set(text "#error \"${header}\" is a header of the back end ${folder}/: portable units reach it only through the porting header of its subsystem\n")
    endif()
    file(CONFIGURE OUTPUT ${fence}/${header} CONTENT "${text}")
  endforeach()
endfunction()
_orv_fence_backend_headers(${ORV_PLATFORM_FENCE} "")

# The sources of a library: every .cpp/.c below Dir except tests/ and, with the option PORTABLE, the
# platform sub-folders directly below Dir.
function(_orv_library_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(kept)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${dir} ${src})
    string(REGEX MATCH "^[^/]+/" top "${rel}")
    string(REGEX REPLACE "/$" "" top "${top}")
    if(rel MATCHES "(^|/)tests/")
      continue()
    endif()
    if(ARGV2 STREQUAL "PORTABLE" AND top AND top IN_LIST ORV_PLATFORM_FOLDERS)
      continue()
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# A platform sub-folder that no add_platform_library built would silently drop its units.
function(_orv_require_platform_library subsystem sub dir)
  if(NOT TARGET orv_${subsystem}_${sub})
    message(FATAL_ERROR "${dir}/${sub}/ is a platform sub-folder: add_platform_library(${sub} LIBS ...) in "
                        "${dir}/CMakeLists.txt builds it")
  endif()
endfunction()

# add_subsystem_library(<name> [DEPS <subsystem>...] [LIBS <library>...])
# Sources: every .cpp/.c below the current folder except tests/ and the platform sub-folders. The
# library's own units are portable: they see the fence, not the platform libraries' headers.
function(add_subsystem_library name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  _orv_library_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} PORTABLE)
  add_library(orv_${name} OBJECT ${srcs})
  target_include_directories(orv_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_include_directories(orv_${name} BEFORE PRIVATE ${ORV_PLATFORM_FENCE})
  target_compile_options(orv_${name} PRIVATE ${ORV_WARNINGS})
  set(closure ${name})
  foreach(dep IN LISTS A_DEPS)
    # A folder not added yet would reach the link as a bare -lorv_<dep> and fail there, far from here.
    if(NOT TARGET orv_${dep})
      message(FATAL_ERROR "add_subsystem_library(${name}): subsystem ${dep} is not built yet; add its "
                          "folder before this one")
    endif()
    target_link_libraries(orv_${name} PUBLIC orv_${dep})
    get_property(dep_closure GLOBAL PROPERTY ORV_CLOSURE_${dep})
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  if(A_LIBS)
    target_link_libraries(orv_${name} PUBLIC ${A_LIBS})
  endif()
  set_property(GLOBAL PROPERTY ORV_CLOSURE_${name} ${closure})
  set_property(DIRECTORY PROPERTY ORV_SUBSYSTEM ${name})
  _orv_shared_library(${name} DEPS ${A_DEPS} LIBS ${A_LIBS})
  foreach(sub IN LISTS ORV_PLATFORM_FOLDERS)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      # A deferred call reads its arguments when it runs: they are written in as text now.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _orv_require_platform_library [[${name}]] [[${sub}]] [[${CMAKE_CURRENT_SOURCE_DIR}]])")
    endif()
  endforeach()
endfunction()

# add_platform_library(<sub> [DEPS <subsystem>...] [LIBS <library>...])
# The platform sub-folder <sub> of the current subsystem's folder as a library of its own,
# orv_<subsystem>_<sub>: every .cpp/.c below <sub>/. It builds on its subsystem and on DEPS (portable
# subsystems; never another platform library). The include folders and libraries of LIBS are PRIVATE
# to it: only its own units see the platform's headers, and the libraries reach the link of every
# executable that links it. It is a back end of its subsystem: every executable that links the
# subsystem links it too, and its unit starts fill the hooks of the subsystem's porting header.
function(add_platform_library sub)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  get_property(subsystem DIRECTORY PROPERTY ORV_SUBSYSTEM)
  if(NOT subsystem)
    message(FATAL_ERROR "add_platform_library(${sub}) comes after add_subsystem_library in the same folder")
  endif()
  if(NOT sub IN_LIST ORV_PLATFORM_FOLDERS)
    message(FATAL_ERROR "add_platform_library(${sub}): name the folder in ORV_PLATFORM_FOLDERS "
                        "(cmake/Subsystem.cmake) first")
  endif()
  set(name ${subsystem}_${sub})
  _orv_library_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  if(NOT srcs)
    message(FATAL_ERROR "add_platform_library(${sub}): ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/ has no sources")
  endif()
  add_library(orv_${name} OBJECT ${srcs})
  target_compile_options(orv_${name} PRIVATE ${ORV_WARNINGS})
  # The headers of every other back end are fenced.
  file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  _orv_fence_backend_headers(${ORV_BACKEND_FENCE}/${name} ${own})
  target_include_directories(orv_${name} BEFORE PRIVATE ${ORV_BACKEND_FENCE}/${name})
  get_property(platform_libraries GLOBAL PROPERTY ORV_PLATFORM_LIBRARY_NAMES)
  set(closure ${name})
  foreach(dep IN LISTS subsystem A_DEPS)
    if(dep IN_LIST platform_libraries)
      message(FATAL_ERROR "add_platform_library(${sub}): ${dep} is a platform library; back ends meet "
                          "each other only through portable interfaces")
    endif()
    target_link_libraries(orv_${name} PUBLIC orv_${dep})
    get_property(dep_closure GLOBAL PROPERTY ORV_CLOSURE_${dep})
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  if(A_LIBS)
    target_link_libraries(orv_${name} PRIVATE ${A_LIBS})
  endif()
  set_property(GLOBAL PROPERTY ORV_CLOSURE_${name} ${closure})
  set_property(GLOBAL PROPERTY ORV_PLATFORM_LIBS_${name} ${A_LIBS})
  _orv_shared_library(${name} DEPS ${subsystem} ${A_DEPS} LIBS ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ORV_BACKENDS_${subsystem} ${name})
  set_property(GLOBAL APPEND PROPERTY ORV_PLATFORM_LIBRARY_NAMES ${name})
endfunction()

# Links a subsystem library and everything it needs directly into an executable: the subsystems it
# builds on and the back ends of each of them (with what those build on). With ORV_SHARED_SUBSYSTEMS
# the program links their shared libraries, unless OBJECTS is given.
function(orv_link_subsystems target name)
  cmake_parse_arguments(A "OBJECTS" "" "" ${ARGN})
  set(suffix "")
  if(ORV_SHARED_SUBSYSTEMS AND NOT A_OBJECTS)
    set(suffix "_shared")
    # Nothing calls a back end by name (its unit start fills its subsystem's hooks): each library
    # is kept in the program's list of needed libraries all the same.
    target_link_options(${target} PRIVATE LINKER:--no-as-needed)
  endif()
  get_property(pending GLOBAL PROPERTY ORV_CLOSURE_${name})
  if(NOT pending)
    message(FATAL_ERROR "orv_link_subsystems(${target} ${name}): no subsystem library ${name}")
  endif()
  set(linked)
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST linked)
      continue()
    endif()
    list(APPEND linked ${lib})
    target_link_libraries(${target} PRIVATE orv_${lib}${suffix})
    get_property(backends GLOBAL PROPERTY ORV_BACKENDS_${lib})
    foreach(backend IN LISTS backends)
      get_property(backend_closure GLOBAL PROPERTY ORV_CLOSURE_${backend})
      list(APPEND pending ${backend_closure})
    endforeach()
  endwhile()
endfunction()

# Lets a test, benchmark or fuzz program include the headers of platform libraries (the platform
# libraries named, such as app_sdl): it gets their third-party include folders and libraries. The
# program must link their subsystems as well.
function(orv_use_platform_headers target)
  foreach(backend IN LISTS ARGN)
    if(NOT TARGET orv_${backend})
      message(FATAL_ERROR "orv_use_platform_headers(${target}): no platform library ${backend}")
    endif()
    get_property(libs GLOBAL PROPERTY ORV_PLATFORM_LIBS_${backend})
    if(libs)
      target_link_libraries(${target} PRIVATE ${libs})
    endif()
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
  # Compiled once; its object goes into each program.
  add_library(orv_tsan_suppressions OBJECT ${CMAKE_BINARY_DIR}/generated/TsanSuppressions.cpp)
endif()

# add_subsystem_test(<name> [PLATFORM <platform library>...]): one test executable from tests/*.cpp of
# the current folder, linked with the subsystem, what it needs and their back ends. The tests may
# include the headers of the platform libraries named after PLATFORM (app_sdl, render3d_gl...).
# LOADED <regex> names the suites that load the machine themselves or time recorded sound
# (cmake/TestSuites.cmake).
function(add_subsystem_test name)
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LOADED" "PLATFORM" ${ARGN})
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  orv_test_code(${name}_tests)
  target_precompile_headers(${name}_tests REUSE_FROM orv_testsupport)
  orv_link_subsystems(${name}_tests ${name})
  orv_use_platform_headers(${name}_tests ${A_PLATFORM})
  target_link_libraries(${name}_tests PRIVATE orv_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
      ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(ORV_TSAN_SUPPRESSIONS)
    target_sources(${name}_tests PRIVATE $<TARGET_OBJECTS:orv_tsan_suppressions>)
  endif()
  # Every test program starts through the launcher (scripts/run_test.sh says why).
  set_target_properties(${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/run_test.sh)
  orv_add_test_suites(${name}_tests ${name} LOADED "${A_LOADED}"
                      PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
                                 ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
endfunction()
