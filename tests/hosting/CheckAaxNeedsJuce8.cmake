# Configures the project against Debian's JUCE 7 with an AAX SDK folder given, and checks that the
# configuration stops with the reason.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P CheckAaxNeedsJuce8.cmake
foreach(var SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/aax-sdk")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DQUILLMAR_AAX_SDK_DIR=${WORK_DIR}/aax-sdk" -DQUILLMAR_JUCE_DIR=
    -DQUILLMAR_BUILD_TESTS=OFF -DQUILLMAR_BUILD_BENCHMARKS=OFF -DQUILLMAR_BUILD_ARTWORK_GENERATOR=OFF
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK_DIR}")

# CMake wraps long messages: compare the text with its line breaks and indents taken out.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "configuring the AAX target against JUCE 7 succeeded:\n${output}")
endif()
if(NOT flat MATCHES "The AAX format needs JUCE 8 or newer, and this is JUCE 7\\.[0-9.]+: its AAX wrapper knows only 18 stem formats, so it would register 18 of the plug-in's 34 channel configurations")
  message(FATAL_ERROR "configuring stopped without saying why AAX needs JUCE 8:\n${output}")
endif()
message(STATUS "AAX against JUCE 7 stops the configuration, with the reason")
