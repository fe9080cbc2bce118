# Reads contract/content-types.json, the extension -> content type table the service and the test
# harness serve the web bundle with too, and writes generated/tarvine/util/content_types.hpp from
# it.
set(_types_file "${CMAKE_SOURCE_DIR}/contract/content-types.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_types_file}")
file(READ "${_types_file}" _types_json)

# Every text becomes a C++ string literal, so only plain printable ASCII without quotes or
# backslashes is accepted; extensions are lower-case letters and digits.
function(_tarvine_content_type_text out_var label value)
  if(NOT value MATCHES "^[ -~]+$" OR value MATCHES "[\"\\]")
    message(FATAL_ERROR "${_types_file}: ${label} must be printable ASCII without \" or \\, got \"${value}\"")
  endif()
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

foreach(_key fallback flight)
  string(JSON _value ERROR_VARIABLE _error GET "${_types_json}" ${_key})
  if(_error)
    message(FATAL_ERROR "${_types_file}: ${_error}")
  endif()
  string(TOUPPER "${_key}" _upper)
  _tarvine_content_type_text(TARVINE_CONTENT_TYPE_${_upper} "${_key}" "${_value}")
endforeach()

string(JSON _count ERROR_VARIABLE _error LENGTH "${_types_json}" by_extension)
if(_error)
  message(FATAL_ERROR "${_types_file}: ${_error}")
endif()
set(TARVINE_CONTENT_TYPE_COUNT ${_count})
set(TARVINE_CONTENT_TYPE_ENTRIES "")
math(EXPR _last "${_count} - 1")
foreach(_index RANGE ${_last})
  string(JSON _extension MEMBER "${_types_json}" by_extension ${_index})
  if(NOT _extension MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "${_types_file}: extension \"${_extension}\" must be lower-case letters and digits")
  endif()
  string(JSON _type GET "${_types_json}" by_extension ${_extension})
  _tarvine_content_type_text(_type "by_extension.${_extension}" "${_type}")
  string(APPEND TARVINE_CONTENT_TYPE_ENTRIES "        {\"${_extension}\", \"${_type}\"},\n")
endforeach()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/src/util/content_types.hpp.in"
               "${CMAKE_CURRENT_BINARY_DIR}/generated/tarvine/util/content_types.hpp" @ONLY)
