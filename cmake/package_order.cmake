# Run by CPack after it has made the archive. CPack takes the staged entries in the order in
# which the file system lists them, which two folders need not share; so the archive is made once
# more from the same staged entries in sorted order. SOURCE_DATE_EPOCH, as it was when the tree
# was configured, sets every time in it (in UTC, as zip entries carry local times). Without
# SOURCE_DATE_EPOCH CPack's archive stays.
if(CPACK_KEYFRESHEN_SOURCE_DATE_EPOCH STREQUAL "")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # The staged top folder, named as the archive, lies in CPack's working folder.
  set(staging "${CPACK_TOPLEVEL_DIRECTORY}")
  if(NOT IS_DIRECTORY "${staging}/${CPACK_PACKAGE_FILE_NAME}")
    message(FATAL_ERROR "no staged folder ${staging}/${CPACK_PACKAGE_FILE_NAME}")
  endif()
  # Files and empty folders only: a folder given to the archiver brings its contents along in
  # the file system's order.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${staging}"
       "${staging}/${CPACK_PACKAGE_FILE_NAME}/*")
  set(archived)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${staging}/${entry}")
      file(GLOB contents "${staging}/${entry}/*")
      if(contents)
        continue()
      endif()
    endif()
    list(APPEND archived "${entry}")
  endforeach()
  list(SORT archived)
  if(package MATCHES "\\.zip$")
    set(flags cf)
    set(format zip)
  else()
    set(flags czf)
    set(format paxr)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "SOURCE_DATE_EPOCH=${CPACK_KEYFRESHEN_SOURCE_DATE_EPOCH}"
            "${CMAKE_COMMAND}" -E tar ${flags} "${package}" --format=${format} -- ${archived}
    WORKING_DIRECTORY "${staging}"
    RESULT_VARIABLE archived_result)
  if(NOT archived_result EQUAL 0)
    message(FATAL_ERROR "could not make ${package} again in sorted order")
  endif()
endforeach()
