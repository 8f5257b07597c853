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
# Every program states the oldest system it runs on, Windows 95 and NT 4.0,
# rather than taking it from the linker's default. The subsystem stays the
# one each program asks for (console or GUI).
add_link_options(-Wl,--major-os-version,4 -Wl,--minor-os-version,0
                 -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0)

# The programs that link a 32-bit C run-time of their own (Update.exe, see
# front_end/CRuntime95_win32.cc) link against crtdll.dll's names, the C
# run-time of Windows 95: the compiler's driver always asks for -lmsvcrt, so
# the link first finds a libmsvcrt.a that is mingw-w64's import library of
# crtdll. Whatever the program's own run-time does not define would import
# crtdll.dll, which the test system_libraries_imports refuses.
function(link_windows95_c_runtime target)
  find_library(CRTDLL_IMPORT_LIBRARY crtdll REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/crtdll_runtime)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${CRTDLL_IMPORT_LIBRARY} ${folder}/libmsvcrt.a COPY_ON_ERROR SYMBOLIC)
  # Every program that links the target links against it.
  target_link_options(${target} INTERFACE -L${folder})
endfunction()
