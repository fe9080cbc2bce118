# Run in script mode by ctest (tests/image_relays.cmake; kept out of the layer files that directory
# includes): the image relay's exception for the service origin is compiled
# in from the development configuration only.
include("${SOURCE_DIR}/shell/cmake/relay_service_origin.cmake")

function(expect_origin config_file expected)
  file(READ "${config_file}" _json)
  tarvine_relay_service_origin("${_json}" _origin)
  if(NOT _origin STREQUAL "${expected}")
    message(FATAL_ERROR "${config_file}: relay service origin is \"${_origin}\", expected \"${expected}\"")
  endif()
endfunction()

file(READ "${SOURCE_DIR}/config/default.json" _default)
string(JSON _default_web_origin GET "${_default}" web_origin)
expect_origin("${SOURCE_DIR}/config/default.json" "${_default_web_origin}")
expect_origin("${SOURCE_DIR}/config/release.json" "")

# A configuration that does not mention the exception has none.
string(JSON _without REMOVE "${_default}" image_relay_reaches_web_origin)
tarvine_relay_service_origin("${_without}" _origin)
if(NOT _origin STREQUAL "")
  message(FATAL_ERROR "a configuration without the key reaches \"${_origin}\"")
endif()
