# Run by CPack after it has made the archive, which it makes in the order in which the file system
# lists the staged entries, with the builder's user and group and the files' own times: so the
# archive is made once more from the same staged entries, such that every build of one commit
# gives the same bytes, whoever makes it and whenever:
#   - entries in sorted order;
#   - every time the tree's own (cmake/source_date.cmake), taken now, as CPack runs;
#   - tar.gz: owner and group 0, no owner names, no name or time in the gzip header;
#   - zip: no extra fields, hence no owner and no local time beside the entry's own, which is
#     the time in UTC (zip entries carry local times).
cmake_minimum_required(VERSION 3.20)
include("${CPACK_KEYFRESHEN_SOURCE_DIR}/cmake/source_date.cmake")
keyfreshen_source_date_epoch(epoch "${CPACK_KEYFRESHEN_SOURCE_DIR}")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # The staged entries lie in a folder named as the archive in CPack's working folder; the archive
  # holds what is inside that folder, without the folder itself (CMakeLists.txt says why).
  set(staging "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}")
  if(NOT IS_DIRECTORY "${staging}")
    message(FATAL_ERROR "no staged folder ${staging}")
  endif()
  # Files and empty folders only: a folder given to the archiver brings its contents along in
  # the file system's order.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${staging}" "${staging}/*")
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

  file(REMOVE "${package}")
  if(package MATCHES "\\.zip$")
    find_program(keyfreshen_zip zip)
    find_program(keyfreshen_touch touch)
    if(NOT keyfreshen_zip OR NOT keyfreshen_touch)
      message(FATAL_ERROR "making ${package} needs zip and touch (scripts/install-deps installs them)")
    endif()
    # zip takes each entry's time from its file.
    execute_process(COMMAND "${keyfreshen_touch}" -h -d "@${epoch}" -- ${archived}
                    WORKING_DIRECTORY "${staging}" RESULT_VARIABLE touched)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC
                            "${keyfreshen_zip}" -q -X "${package}" ${archived}
                    WORKING_DIRECTORY "${staging}" RESULT_VARIABLE made)
  else()
    find_program(keyfreshen_tar tar)
    find_program(keyfreshen_gzip gzip)
    if(NOT keyfreshen_tar OR NOT keyfreshen_gzip)
      message(FATAL_ERROR "making ${package} needs GNU tar and gzip (scripts/install-deps installs them)")
    endif()
    set(touched 0)
    execute_process(COMMAND "${keyfreshen_tar}" --create --format=ustar --no-recursion
                            --owner=0 --group=0 --numeric-owner "--mtime=@${epoch}"
                            --file=- -- ${archived}
                    COMMAND "${keyfreshen_gzip}" -9 -n
                    OUTPUT_FILE "${package}"
                    WORKING_DIRECTORY "${staging}" RESULTS_VARIABLE made)
    string(REPLACE ";" "" made "${made}")
    if(made STREQUAL "00")
      set(made 0)
    endif()
  endif()
  if(NOT touched EQUAL 0 OR NOT made EQUAL 0)
    message(FATAL_ERROR "could not make ${package} again in sorted order")
  endif()
endforeach()
