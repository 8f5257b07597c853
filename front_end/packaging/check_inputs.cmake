# Stops the build with a clear message when the payload or the payload writer
# of the host build is missing (run with -DPAYLOAD=... -DWRITER=...).
if(NOT EXISTS "${PAYLOAD}")
  message(FATAL_ERROR "The patch payload ${PAYLOAD} does not exist. Build the host preset first "
                      "(it makes the sample payload), or name a payload with -DUPDATER_PAYLOAD=<file>.")
endif()
if(NOT EXISTS "${WRITER}")
  message(FATAL_ERROR "The payload writer ${WRITER} does not exist. Build the host preset first, "
                      "or point UPDATER_HOST_BUILD_DIR at a host build.")
endif()
