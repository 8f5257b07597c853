# Fails the build when a program image is larger than LIMIT bytes, and
# removes the image so that the next build does not take it for up to date.
#   cmake -DIMAGE=<file> -DLIMIT=<bytes> -P check_image_size.cmake
file(SIZE "${IMAGE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${IMAGE}")
  message(FATAL_ERROR "${IMAGE} is ${size} bytes, more than its limit of ${LIMIT} bytes")
endif()
