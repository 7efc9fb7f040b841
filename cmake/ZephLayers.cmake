# The program's layers: which folders of src/ each folder may include (the
# table of DEVELOPING.md "Layout" says the same).
#
# Included by src/CMakeLists.txt, it gives the table to the build, which
# checks that each layer library links only layers its folders may include,
# and builds the link checks (zeph_layer_link_checks below).
#
# Run as a script it checks a source tree include by include:
#   cmake -DSOURCE_DIR=<a src folder> [-DEXPECTED=<file>] -P cmake/ZephLayers.cmake
# fails, naming each, when a file includes a folder its folder may not, a
# folder of SOURCE_DIR is in no row of the table, or a file other than the
# real terminal port's (console/ncurses_*) includes curses, itself or
# through a header of the tree.  The files at the top of SOURCE_DIR (the
# program's main.cpp) may include any folder.  With EXPECTED it passes when
# the sorted list of what it finds is the file's lines, no more and no less
# (the test of the check itself, on tests/layering/misplaced/).
cmake_minimum_required(VERSION 3.20)

set(ZEPH_LAYER_FOLDERS base files index console ui search results maintenance help shell web cli)
set(ZEPH_MAY_INCLUDE_base base)
set(ZEPH_MAY_INCLUDE_files base files)
set(ZEPH_MAY_INCLUDE_index base files index)
set(ZEPH_MAY_INCLUDE_console base console)
set(ZEPH_MAY_INCLUDE_ui base files index console ui)
foreach(screen search results maintenance help)
  set(ZEPH_MAY_INCLUDE_${screen} ${ZEPH_MAY_INCLUDE_ui} ${screen})
endforeach()
set(ZEPH_MAY_INCLUDE_shell ${ZEPH_MAY_INCLUDE_ui} search results maintenance help shell)
set(ZEPH_MAY_INCLUDE_web base files index web)
set(ZEPH_MAY_INCLUDE_cli base files index web cli)
# Headers of no folder a layer may include: the build's version.h (cli).
set(ZEPH_MAY_INCLUDE_HEADERS_cli version.h)
# The only files that may include curses.
set(ZEPH_CURSES_FILES "^console/ncurses_[^/]*$")

# zeph_check_layer_libraries(TARGET...): fails the configuration when a
# layer library (made by zeph_layer in src/CMakeLists.txt, its folders in
# ZEPH_LAYER_FOLDERS) links another whose folders it may not include.
function(zeph_check_layer_libraries)
  foreach(target ${ARGN})
    get_target_property(folders ${target} ZEPH_LAYER_FOLDERS)
    set(allowed "")
    foreach(folder ${folders})
      list(APPEND allowed ${ZEPH_MAY_INCLUDE_${folder}})
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link ${links})
      if(link IN_LIST ARGN)
        get_target_property(link_folders ${link} ZEPH_LAYER_FOLDERS)
        foreach(folder ${link_folders})
          if(NOT folder IN_LIST allowed)
            message(FATAL_ERROR "${target} links ${link}, whose ${folder}/ its folders may not include")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endfunction()

# zeph_layer_link_checks(TARGET...): for each layer library a program,
# TARGET_link_check, that links the whole library with what the library
# itself links and nothing else.  A symbol the layer takes from a layer it
# does not link (one above it) is then undefined, and the build fails there.
# The target zeph_layer_link_checks builds them all (none with an older
# CMake, which has no $<LINK_LIBRARY:WHOLE_ARCHIVE>).
function(zeph_layer_link_checks)
  add_custom_target(zeph_layer_link_checks)
  if(CMAKE_VERSION VERSION_LESS 3.24)
    message(STATUS "The layers' link checks need CMake 3.24 or later: left out")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/layer-link-check)
  file(CONFIGURE OUTPUT ${dir}/main.cpp CONTENT "int main() { return 0; }\n")
  add_library(zeph_layer_link_check_main OBJECT ${dir}/main.cpp)
  foreach(target ${ARGN})
    add_executable(${target}_link_check $<TARGET_OBJECTS:zeph_layer_link_check_main>)
    target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    # Written for its errors alone: no debugging information.
    target_link_options(${target}_link_check PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-Wl,-S>)
    set_target_properties(${target}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    add_dependencies(zeph_layer_link_checks ${target}_link_check)
  endforeach()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<the src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(violations "")

# Every folder is in the table.
file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}")
    get_filename_component(folder "${entry}" NAME)
    if(NOT folder IN_LIST ZEPH_LAYER_FOLDERS)
      list(APPEND violations "${folder}/ is a folder of no layer")
    endif()
  endif()
endforeach()

# Each file's includes: its quoted ones as quoted_<n>, n its place in
# the sorted list of files.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp"
     "${SOURCE_DIR}/*.in")
list(SORT sources)
set(curses_headers "")
foreach(name ${sources})
  file(STRINGS "${SOURCE_DIR}/${name}" lines REGEX "^[ \t]*#[ \t]*include")
  list(FIND sources "${name}" id)
  set(quoted_${id} "")
  foreach(line ${lines})
    if(line MATCHES "<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "curses|^term\\.h$")
        list(APPEND curses_headers "${name}")
        if(NOT name MATCHES "${ZEPH_CURSES_FILES}")
          list(APPEND violations "${name} includes <${header}>")
        endif()
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      list(APPEND quoted_${id} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

# The headers of the tree that bring curses in, directly or through another.
set(grown TRUE)
while(grown)
  set(grown FALSE)
  foreach(name ${sources})
    list(FIND sources "${name}" id)
    if(NOT name IN_LIST curses_headers)
      foreach(target ${quoted_${id}})
        if(target IN_LIST curses_headers)
          list(APPEND curses_headers "${name}")
          set(grown TRUE)
          break()
        endif()
      endforeach()
    endif()
  endforeach()
endwhile()

foreach(name ${sources})
  list(FIND sources "${name}" id)
  if(name MATCHES "/")
    string(REGEX REPLACE "/.*" "" layer "${name}")
  else()
    set(layer "")  # the program itself, at the top of the tree
  endif()
  if(NOT layer STREQUAL "" AND NOT layer IN_LIST ZEPH_LAYER_FOLDERS)
    continue()  # a folder of no layer, named above
  endif()
  foreach(target ${quoted_${id}})
    string(REGEX REPLACE "/.*" "" folder "${target}")
    if(target IN_LIST curses_headers AND NOT name MATCHES "${ZEPH_CURSES_FILES}")
      list(APPEND violations "${name} includes \"${target}\" (curses)")
    elseif(layer STREQUAL "")
      # main.cpp may include any folder.
    elseif(NOT target MATCHES "/")
      if(NOT target IN_LIST ZEPH_MAY_INCLUDE_HEADERS_${layer})
        list(APPEND violations "${name} includes \"${target}\"")
      endif()
    elseif(NOT folder IN_LIST ZEPH_MAY_INCLUDE_${layer})
      list(APPEND violations "${name} includes \"${target}\"")
    endif()
  endforeach()
endforeach()

list(SORT violations)
if(DEFINED EXPECTED)
  file(STRINGS "${EXPECTED}" expected)
  list(SORT expected)
  if(NOT violations STREQUAL expected)
    list(JOIN violations "\n  " found)
    list(JOIN expected "\n  " wanted)
    message(FATAL_ERROR "the layer check found:\n  ${found}\nwhere it should find:\n  ${wanted}")
  endif()
  list(LENGTH violations count)
  message(STATUS "the layer check finds each of the ${count} misplaced includes and folders")
elseif(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes out of their layer:\n  ${listed}")
else()
  message(STATUS "every folder of the tree includes only what the layer table allows")
endif()
