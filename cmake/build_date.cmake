# Run by the build (the target keyfreshen_build_date) before every compilation of the program:
# writes the build date header OUTPUT for the sources in SOURCE_DIR. So the date follows the
# commit that is built, not the one that the tree was configured at. The header is rewritten only
# when the date changes, so that nothing else is compiled again.
#   cmake -DSOURCE_DIR=<sources> -DOUTPUT=<header> -P cmake/build_date.cmake
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/source_date.cmake")
keyfreshen_source_date_epoch(epoch "${SOURCE_DIR}")
keyfreshen_compiler_date(KEYFRESHEN_BUILD_DATE "${epoch}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_date.h.in" "${OUTPUT}" @ONLY)
