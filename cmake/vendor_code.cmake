# The rules for a site's vendor code, the key vendor's secret. Included by CMakeLists.txt and by
# tests/cmake/vendor_code_test.cmake, which runs each rule in a script of its own.
#
# keyfreshen_site_vendor_code(<out> LIBRARY <key API library or empty> CODE_GIVEN <bool>
#                             FILE <vendor code file or empty>)
# sets <out> to the code's bytes as C escapes ("\x73\x69..."), or to an empty text for a build
# that links the simulated key, which has a code of its own. Every mistake ends configure with an
# error that names the setting to use; no message ever shows the code or a part of it, since a
# build log may travel further than the build tree.

# The simulated key's own code (src/simkey/simulated_vendor_code.h): a site's code must differ.
set(keyfreshen_simulated_vendor_code "keyfreshen-simulated-vendor")

function(keyfreshen_site_vendor_code out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY;CODE_GIVEN;FILE" "")
  if("${arg_LIBRARY}" STREQUAL "")
    if(arg_CODE_GIVEN)
      message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE is no setting of this build. A build without "
        "KEYFRESHEN_KEY_API_LIBRARY links the simulated key, which answers to its own vendor code "
        "only; a site's vendor code goes with the site's key API library, in a file named by "
        "-DKEYFRESHEN_VENDOR_CODE_FILE=<file>.")
    endif()
    if(NOT "${arg_FILE}" STREQUAL "")
      message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE is set, but KEYFRESHEN_KEY_API_LIBRARY is "
        "not: the program would link the simulated key, which answers to its own vendor code "
        "only. Name the site's key API library as well, or leave both empty.")
    endif()
    set(${out} "" PARENT_SCOPE)
    return()
  endif()

  # On the command line the code would stay in the shell's history and in CMakeCache.txt.
  if(arg_CODE_GIVEN)
    message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE is refused with KEYFRESHEN_KEY_API_LIBRARY: a "
      "vendor code on the command line stays in the shell's history and in CMakeCache.txt (it has "
      "been taken out of the cache again). Put the code into a file readable by you only and name "
      "the file with -DKEYFRESHEN_VENDOR_CODE_FILE=<file>.")
  endif()
  if("${arg_FILE}" STREQUAL "")
    message(FATAL_ERROR "KEYFRESHEN_KEY_API_LIBRARY is set, but no vendor code is: put the site's "
      "vendor code into a file readable by you only and name the file with "
      "-DKEYFRESHEN_VENDOR_CODE_FILE=<file>.")
  endif()
  if(NOT EXISTS "${arg_FILE}" OR IS_DIRECTORY "${arg_FILE}")
    message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE names no file: ${arg_FILE}")
  endif()

  # Read as hexadecimal digits, two per byte, so that every byte counts: a CMake text would stop
  # at a zero byte and take a semicolon for a list separator.
  file(READ "${arg_FILE}" hex HEX)
  string(TOLOWER "${hex}" hex)
  # A file saved by Notepad may begin with a UTF-8 byte-order mark and end with CR LF; blanks,
  # tabs and line ends around the code are no part of it either.
  string(REGEX REPLACE "^efbbbf" "" hex "${hex}")
  set(blank "(09|0a|0b|0c|0d|20)")
  while(hex MATCHES "^${blank}")
    string(SUBSTRING "${hex}" 2 -1 hex)
  endwhile()
  while(hex MATCHES "${blank}$")
    string(LENGTH "${hex}" length)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${hex}" 0 ${length} hex)
  endwhile()
  if(hex STREQUAL "")
    message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE holds no vendor code: ${arg_FILE}")
  endif()

  # What is left is the code: one line of characters. A line end or another control character
  # inside it would reach the key API, which would answer only that no key is there.
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(escapes "")
  set(position 0)
  foreach(byte IN LISTS bytes)
    math(EXPR position "${position} + 1")
    if(byte MATCHES "^(0a|0d)$")
      message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE holds a line end inside the vendor code "
        "(byte ${position} of the code): the code is one line. ${arg_FILE}")
    endif()
    if(byte MATCHES "^[01]" OR byte STREQUAL "7f")
      message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE holds a control character inside the "
        "vendor code (byte ${position} of the code): the code is printable text. ${arg_FILE}")
    endif()
    string(APPEND escapes "\\x${byte}")
  endforeach()

  string(HEX "${keyfreshen_simulated_vendor_code}" simulated)
  if(hex STREQUAL simulated)
    message(FATAL_ERROR "KEYFRESHEN_VENDOR_CODE_FILE holds the simulated key's vendor code, to which "
      "no site's key answers. Put the site's vendor code into the file: ${arg_FILE}")
  endif()
  set(${out} "${escapes}" PARENT_SCOPE)
endfunction()
