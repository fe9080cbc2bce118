# Reads config/${TARVINE_CONFIG}.json and writes generated/tarvine/util/build_config.hpp (on
# tarvine_util's include path), the one place the C++ code learns the service addresses from. The
# web build reads the same JSON file.
set(_config_file "${CMAKE_SOURCE_DIR}/config/${TARVINE_CONFIG}.json")
if(NOT EXISTS "${_config_file}")
  message(FATAL_ERROR "No build configuration ${_config_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_config_file}")
file(READ "${_config_file}" _config_json)

foreach(_key api_base alert_origin web_origin web_origin_dev auth_base update_manifest update_pubkey)
  string(JSON _value ERROR_VARIABLE _error GET "${_config_json}" ${_key})
  if(_error)
    message(FATAL_ERROR "${_config_file}: ${_error}")
  endif()
  string(TOUPPER "${_key}" _upper)
  set(TARVINE_${_upper} "${_value}")
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/relay_service_origin.cmake")
tarvine_relay_service_origin("${_config_json}" TARVINE_IMAGE_RELAY_SERVICE_ORIGIN)
string(LENGTH "${TARVINE_UPDATE_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 152)
  message(FATAL_ERROR "${_config_file}: update_pubkey must be 152 characters of base64, got ${_pubkey_length}")
endif()

# The build-output directory load_asset may read names from that are not embedded. Release builds
# leave it out so an installed program never looks at the build machine's paths.
if(TARVINE_CONFIG STREQUAL "release")
  set(TARVINE_DISK_ASSET_DIR "")
else()
  set(TARVINE_DISK_ASSET_DIR "${TARVINE_WEB_OUT}")
endif()

# How this build is installed, so the updater knows what to replace: "appimage", "deb", or
# "none" for a program run from its build directory (which never updates itself).
set(TARVINE_PACKAGE_TYPE "none" CACHE STRING "Package type this build is installed as: none, appimage or deb")
set_property(CACHE TARVINE_PACKAGE_TYPE PROPERTY STRINGS none appimage deb)

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/src/util/build_config.hpp.in"
               "${CMAKE_CURRENT_BINARY_DIR}/generated/tarvine/util/build_config.hpp" @ONLY)
add_custom_target(tarvine_build_config)
