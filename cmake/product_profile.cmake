# The product the programs are built for: its profile (UPDATER_PRODUCT, a
# products/<name>/product.conf) is read and checked at configure time by
# scripts/product_profile.py, which writes
#   ${PRODUCT_PROFILE_DIR}/product_texts.h       texts and names in the product's code page
#   ${PRODUCT_PROFILE_DIR}/product_profile.cmake the resource scripts' and manifest's values
# A fault in the profile stops the configuration with the key it is in.
# The programs' code follows the profile's code page at compile time
# (UPDATER_ANSI_CODE_PAGE, see platform/cp932.h), and so do the fonts'
# character set (UPDATER_FONT_CHARACTER_SET).

function(read_product_profile profile out_dir)
  cmake_path(ABSOLUTE_PATH profile BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE profile)
  if(NOT EXISTS "${profile}")
    message(FATAL_ERROR "UPDATER_PRODUCT names ${profile}, which does not exist")
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/product_profile.py ${profile} ${out_dir}
    RESULT_VARIABLE result
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${error}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DUPDATER_PRODUCT=<file> -DPRODUCT_PROFILE_DIR=<dir> -P cmake/product_profile.cmake:
  # the check alone, as the configuration runs it.
  find_program(Python3_EXECUTABLE python3 REQUIRED)
  read_product_profile("${UPDATER_PRODUCT}" "${PRODUCT_PROFILE_DIR}")
  return()
endif()

set(UPDATER_PRODUCT "${PROJECT_SOURCE_DIR}/products/kirinamu/product.conf" CACHE FILEPATH
    "The product profile the programs are built for")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PRODUCT_PROFILE_DIR "${CMAKE_BINARY_DIR}/product")
read_product_profile("${UPDATER_PRODUCT}" "${PRODUCT_PROFILE_DIR}")
include(${PRODUCT_PROFILE_DIR}/product_profile.cmake)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${UPDATER_PRODUCT} ${PROJECT_SOURCE_DIR}/scripts/product_profile.py)
add_compile_definitions(UPDATER_ANSI_CODE_PAGE=${PRODUCT_CODE_PAGE} UPDATER_FONT_CHARACTER_SET=${PRODUCT_CHARACTER_SET})
