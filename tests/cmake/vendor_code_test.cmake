# The rules for a site's vendor code (cmake/vendor_code.cmake), each run in a `cmake -P` of its own
# as configure runs them: the code that a file gives, and every refusal, with its message, which
# must never show the code. Registered as a test of the native tree; needs printf (coreutils).
#   cmake -DSOURCE_DIR=<sources> -P tests/cmake/vendor_code_test.cmake
cmake_minimum_required(VERSION 3.20)

# One case, run by the test below in a process of its own: the rules' result into RESULT.
if(DEFINED RESULT)
  include("${SOURCE_DIR}/cmake/vendor_code.cmake")
  keyfreshen_site_vendor_code(escapes LIBRARY "${LIBRARY}" CODE_GIVEN "${CODE_GIVEN}" FILE "${FILE}")
  file(WRITE "${RESULT}" "${escapes}")
  return()
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/vendor_code_test")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(failures 0)

# Runs the rules with a code file made by printf from `bytes` (a printf format, so that any byte
# can be written) and checks the outcome: `expected` is either the code as C escapes or, after
# "error:", a part of the message configure stops with. The codes that are refused begin with
# "s3cr3t", which the message must not show in any form.
function(check_case name library code_given bytes expected)
  set(file "${work}/${name}")
  if(bytes STREQUAL "<none>")
    set(file "")
  elseif(bytes STREQUAL "<missing>")
    set(file "${work}/missing")
  elseif(bytes STREQUAL "<folder>")
    file(MAKE_DIRECTORY "${file}")
  else()
    execute_process(COMMAND printf "${bytes}" OUTPUT_FILE "${file}" RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
      message(FATAL_ERROR "${name}: printf could not write the code file")
    endif()
  endif()
  file(REMOVE "${work}/result")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DRESULT=${work}/result"
            "-DLIBRARY=${library}" "-DCODE_GIVEN=${code_given}" "-DFILE=${file}"
            -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
  set(problem "")
  if(expected MATCHES "^error:(.*)")
    string(FIND "${errors}" "${CMAKE_MATCH_1}" found)
    if(status EQUAL 0)
      set(problem "configure went on")
    elseif(found EQUAL -1)
      set(problem "the message lacks \"${CMAKE_MATCH_1}\": ${errors}")
    elseif(errors MATCHES "s3cr3t|733363723374|\\\\x73\\\\x33\\\\x63\\\\x72\\\\x33\\\\x74")
      set(problem "the message shows the code, as it stands, in hexadecimal or as escapes: ${errors}")
    endif()
  elseif(NOT status EQUAL 0)
    set(problem "refused: ${errors}")
  else()
    file(READ "${work}/result" escapes)
    if(NOT escapes STREQUAL expected)
      set(problem "the code is ${escapes}, not ${expected}")
    endif()
  endif()
  if(problem)
    message(SEND_ERROR "${name}: ${problem}")
  endif()
endfunction()

set(lib "/opt/site/libkeyapi.a")
# name, library, code given on the command line, the file's bytes, the outcome
# The code as it stands; a semicolon is no list separator, quotes and a backslash stay.
check_case(plain "${lib}" OFF "ab;c" "\\x61\\x62\\x3b\\x63")
check_case(quotes "${lib}" OFF "a\\\"\\\\$" "\\x61\\x22\\x5c\\x24")
# Notepad's byte-order mark and line end, and white space at both ends, are no part of it.
check_case(line_end "${lib}" OFF "ab\\n" "\\x61\\x62")
check_case(cr_lf "${lib}" OFF "ab\\r\\n" "\\x61\\x62")
check_case(notepad "${lib}" OFF "\\357\\273\\277ab\\r\\n" "\\x61\\x62")
check_case(bom_only_in_front "${lib}" OFF "\\357\\273\\277a\\357\\273\\277" "\\x61\\xef\\xbb\\xbf")
check_case(white_space_around "${lib}" OFF " \\t\\n\\r\\v\\fab \\t\\r\\n\\r\\n" "\\x61\\x62")
# Inside the code: a blank stays; the printable range ends at 0x20 and 0x7e, and bytes from 0x80
# on (UTF-8) are the code's too.
check_case(blank_inside "${lib}" OFF "a b" "\\x61\\x20\\x62")
check_case(tilde_inside "${lib}" OFF "a~b" "\\x61\\x7e\\x62")
check_case(high_byte_inside "${lib}" OFF "a\\200b" "\\x61\\x80\\x62")
check_case(unit_separator_inside "${lib}" OFF "s3cr3t\\037b"
           "error:a control character inside the vendor code (byte 7 of the code)")
check_case(delete_inside "${lib}" OFF "s3cr3t\\177b" "error:a control character inside the vendor code")
check_case(tab_inside "${lib}" OFF "s3cr3t\\tb" "error:a control character inside the vendor code")
check_case(zero_byte_inside "${lib}" OFF "s3cr3t\\000b" "error:a control character inside the vendor code")
# A line end inside: two lines, as a code pasted with a line break would be.
check_case(lf_inside "${lib}" OFF "s3cr3t\\nb" "error:a line end inside the vendor code (byte 7 of the code)")
check_case(cr_lf_inside "${lib}" OFF "\\357\\273\\277s3cr3t\\r\\nb\\r\\n" "error:a line end inside the vendor code (byte 7")
check_case(cr_inside "${lib}" OFF "s3cr3t\\rb" "error:a line end inside the vendor code")
# Nothing left of the code.
check_case(empty "${lib}" OFF "" "error:holds no vendor code")
check_case(bom_only "${lib}" OFF "\\357\\273\\277" "error:holds no vendor code")
check_case(white_space_only "${lib}" OFF "\\r\\n \\t\\r\\n" "error:holds no vendor code")
# The simulated key's code, to which no site's key answers; one letter more is a code.
check_case(simulated_code "${lib}" OFF "keyfreshen-simulated-vendor\\r\\n" "error:holds the simulated key's vendor code")
check_case(simulated_code_and_more "${lib}" OFF "keyfreshen-simulated-vendorX"
           "\\x6b\\x65\\x79\\x66\\x72\\x65\\x73\\x68\\x65\\x6e\\x2d\\x73\\x69\\x6d\\x75\\x6c\\x61\\x74\\x65\\x64\\x2d\\x76\\x65\\x6e\\x64\\x6f\\x72\\x58")
# The settings. With a library: the code on the command line is refused even beside a good
# file; the file must be named and be a file.
check_case(code_given_with_library "${lib}" ON "ab" "error:KEYFRESHEN_VENDOR_CODE is refused with KEYFRESHEN_KEY_API_LIBRARY")
check_case(code_given_points_to_file "${lib}" ON "ab" "error:-DKEYFRESHEN_VENDOR_CODE_FILE=<file>")
check_case(no_file_with_library "${lib}" OFF "<none>" "error:KEYFRESHEN_KEY_API_LIBRARY is set, but no vendor code is")
check_case(missing_file "${lib}" OFF "<missing>" "error:KEYFRESHEN_VENDOR_CODE_FILE names no file")
check_case(folder_for_file "${lib}" OFF "<folder>" "error:KEYFRESHEN_VENDOR_CODE_FILE names no file")
# Without a library the program links the simulated key and has no use for a site's code.
check_case(simulated_build "" OFF "<none>" "")
check_case(code_given_without_library "" ON "<none>" "error:KEYFRESHEN_VENDOR_CODE is no setting of this build")
check_case(file_without_library "" OFF "ab" "error:KEYFRESHEN_VENDOR_CODE_FILE is set, but KEYFRESHEN_KEY_API_LIBRARY is not")

file(REMOVE_RECURSE "${work}")
