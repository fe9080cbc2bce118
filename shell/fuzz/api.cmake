# The API layer's input from the page: api_request's argument decoding and the multipart
# form built from the page's parts.
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
tarvine_add_fuzzer(tarvine_fuzz_api_request
  SOURCES api_request_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/api/api_types.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/command_table/command_table.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/command_table/encoded_answer.cpp"
  LAYERS api command_table
  LIBRARIES nlohmann_json::nlohmann_json)
tarvine_add_fuzzer(tarvine_fuzz_multipart
  SOURCES multipart_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/api/multipart.cpp"
  LAYERS api command_table
  LIBRARIES nlohmann_json::nlohmann_json PkgConfig::SODIUM)
