# Packaging of the patch program into the front end.
#
# The patch program file is the patch program image, zero bytes up to offset
# 20000 when the image is shorter (and up to 7 more, so that the file's length
# is a multiple of 8 and a signature can be appended right behind the
# payload), then a patch payload. The front end carries it packed in
# independent .xz pieces of 16 MiB at LZMA2's strongest preset (the form
# patch_resource/patch_file_pieces.h describes; the host build's
# encode_patch_file makes it, reading the file part by part, packing several
# pieces at a time) as its resource of type PATCHDAT, name PATCH; patch.dll
# is a resource-only module carrying just that resource. The front end
# unpacks it piece by piece, on worker threads a few pieces ahead, as it
# writes the file, and takes the file stored as it is too, as older
# patch.dll files and builds with UPDATER_PACK_PATCH_FILE off carry it.
#
# Two forms of the front end: by default Update.exe carries the patch program
# and never looks at a patch.dll beside it. With UPDATER_BUILT_IN_PAYLOAD off,
# Update.exe is built without it and takes it from the patch.dll in its own
# folder, for vendors who ship the payload separately.
#
# A payload that the patch program would not walk to its end is refused with
# the reason (make_patch_file.cmake, through the host build's patch_maker).
#
# Signing: UPDATER_SIGN_ARGS holds the options of `osslsigncode sign` that
# name the certificate and key (a CMake list, e.g.
# "-pkcs12;vendor.p12;-readpass;pass.txt"). When it is set, the patch program
# file is signed before the front end and patch.dll take it in, and both of
# them are signed after they are linked.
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
option(UPDATER_PACK_PATCH_FILE
       "The resource holds the patch program file packed in .xz pieces; OFF: the file as it is (larger, no unpacking while it is written)" ON)
set(UPDATER_SIGN_ARGS "" CACHE STRING
    "Options of osslsigncode sign naming the certificate and key (a list); empty: nothing is signed")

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
set(patch_maker_program "${UPDATER_HOST_BUILD_DIR}/tools/patch_maker/patch_maker")
set(encoder_program "${UPDATER_HOST_BUILD_DIR}/patch_resource/encode_patch_file")
set(patch_file_dir "${CMAKE_CURRENT_BINARY_DIR}/patch_program_file")
set(patch_file "${patch_file_dir}/TEGA1830Patch.EXE")

set(signing)
if(UPDATER_SIGN_ARGS)
  find_program(UPDATER_OSSLSIGNCODE osslsigncode)
  if(NOT UPDATER_OSSLSIGNCODE)
    message(FATAL_ERROR "UPDATER_SIGN_ARGS is set, but osslsigncode is missing (scripts/setup.sh installs it)")
  endif()
  # The list reaches the script whole, as one argument.
  string(REPLACE ";" "$<SEMICOLON>" sign_args "${UPDATER_SIGN_ARGS}")
  set(signing "-DSIGNER=${UPDATER_OSSLSIGNCODE}" "-DSIGN_ARGS=${sign_args}")
endif()

add_custom_command(
  OUTPUT ${patch_file}
  COMMAND ${CMAKE_COMMAND} -DWRITER=${payload_writer_program} -DMAKER=${patch_maker_program}
          -DIMAGE=$<TARGET_FILE:patch_program> -DPAYLOAD=${payload_file} -DOUT=${patch_file} ${signing}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/make_patch_file.cmake
  DEPENDS patch_program ${payload_file} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/make_patch_file.cmake
  COMMENT "Assembling and checking the patch program file from the image and ${payload_file}"
  VERBATIM)
# The resource holds the file packed, or with UPDATER_PACK_PATCH_FILE off
# the file as it is (nothing is packed then); the resource script names it
# and windres embeds it unchanged.
if(UPDATER_PACK_PATCH_FILE)
  set(resource_file "${patch_file}.xzpieces")
  add_custom_command(
    OUTPUT ${resource_file}
    COMMAND ${encoder_program} ${patch_file} ${resource_file}
    DEPENDS ${patch_file} ${encoder_program}
    COMMENT "Packing the patch program file in .xz pieces for the resources"
    VERBATIM)
else()
  set(resource_file ${patch_file})
endif()
add_custom_target(patch_program_file DEPENDS ${patch_file} ${resource_file})

file(WRITE ${patch_file_dir}/patch_resource.rc.in "PATCH PATCHDAT \"@resource_file@\"\n")
configure_file(${patch_file_dir}/patch_resource.rc.in ${patch_file_dir}/patch_resource.rc @ONLY)
set(patch_resource_rc ${patch_file_dir}/patch_resource.rc)
set_source_files_properties(${patch_resource_rc} PROPERTIES OBJECT_DEPENDS ${resource_file})

if(UPDATER_BUILT_IN_PAYLOAD)
  target_sources(front_end PRIVATE ${patch_resource_rc})
  add_dependencies(front_end patch_program_file)
endif()

# patch.dll: the resource alone, with no code, no entry point and no run-time.
add_library(patch_module SHARED ${patch_resource_rc})
set_target_properties(patch_module PROPERTIES OUTPUT_NAME patch PREFIX "" LINKER_LANGUAGE C)
target_link_options(patch_module PRIVATE -nostdlib -nostartfiles -s -Wl,-e,0)
add_dependencies(patch_module patch_program_file)

if(UPDATER_SIGN_ARGS)
  foreach(target front_end patch_module)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> ${signing}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/sign_file.cmake
      VERBATIM)
  endforeach()
endif()
