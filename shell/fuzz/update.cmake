# What the update server hands the program: the manifest (with its versions and dates) and the
# minisign key and signature texts.
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
tarvine_add_fuzzer(tarvine_fuzz_manifest
  SOURCES manifest_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/update/manifest.cpp"
          "${PROJECT_SOURCE_DIR}/shell/src/update/semver.cpp"
  LAYERS update
  LIBRARIES nlohmann_json::nlohmann_json)
tarvine_add_fuzzer(tarvine_fuzz_minisign
  SOURCES minisign_fuzz.cpp
          "${PROJECT_SOURCE_DIR}/shell/src/update/minisign.cpp"
  LAYERS update
  LIBRARIES PkgConfig::SODIUM)
