# A site's key API library, as KEYFRESHEN_KEY_API_LIBRARY names it: the shared library (a DLL, a
# .so) that must lie beside the program wherever it runs, so that the package carries it.
#
# keyfreshen_key_api_library(<library>) sets, in the caller's scope:
#   keyfreshen_key_api_runtime_file  the shared library to ship, empty for a static one
#   keyfreshen_key_api_runtime_name  the name it must have beside the program
function(keyfreshen_key_api_library library)
  set(runtime_file "")
  set(runtime_name "")
  get_filename_component(name "${library}" NAME)
  get_filename_component(folder "${library}" DIRECTORY)
  string(TOLOWER "${name}" lower_name)

  if(WIN32 AND lower_name MATCHES "\\.dll$")
    # mingw-w64's linker takes a DLL itself as well.
    set(runtime_file "${library}")
    set(runtime_name "${name}")
  elseif(WIN32 AND lower_name MATCHES "\\.(dll\\.a|lib)$")
    # An import library names its DLL; a static library (also a .lib) names none.
    execute_process(COMMAND "${CMAKE_DLLTOOL}" --identify "${library}"
                    OUTPUT_VARIABLE dll RESULT_VARIABLE identified
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(identified EQUAL 0 AND NOT dll STREQUAL "")
      if(KEYFRESHEN_KEY_API_DLL)
        set(runtime_file "${KEYFRESHEN_KEY_API_DLL}")
      else()
        # Where a run-time comes with its import library: beside it, or in a bin folder beside
        # its lib folder.
        foreach(candidate "${folder}/${dll}" "${folder}/../bin/${dll}")
          if(EXISTS "${candidate}")
            file(REAL_PATH "${candidate}" runtime_file)
            break()
          endif()
        endforeach()
      endif()
      if(runtime_file STREQUAL "" OR NOT EXISTS "${runtime_file}")
        message(FATAL_ERROR "KEYFRESHEN_KEY_API_LIBRARY is the import library of ${dll}, which lies "
          "neither beside it nor in ../bin: name the DLL with -DKEYFRESHEN_KEY_API_DLL=<file>, so "
          "that the package carries it beside the program.")
      endif()
      get_filename_component(runtime_name "${runtime_file}" NAME)
    endif()
  elseif(NOT WIN32 AND name MATCHES "\\.so(\\.[0-9]+)*$")
    # The program looks for the library by its soname when it starts (CMake links a library
    # without soname so that the program names its file name, not the path it was linked by):
    # under that name it goes beside the program.
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}"
                    OUTPUT_VARIABLE headers RESULT_VARIABLE dumped ERROR_QUIET)
    if(NOT dumped EQUAL 0)
      message(FATAL_ERROR "KEYFRESHEN_KEY_API_LIBRARY is no shared library that objdump reads: ${library}")
    endif()
    if(headers MATCHES "\n[ \t]*SONAME[ \t]+([^\n]+)")
      string(STRIP "${CMAKE_MATCH_1}" runtime_name)
    else()
      set(runtime_name "${name}")
    endif()
    file(REAL_PATH "${library}" runtime_file)
  endif()

  set(keyfreshen_key_api_runtime_file "${runtime_file}" PARENT_SCOPE)
  set(keyfreshen_key_api_runtime_name "${runtime_name}" PARENT_SCOPE)
endfunction()
