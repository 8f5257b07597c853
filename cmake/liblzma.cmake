# liblzma (xz-utils), compiled statically from Debian's source package, which
# scripts/fetch_liblzma_source.py fetches into a cache outside the tracked
# files when it is not there yet. Targets:
#   liblzma_decoder  the .xz decoder with LZMA2 and the CRC32/CRC64 checks
#                    (every build: the front end decodes the pieces);
#   liblzma_encoder  the LZMA2 encoder, beside the decoder (host builds: the
#                    tools).
# Neither has threads: the pieces are independent and their callers run them
# on threads of their own, and the 32-bit programs import nothing past
# kernel32 and msvcrt from it. The package's license file is copied beside
# the build as third_party/xz-utils.copyright.

set(UPDATER_THIRD_PARTY_DIR "${PROJECT_SOURCE_DIR}/build/third_party" CACHE PATH
    "Cache folder of the third-party sources the build fetches (outside the tracked files)")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/fetch_liblzma_source.py
          --cache ${UPDATER_THIRD_PARTY_DIR}
  OUTPUT_VARIABLE fetch_output
  RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "liblzma: fetching its source package failed (scripts/fetch_liblzma_source.py)")
endif()
string(REGEX MATCH "[^\n]+\n?$" LIBLZMA_SOURCE_DIR "${fetch_output}")
string(STRIP "${LIBLZMA_SOURCE_DIR}" LIBLZMA_SOURCE_DIR)
configure_file(${LIBLZMA_SOURCE_DIR}/debian/copyright
               ${CMAKE_BINARY_DIR}/third_party/xz-utils.copyright COPYONLY)

set(liblzma_src ${LIBLZMA_SOURCE_DIR}/src/liblzma)
set(liblzma_decoder_sources
  check/check.c check/crc32_fast.c check/crc32_table.c check/crc64_fast.c check/crc64_table.c
  common/common.c common/block_util.c common/block_decoder.c common/block_header_decoder.c
  common/filter_common.c common/filter_decoder.c common/filter_flags_decoder.c common/index_hash.c
  common/stream_buffer_decoder.c common/stream_decoder.c common/stream_flags_common.c
  common/stream_flags_decoder.c common/vli_decoder.c common/vli_size.c
  lz/lz_decoder.c lzma/lzma_decoder.c lzma/lzma2_decoder.c)
set(liblzma_encoder_sources
  common/block_buffer_encoder.c common/block_encoder.c common/block_header_encoder.c
  common/filter_encoder.c common/filter_flags_encoder.c common/index.c common/index_encoder.c
  common/stream_buffer_encoder.c common/stream_flags_encoder.c common/vli_encoder.c
  lz/lz_encoder.c lz/lz_encoder_mf.c
  lzma/fastpos_table.c lzma/lzma_encoder.c lzma/lzma_encoder_optimum_fast.c
  lzma/lzma_encoder_optimum_normal.c lzma/lzma_encoder_presets.c lzma/lzma2_encoder.c
  rangecoder/price_table.c)
list(TRANSFORM liblzma_decoder_sources PREPEND ${liblzma_src}/)
list(TRANSFORM liblzma_encoder_sources PREPEND ${liblzma_src}/)

# add_liblzma(<name> <sources> <definitions>): a static liblzma of those
# parts; its users include <lzma.h>.
function(add_liblzma name sources definitions)
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES C_STANDARD 99)
  target_include_directories(${name} PRIVATE
    ${liblzma_src}/common ${liblzma_src}/check ${liblzma_src}/lz ${liblzma_src}/rangecoder
    ${liblzma_src}/lzma ${liblzma_src}/delta ${liblzma_src}/simple ${LIBLZMA_SOURCE_DIR}/src/common)
  target_include_directories(${name} SYSTEM PUBLIC ${liblzma_src}/api)
  target_compile_definitions(${name} PRIVATE
    HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H
    HAVE_CHECK_CRC32 HAVE_CHECK_CRC64 HAVE_DECODERS HAVE_DECODER_LZMA2
    # every target of the project is x86 or x86-64
    TUKLIB_FAST_UNALIGNED_ACCESS
    # the POSIX types its headers name (sigset_t), as its own build defines
    $<$<NOT:$<BOOL:${WIN32}>>:_GNU_SOURCE>
    ${definitions})
  # Linked statically: no dllimport in the Windows builds.
  target_compile_definitions(${name} PUBLIC LZMA_API_STATIC)
  # The library calls its filters' look-up functions through a pointer of
  # another function type, which C leaves undefined but every platform it
  # supports runs as meant; the undefined-behaviour sanitizer of newer clang
  # (19, on Debian 13) stops the fuzzer at the first such call. The check
  # stays on for the project's own code.
  if(UPDATER_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=function)
  endif()
endfunction()

add_liblzma(liblzma_decoder "${liblzma_decoder_sources}" "")
if(NOT WIN32)
  add_liblzma(liblzma_encoder "${liblzma_encoder_sources}"
              "HAVE_ENCODERS;HAVE_ENCODER_LZMA2;HAVE_MF_HC3;HAVE_MF_HC4;HAVE_MF_BT2;HAVE_MF_BT3;HAVE_MF_BT4")
  target_link_libraries(liblzma_encoder PUBLIC liblzma_decoder)
endif()
