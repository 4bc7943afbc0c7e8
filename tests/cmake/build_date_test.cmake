# The build date as the build writes it (cmake/build_date.cmake, the step that runs before every
# compilation of the program), for sources in scratch git repositories whose commits carry fixed
# dates: SOURCE_DATE_EPOCH when it is set, else the commit checked out at the time of the build.
# Registered as a test of the native tree; needs git.
#   cmake -DSOURCE_DIR=<sources> -P tests/cmake/build_date_test.cmake
cmake_minimum_required(VERSION 3.20)

set(work "${CMAKE_CURRENT_BINARY_DIR}/build_date_test")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/repo/sources" "${work}/copy")
find_program(git git REQUIRED)

function(run_git)
  execute_process(COMMAND "${git}" -C "${work}/repo" ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} failed")
  endif()
endfunction()

# A commit of the scratch repository, committed at `epoch` and authored a year earlier: the date
# is the commit's, as the last change of the tree.
function(commit_at epoch)
  file(APPEND "${work}/repo/sources/file" "${epoch}\n")
  math(EXPR authored "${epoch} - 31536000")
  run_git(add sources/file)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "GIT_AUTHOR_DATE=@${authored} +0000"
            "GIT_COMMITTER_DATE=@${epoch} +0000"
            "${git}" -C "${work}/repo" -c user.name=test -c user.email=test@example.invalid
            -c commit.gpgsign=false commit -q -m "at ${epoch}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not commit at ${epoch}")
  endif()
endfunction()

# Runs the build's step for `sources` with SOURCE_DATE_EPOCH as `epoch` ("unset": not in the
# environment at all) and checks the date in the header, or, for "error:...", the message. The
# step runs in a time zone three hours east of UTC, where the last hours of a UTC day are the next
# day, so that a date taken in local time shows.
function(check_date name sources epoch expected)
  if(epoch STREQUAL "unset")
    set(environment --unset=SOURCE_DATE_EPOCH)
  else()
    set(environment "SOURCE_DATE_EPOCH=${epoch}")
  endif()
  set(header "${work}/build_date.h")
  file(REMOVE "${header}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${environment} TZ=MSK-3
            "${CMAKE_COMMAND}" "-DSOURCE_DIR=${sources}" "-DOUTPUT=${header}"
            -P "${SOURCE_DIR}/cmake/build_date.cmake"
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(problem "")
  if(expected MATCHES "^error:(.*)")
    string(FIND "${errors}" "${CMAKE_MATCH_1}" found)
    if(status EQUAL 0 OR found EQUAL -1)
      set(problem "no error \"${CMAKE_MATCH_1}\": ${errors}")
    endif()
  elseif(NOT status EQUAL 0)
    set(problem "failed: ${errors}")
  else()
    file(STRINGS "${header}" line REGEX "^#define KEYFRESHEN_BUILD_DATE ")
    if(expected MATCHES "^not:(.*)")
      if(line STREQUAL "#define KEYFRESHEN_BUILD_DATE \"${CMAKE_MATCH_1}\"")
        set(problem "the date is ${CMAKE_MATCH_1}")
      endif()
    elseif(NOT line STREQUAL "#define KEYFRESHEN_BUILD_DATE \"${expected}\"")
      set(problem "${line}")
    endif()
  endif()
  if(problem)
    message(SEND_ERROR "${name}: ${problem}")
  endif()
endfunction()

run_git(init -q)
commit_at(1609459200)  # 2021-01-01 00:00:00 UTC
set(sources "${work}/repo")

# SOURCE_DATE_EPOCH wins over the commit; the day is that of UTC, on each side of midnight.
check_date(epoch_midnight "${sources}" 1583280000 "Mar  4 2020")
check_date(epoch_second_before "${sources}" 1583279999 "Mar  3 2020")
check_date(epoch_last_second_of_day "${sources}" 1577318399 "Dec 25 2019")
check_date(epoch_next_day "${sources}" 1577318400 "Dec 26 2019")
check_date(epoch_last_second_of_a_month "${sources}" 1583020799 "Feb 29 2020")
check_date(epoch_last_second_of_a_year "${sources}" 1609459199 "Dec 31 2020")
check_date(epoch_not_a_number "${sources}" "2020-03-04" "error:SOURCE_DATE_EPOCH must be a number of seconds")
check_date(epoch_negative "${sources}" "-1" "error:SOURCE_DATE_EPOCH must be a number of seconds")
# Set but empty counts as not set.
check_date(epoch_empty "${sources}" "" "Jan  1 2021")

# Without it, the commit checked out when the build runs: a new commit moves the date on.
check_date(commit "${sources}" unset "Jan  1 2021")
commit_at(1667217600)  # 2022-10-31 12:00:00 UTC
check_date(next_commit "${sources}" unset "Oct 31 2022")
run_git(checkout -q HEAD~1)
check_date(earlier_commit_checked_out "${sources}" unset "Jan  1 2021")
# Sources in a folder of a repository are not that repository's tree: the date is not its commit's.
check_date(folder_inside_a_repository "${sources}/sources" unset "not:Jan  1 2021")

file(REMOVE_RECURSE "${work}")
