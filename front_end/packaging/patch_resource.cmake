# Packaging of the patch program into the front end.
#
# The patch program file is the patch program image, zero bytes up to offset
# 20000 when the image is shorter, then a patch payload. The front end carries
# it byte for byte as its resource of type PATCHDAT, name PATCH; patch.dll is a
# resource-only module carrying just that resource.
#
# Two forms of the front end: by default Update.exe carries the patch program
# and never looks at a patch.dll beside it. With UPDATER_BUILT_IN_PAYLOAD off,
# Update.exe is built without it and takes it from the patch.dll in its own
# folder, for vendors who ship the payload separately.
#
# The payload is an input of the build: UPDATER_PAYLOAD names the file. Left
# empty, the sample payload is used, which the host build makes from the
# synthetic product versions (sample_product, then patch_maker). The Windows
# builds take it, and the payload writer that assembles the file, from the
# host build folder UPDATER_HOST_BUILD_DIR: build the host preset first
# (scripts/build.sh does).

set(UPDATER_HOST_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/host" CACHE PATH
    "The host build whose tools (payload writer, sample payload) the Windows builds use")
set(UPDATER_PAYLOAD "" CACHE FILEPATH
    "The patch payload built into the front end; empty: the host build's sample payload")
option(UPDATER_BUILT_IN_PAYLOAD
       "Update.exe carries the patch program; OFF: it takes it from patch.dll in its own folder" ON)

set(SAMPLE_PAYLOAD_DIR "${CMAKE_BINARY_DIR}/sample_payload")

if(NOT WIN32)
  # The sample payload: the update's payload shape (three chained records for
  # Tega18.exe, one for TEGAPR18.dll) over the synthetic product versions.
  add_custom_command(
    OUTPUT ${SAMPLE_PAYLOAD_DIR}/payload.bin
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SAMPLE_PAYLOAD_DIR}/product
    COMMAND $<TARGET_FILE:sample_product> ${SAMPLE_PAYLOAD_DIR}/product
    COMMAND $<TARGET_FILE:patch_maker> make ${PROJECT_SOURCE_DIR}/tools/patch_maker/examples/sample_update.records
            --root ${SAMPLE_PAYLOAD_DIR}/product --payload ${SAMPLE_PAYLOAD_DIR}/payload.bin
    DEPENDS sample_product patch_maker ${PROJECT_SOURCE_DIR}/tools/patch_maker/examples/sample_update.records
    COMMENT "Making the sample payload from the synthetic product versions"
    VERBATIM)
  add_custom_target(sample_payload ALL DEPENDS ${SAMPLE_PAYLOAD_DIR}/payload.bin)
  return()
endif()

if(NOT TARGET front_end)
  return()
endif()

if(UPDATER_PAYLOAD)
  set(payload_file "${UPDATER_PAYLOAD}")
  if(NOT EXISTS "${payload_file}")
    message(FATAL_ERROR "UPDATER_PAYLOAD names ${payload_file}, which does not exist")
  endif()
else()
  set(payload_file "${UPDATER_HOST_BUILD_DIR}/sample_payload/payload.bin")
  if(NOT EXISTS "${payload_file}")
    # Without the host build there is nothing to carry: the front end is
    # built without its patch program and no patch.dll is made (the
    # packaging test then fails).
    message(WARNING "No sample payload at ${payload_file}: build the host preset first (scripts/build.sh "
                    "does), or name a payload with -DUPDATER_PAYLOAD=<file>. Update.exe is built without "
                    "its patch program, and patch.dll is not made.")
    return()
  endif()
endif()
set(payload_writer_program "${UPDATER_HOST_BUILD_DIR}/tools/payload_writer/payload_writer")
set(patch_file_dir "${CMAKE_CURRENT_BINARY_DIR}/patch_program_file")
set(patch_file "${patch_file_dir}/TEGA1830Patch.EXE")

add_custom_command(
  OUTPUT ${patch_file}
  COMMAND ${CMAKE_COMMAND} -DPAYLOAD=${payload_file} -DWRITER=${payload_writer_program}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_inputs.cmake
  COMMAND ${payload_writer_program} assemble --image $<TARGET_FILE:patch_program> --out ${patch_file}
          ${payload_file}
  DEPENDS patch_program ${payload_file} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_inputs.cmake
  COMMENT "Assembling the patch program file from the image and ${payload_file}"
  VERBATIM)
add_custom_target(patch_program_file DEPENDS ${patch_file})

# The resource script names the assembled file; windres embeds it unchanged.
file(WRITE ${patch_file_dir}/patch_resource.rc.in "PATCH PATCHDAT \"@patch_file@\"\n")
configure_file(${patch_file_dir}/patch_resource.rc.in ${patch_file_dir}/patch_resource.rc @ONLY)
set(patch_resource_rc ${patch_file_dir}/patch_resource.rc)
set_source_files_properties(${patch_resource_rc} PROPERTIES OBJECT_DEPENDS ${patch_file})

if(UPDATER_BUILT_IN_PAYLOAD)
  target_sources(front_end PRIVATE ${patch_resource_rc})
  add_dependencies(front_end patch_program_file)
endif()

# patch.dll: the resource alone, with no code, no entry point and no run-time.
add_library(patch_module SHARED ${patch_resource_rc})
set_target_properties(patch_module PROPERTIES OUTPUT_NAME patch PREFIX "" LINKER_LANGUAGE C)
target_link_options(patch_module PRIVATE -nostdlib -nostartfiles -s -Wl,-e,0)
add_dependencies(patch_module patch_program_file)
