# orv_embed_resources(<target> <file> <symbol> [<file> <symbol>]...)
# Compiles each binary file (relative to the current source folder) into <target> as a byte array.
# The build writes, from the file itself, generated/resources/<symbol>.h declaring
# `std::span<const uint8_t> orv::embedded::<symbol>()` and the source that defines it; a changed file
# regenerates both. Nobody writes hex by hand, and the committed file stays the one source of truth.
# The script beside this file, wherever the including project's source folder is (the fuzz build
# has its own).
set(ORV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

function(orv_embed_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR odd "${n} % 2")
  if(n EQUAL 0 OR odd)
    message(FATAL_ERROR "orv_embed_resources: pairs of <file> <symbol> expected")
  endif()
  set(outdir ${PROJECT_BINARY_DIR}/generated/resources)
  file(MAKE_DIRECTORY ${outdir})
  while(args)
    list(POP_FRONT args file symbol)
    set(input ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    if(NOT EXISTS ${input})
      message(FATAL_ERROR "orv_embed_resources: ${input} does not exist")
    endif()
    set(src ${outdir}/${symbol}.cpp)
    set(hdr ${outdir}/${symbol}.h)
    add_custom_command(
      OUTPUT ${src} ${hdr}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DSYMBOL=${symbol} -DSOURCE=${src} -DHEADER=${hdr}
              -P ${ORV_EMBED_SCRIPT}
      DEPENDS ${input} ${ORV_EMBED_SCRIPT}
      COMMENT "Embedding ${file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${src} ${hdr})
  endwhile()
endfunction()
