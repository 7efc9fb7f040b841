# The layers' link check finds a symbol a layer takes from the layer above it:
#   cmake -DSOURCE_DIR=<tree> -DBINARY_DIR=<dir> -DCXX=<compiler> -P upward_link.cmake
# builds tests/layering/upward_link/ and passes when the upper layer's check
# links and the lower layer's fails, naming the function it took.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/layering/upward_link -B ${BINARY_DIR}
          -DZEPH_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the project did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target zeph_upper_link_check
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the upper layer's check, which uses only the lower, failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target zeph_lower_link_check
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the lower layer's check linked, though it takes a function from above")
endif()
if(NOT out MATCHES "zephUpperLayerFunction")
  message(FATAL_ERROR "the lower layer's check failed without naming the function:\n${out}")
endif()
message(STATUS "the link check finds the function the lower layer takes from the upper")
