# Keeps the lower floors free of upward includes: a file of a folder below
# may include only its own folder and the folders under it.
#   cmake -DSRC=<src dir> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(ALLOWED_platform platform)
set(ALLOWED_core core platform)
set(ALLOWED_xml xml core platform)

set(bad "")
foreach(folder platform core xml)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z_]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST ALLOWED_${folder})
        file(RELATIVE_PATH rel ${SRC} ${file})
        string(APPEND bad "  ${rel}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  message(FATAL_ERROR "Upward includes in the lower floors (platform <- core <- xml):\n${bad}")
endif()
message(STATUS "platform, core and xml include nothing above them")
