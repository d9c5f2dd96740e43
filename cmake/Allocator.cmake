# The program's allocator. Show trees are made of millions of small blocks, and glibc's malloc spends
# most of a large tree's release consolidating its fast bins; mimalloc frees them at the cost of
# making them. With ORV_MIMALLOC (the release and bench presets) the programs link libmimalloc ahead
# of the C library, which replaces malloc, free, new and delete for the whole process. The sanitizer
# presets leave it off: AddressSanitizer and ThreadSanitizer need their own allocator.
option(ORV_MIMALLOC "Link the programs with mimalloc as the process allocator" OFF)

if(ORV_MIMALLOC)
  find_package(mimalloc 2.0 REQUIRED)
endif()

# orv_use_program_allocator(<target>): an executable gets the program allocator when one is chosen.
function(orv_use_program_allocator target)
  if(ORV_MIMALLOC)
    # --no-as-needed keeps the library even though no symbol is asked for by name: it is needed for
    # the malloc it puts in front of the C library's.
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed mimalloc -Wl,--pop-state)
  endif()
endfunction()
