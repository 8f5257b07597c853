# Shared compile settings for every target of the project.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})

# Texts shown to users are written in UTF-8 in the source and stored as
# code page 932 bytes in the programs: a file that holds them is compiled with
# the execution character set CP932.
function(use_cp932_literals)
  # The fuzz build's clang stores literals as UTF-8 only; the texts' bytes do
  # not matter there.
  if(UPDATER_FUZZ)
    return()
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP932")
endfunction()
