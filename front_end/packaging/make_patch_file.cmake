# Makes the patch program file that the front end and patch.dll carry, and
# refuses to let a payload through that the patch program would not walk:
#   cmake -DWRITER=<payload_writer> -DMAKER=<patch_maker> -DIMAGE=<image>
#         -DPAYLOAD=<payload> -DOUT=<file> [-DSIGNER=<osslsigncode> -DSIGN_ARGS=<list>]
#         -P make_patch_file.cmake
# The file is assembled signable (its length a multiple of 8), walked from its
# first record to its end as the patch program walks it (patch_maker
# inspect), signed when a signer is given and walked again, and only then
# put in place: a refused payload leaves no file that looks up to date.

if(NOT EXISTS "${PAYLOAD}")
  message(FATAL_ERROR "The patch payload ${PAYLOAD} does not exist. Build the host preset first "
                      "(it makes the sample payload), or name a payload with -DUPDATER_PAYLOAD=<file>.")
endif()
foreach(tool WRITER MAKER)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "The host build's ${${tool}} does not exist. Build the host preset first, "
                        "or point UPDATER_HOST_BUILD_DIR at a host build.")
  endif()
endforeach()

set(unchecked "${OUT}.unchecked")
file(REMOVE "${OUT}" "${unchecked}" "${unchecked}.signed")

execute_process(COMMAND "${WRITER}" assemble --image "${IMAGE}" --out "${unchecked}" --signable "${PAYLOAD}"
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The patch program file cannot be assembled from ${IMAGE} and ${PAYLOAD}: ${error}")
endif()

# Walks `file` with patch_maker inspect; stops the build with the reason
# when the patch program would not walk it to its end. The listing is left
# in `listing`.
function(check_walk file what)
  execute_process(COMMAND "${MAKER}" inspect "${file}" RESULT_VARIABLE result OUTPUT_VARIABLE listing
                  ERROR_VARIABLE error)
  string(REGEX MATCHALL "(PROBLEM|no record): [^\n]*" problems "${listing}")
  if(NOT result EQUAL 0)
    file(REMOVE "${unchecked}")
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "The patch payload ${PAYLOAD} is refused: the patch program would not walk ${what} "
                        "to its end, and every customer would see an error.\n${problems}${error}\n"
                        "See its records with: patch_maker inspect ${PAYLOAD}")
  endif()
  set(listing "${listing}" PARENT_SCOPE)
endfunction()

check_walk("${unchecked}" "the patch program file")
string(REGEX MATCHALL "warning: [^\n]*" warnings "${listing}")
if(warnings)
  list(JOIN warnings "\n" warnings)
  message(WARNING "The patch payload ${PAYLOAD}:\n${warnings}")
endif()

if(SIGNER)
  set(FILE "${unchecked}")
  include(${CMAKE_CURRENT_LIST_DIR}/sign_file.cmake)
  check_walk("${unchecked}" "the signed patch program file")
endif()
file(RENAME "${unchecked}" "${OUT}")
