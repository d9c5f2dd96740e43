# The fuzz targets: every <name>_fuzz.cpp of this folder is one, linked with the subsystems it needs.
# Two builds make them. fuzz/CMakeLists.txt builds them with clang's libFuzzer, the fuzzing programs
# (orv_add_fuzz_targets(LIBFUZZER)). The main build's tests build them with StandaloneFuzzMain.cpp
# in place of libFuzzer, which runs a target once over each file it is given
# (orv_add_fuzz_targets(STANDALONE)): every CI run compiles and links every target with the
# project's compiler and runs it over its seed corpus, fuzz/corpus/<name without _fuzz>, so a target
# cannot stop compiling unseen while no one fuzzes.
set(ORV_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(ORV_FUZZ_SOURCE_ROOT ${ORV_FUZZ_DIR} DIRECTORY)

function(orv_add_fuzz_targets mode)
  file(GLOB targets CONFIGURE_DEPENDS ${ORV_FUZZ_DIR}/*_fuzz.cpp)
  if(NOT mode STREQUAL "LIBFUZZER")
    # The driver is compiled once and linked into every target.
    add_library(orv_fuzz_driver OBJECT ${ORV_FUZZ_DIR}/StandaloneFuzzMain.cpp)
    target_compile_options(orv_fuzz_driver PRIVATE ${ORV_WARNINGS})
  endif()
  foreach(src IN LISTS targets)
    get_filename_component(name ${src} NAME_WE)
    if(mode STREQUAL "LIBFUZZER")
      add_executable(${name} ${src})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
      add_executable(${name} ${src} $<TARGET_OBJECTS:orv_fuzz_driver>)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
      # A target without a corpus folder, or with an empty one, fails its test: the driver refuses
      # a run without input.
      string(REGEX REPLACE "_fuzz$" "" corpus ${name})
      add_test(NAME fuzz.${name} COMMAND ${name} ${ORV_FUZZ_DIR}/corpus/${corpus})
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
    endif()
    target_compile_options(${name} PRIVATE ${ORV_WARNINGS})
    # The files a fuzzed show or skin may name from a real show (fuzz/FuzzShow.h).
    target_compile_definitions(${name} PRIVATE ORV_FUZZ_EXAMPLE_SHOW="${ORV_FUZZ_SOURCE_ROOT}/examples/demo")
    # The packed-show reader needs the show loading subsystem, the glyph streams and the rasterizer the
    # text subsystem, the navigation bars the player's library, the generator and shadow names the
    # generators, the sound readers and the GIF clips the media subsystem, the parameter strings the
    # dialogs, the navigation panel, the music layout and the slide objects the engine (with the
    # player's bar kinds for the panel), the button skins the generators, the button presets the
    # wizard; the others storage and imaging.
    if(name MATCHES "^Nav(Bar|Panel)")
      orv_link_subsystems(${name} player)
      # Clang calls the atomics library for the engine's std::atomic of a two-field size.
      target_link_libraries(${name} PRIVATE atomic)
    elseif(name MATCHES "^(MusicLayout|SlideObjects)")
      orv_link_subsystems(${name} engine)
      target_link_libraries(${name} PRIVATE atomic)
    elseif(name MATCHES "^BtnPresets")
      orv_link_subsystems(${name} wizard)
      target_link_libraries(${name} PRIVATE atomic)
    elseif(name MATCHES "^qxZyl")
      orv_link_subsystems(${name} loading)
    elseif(name MATCHES "^(generators|shadows|ButtonSkin)")
      orv_link_subsystems(${name} generators)
    elseif(name MATCHES "^(qxAudio|qxComposite|GifVideoSource)")
      orv_link_subsystems(${name} media)
    elseif(name MATCHES "^FFMpegDll2")
      orv_link_subsystems(${name} media)
      orv_use_platform_headers(${name} media_ff)
    elseif(name MATCHES "^(qxGlyph|qxRasterizer)")
      orv_link_subsystems(${name} text)
    elseif(name MATCHES "^qxParamList")
      orv_link_subsystems(${name} dialogs)
    elseif(name MATCHES "^qxFrameMemo")
      orv_link_subsystems(${name} textedit)
      # Its window's GL context comes from Mesa, its text from the installed fonts.
      orv_mesa_leak_suppressions(${name} FONTCONFIG)
    else()
      orv_link_subsystems(${name} storage)
      orv_link_subsystems(${name} imaging)
    endif()
  endforeach()
  if(NOT mode STREQUAL "LIBFUZZER")
    # The driver itself: without input (nothing named, an empty folder, a missing one) it fails and
    # says why. Any target serves; the rasterizer's links the fewest subsystems.
    add_test(NAME fuzz.StandaloneDriverRefusesNoInput
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:qxRasterizer_fuzz>
                     -DWORK=${CMAKE_BINARY_DIR}/fuzz/no-input -P ${ORV_FUZZ_DIR}/NoInputCheck.cmake)
  endif()
endfunction()
