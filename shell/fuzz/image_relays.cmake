# The image relay's input checks: the key decoding, the address check and the blocked-address
# decision.
find_package(CURL REQUIRED)
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
tarvine_add_fuzzer(tarvine_fuzz_relay_key
  SOURCES relay_key_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/image_relays/address_policy.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/image_relays/image_address.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/util/utf8.cpp"
  LAYERS image_relays http
  LIBRARIES CURL::libcurl PkgConfig::SODIUM Boost::headers)

# The relays' handling of the remote answer's head: header lines, framing and labels.
tarvine_add_fuzzer(tarvine_fuzz_relay_head
  SOURCES relay_head_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/image_relays/answer_fields.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/http/response_head.cpp"
  LAYERS image_relays http server
  LIBRARIES Boost::headers)
