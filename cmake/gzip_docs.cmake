# Run by CPack over its staging folder: gzips the manual page, the change
# log and every other document above 4 KB but the copyright file, as Debian
# policy asks (-n: no name or time inside, so the package is reproducible).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*")
foreach(page IN LISTS pages)
  file(SIZE "${page}" size)
  if(page MATCHES "/copyright$" OR (size LESS_EQUAL 4096 AND NOT page MATCHES "(/changelog|\\.1)$"))
    continue()
  endif()
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
