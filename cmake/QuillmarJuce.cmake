# Finds JUCE: Debian's installed package by default, or a source tree given in QUILLMAR_JUCE_DIR.

if(QUILLMAR_JUCE_DIR)
  if(NOT EXISTS "${QUILLMAR_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "QUILLMAR_JUCE_DIR=${QUILLMAR_JUCE_DIR} is not a JUCE source tree (no CMakeLists.txt there)")
  endif()
  add_subdirectory("${QUILLMAR_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
  get_directory_property(QUILLMAR_JUCE_VERSION DIRECTORY "${QUILLMAR_JUCE_DIR}" DEFINITION JUCE_VERSION)
else()
  find_package(JUCE CONFIG QUIET)
  if(NOT JUCE_FOUND)
    message(FATAL_ERROR
      "JUCE was not found. Install Debian's juce-modules-source (scripts/setup-debian.sh does it), "
      "or point QUILLMAR_JUCE_DIR at a JUCE source tree.")
  endif()
  set(QUILLMAR_JUCE_VERSION "${JUCE_VERSION}")
endif()

if(NOT QUILLMAR_JUCE_VERSION)
  message(FATAL_ERROR "Could not tell which JUCE version this is")
endif()
if(QUILLMAR_JUCE_VERSION VERSION_LESS 7.0.5)
  message(FATAL_ERROR "JUCE ${QUILLMAR_JUCE_VERSION} is too old: 7.0.5 or newer is needed")
endif()
message(STATUS "QUILLMAR: building with JUCE ${QUILLMAR_JUCE_VERSION}")

set(QUILLMAR_JUCE_VERSION_DEFINITIONS JUCE_REPORT_APP_USAGE=0)
if(QUILLMAR_JUCE_VERSION VERSION_LESS 8)
  # JUCE 7 draws a splash over every editor unless told not to (GPL use); JUCE 8 has none.
  list(APPEND QUILLMAR_JUCE_VERSION_DEFINITIONS JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

# GCC 12 reports false dangling pointers inside JUCE 7's ListenerList, in every unit that uses it.
if(QUILLMAR_JUCE_VERSION VERSION_LESS 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  add_compile_options(-Wno-dangling-pointer)
endif()

# The project's own files: warnings as errors there, never in JUCE's sources.
function(quillmar_own_sources)
  if(QUILLMAR_WERROR)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Werror")
  endif()
endfunction()

# A target that uses the plug-in's code (tests, benchmarks, tools): JUCE's include paths and
# definitions come from the plug-in's shared code instead of compiling the modules again.
function(quillmar_use_plugin_code target)
  target_link_libraries(${target} PRIVATE Quillmar)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Quillmar,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Quillmar,COMPILE_DEFINITIONS>)
endfunction()
