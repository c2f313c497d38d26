# Generates the Windows resource script with JUCE's own tool and checks the version block.
execute_process(COMMAND "${JUCEAIDE}" rcfile "${INFO_FILE}" "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "juceaide rcfile failed (${rc})")
endif()
file(READ "${OUTPUT}" text)

set(expected
  "FILEVERSION +1,0,0,0"
  "BLOCK \"040904E4\""
  "VALUE \"CompanyName\", +\"BRELLIX AUDIO\\\\0\""
  "VALUE \"FileDescription\", +\"QUILLMAR\\\\0\""
  "VALUE \"FileVersion\", +\"1.0.0\\\\0\""
  "VALUE \"ProductName\", +\"QUILLMAR\\\\0\""
  "VALUE \"ProductVersion\", +\"1.0.0\\\\0\""
  "VALUE \"Translation\", 0x409, 1252")
foreach(line IN LISTS expected)
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "version resource lacks /${line}/:\n${text}")
  endif()
endforeach()

# Nothing beyond the five strings, and no product version, flags or file type of its own.
string(REGEX MATCHALL "VALUE \"[A-Za-z]+\"" values "${text}")
list(LENGTH values count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "version resource holds ${count} values, expected the five strings and Translation:\n${text}")
endif()
foreach(field PRODUCTVERSION FILEFLAGS FILEOS FILETYPE FILESUBTYPE)
  if(text MATCHES "${field}")
    message(FATAL_ERROR "version resource sets ${field}:\n${text}")
  endif()
endforeach()
message(STATUS "version resource: ${count} values as expected")
