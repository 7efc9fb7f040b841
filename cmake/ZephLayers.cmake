# The layers below the screens, checked include by include:
#   cmake -DSOURCE_DIR=<a src folder> -P cmake/ZephLayers.cmake
# fails, naming each include out of its layer, when
#   base/  includes anything of the program's but base/,
#   index/ includes anything but base/, files/ and index/,
#   files/ includes anything but base/ and files/,
#   web/   (the web front end, beside the screens) includes anything but
#          base/, files/, index/, web/ and the line editor's limit of
#          console/line_editor.h,
# or a file of these folders includes curses.  Run by the test
# layers_below_the_screens (tests/CMakeLists.txt).
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<the src folder>")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(ZEPH_SCREEN_FOLDERS console ui shell search results maintenance help cli web)
set(allowed_base base)
set(allowed_index base files index)
set(allowed_files base files)
set(allowed_web base files index web)
# Single headers a layer may include beyond its folders.


set(violations "")
foreach(layer base index files web)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp"
       "${SOURCE_DIR}/${layer}/*.in")
  foreach(source ${sources})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "curses|^term\\.h$")
          list(APPEND violations "${name} includes <${header}>")
        endif()
      elseif(line MATCHES "\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "/.*" "" folder "${target}")
        if(target MATCHES "curses")
          list(APPEND violations "${name} includes \"${target}\"")
        elseif(DEFINED allowed_${layer})
          if(NOT folder IN_LIST allowed_${layer} AND NOT target IN_LIST allowed_headers_${layer})
            list(APPEND violations "${name} includes \"${target}\"")
          endif()
        elseif(folder IN_LIST forbidden_${layer})
          list(APPEND violations "${name} includes \"${target}\"")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(SORT violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes out of their layer:\n  ${listed}")
endif()
message(STATUS "the layers below the screens include nothing above them")
