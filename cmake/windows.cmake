# Windows programs: static runtime (no mingw DLLs beside them), ASLR and DEP.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
else()
  # The 32-bit programs may use addresses above 2 GB (4 GB of address space
  # on a 64-bit Windows): they keep no pointer in a signed 32-bit number and
  # check every range by offsets, never by comparing computed pointers.
  add_link_options(-Wl,--large-address-aware)
endif()
# No link time stamp in any program (the linker would put the time of the
# link into the PE header), and release programs stripped of their symbols:
# two builds of the same sources are then the same byte for byte.
add_link_options(-Wl,--no-insert-timestamp $<$<CONFIG:Release,MinSizeRel>:-s>)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
