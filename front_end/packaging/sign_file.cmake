# Signs a built program or library in place:
#   cmake -DFILE=<file> -DSIGNER=<osslsigncode> -DSIGN_ARGS=<list> -P sign_file.cmake
# (make_patch_file.cmake includes it with the same variables set).
# A file that cannot be signed is removed, so that the next build makes it
# again instead of taking the unsigned one for finished.
execute_process(COMMAND "${SIGNER}" sign ${SIGN_ARGS} -in "${FILE}" -out "${FILE}.signed"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  file(REMOVE "${FILE}" "${FILE}.signed")
  message(FATAL_ERROR "Signing ${FILE} failed (${SIGNER} sign with the options of UPDATER_SIGN_ARGS):\n${output}${error}")
endif()
file(RENAME "${FILE}.signed" "${FILE}")
# The signer writes its output without the execute bits a linked file has.
file(CHMOD "${FILE}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
