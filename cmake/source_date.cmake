# The time that a build of this tree states as its own, in seconds since 1970 (UTC), for the build
# date in the banner and every time in the package. Taken at the moment of each step that needs
# it, from nothing but the tree, so that a package made by hand has the same bytes as one that a
# script made:
#   1. SOURCE_DATE_EPOCH, when it is set (the reproducible-builds convention);
#   2. else the time of the commit checked out in the source tree (git);
#   3. else, outside a git work tree or without git, the present time.
#
# keyfreshen_source_date_epoch(<out> <source dir>)
function(keyfreshen_source_date_epoch out source_dir)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds since 1970, "
        "not \"$ENV{SOURCE_DATE_EPOCH}\"")
    endif()
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(keyfreshen_git git)
  if(keyfreshen_git)
    # The commit must be the source tree's own, not that of a repository around a copy of it.
    execute_process(COMMAND "${keyfreshen_git}" -C "${source_dir}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top RESULT_VARIABLE top_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(top_result EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" source)
      if(top STREQUAL source)
        execute_process(COMMAND "${keyfreshen_git}" -C "${source_dir}" log -1 --format=%ct
                        OUTPUT_VARIABLE commit_time RESULT_VARIABLE log_result
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(log_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
          set(${out} "${commit_time}" PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endif()
  string(TIMESTAMP now "%s" UTC)
  set(${out} "${now}" PARENT_SCOPE)
endfunction()

# The day of `epoch` (UTC) in the compiler's form of __DATE__, "Mmm dd yyyy", the day
# right-aligned: "Mar  4 2020".
function(keyfreshen_compiler_date out epoch)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  # string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH when the variable is set.
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP month "%b" UTC)
  string(TIMESTAMP day "%d" UTC)
  string(TIMESTAMP year "%Y" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  string(REGEX REPLACE "^0" " " day "${day}")
  set(${out} "${month} ${day} ${year}" PARENT_SCOPE)
endfunction()
