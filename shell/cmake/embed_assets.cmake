# tarvine_embed_assets(<target> DIRECTORY <dir> FUNCTION <name>)
#
# Packs every file below <dir> Brotli-compressed into a static library that defines
# `const tarvine::EmbeddedAssetStore& tarvine::bundles::<name>()`. The compressed bytes are pulled
# in with .incbin, so a multi-megabyte bundle costs no C++ compile time. The packer reruns when a
# file below <dir> is added, removed or changed.
function(tarvine_embed_assets target)
  cmake_parse_arguments(ARG "" "DIRECTORY;FUNCTION" "" ${ARGN})
  if(NOT IS_DIRECTORY "${ARG_DIRECTORY}")
    message(FATAL_ERROR "tarvine_embed_assets: ${ARG_DIRECTORY} does not exist; build the web bundle first (make build)")
  endif()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIRECTORY}/*")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  add_custom_command(
    OUTPUT "${_out}/index.cpp" "${_out}/blob.S" "${_out}/blob.bin"
    COMMAND tarvine-pack-assets "${ARG_DIRECTORY}" "${_out}" "${ARG_FUNCTION}"
    DEPENDS tarvine-pack-assets ${_files}
    COMMENT "Packing ${ARG_DIRECTORY} into ${target}"
    VERBATIM)
  set_source_files_properties("${_out}/blob.S" PROPERTIES OBJECT_DEPENDS "${_out}/blob.bin")
  add_library(${target} STATIC "${_out}/index.cpp" "${_out}/blob.S")
  target_link_libraries(${target} PUBLIC tarvine_core)
endfunction()
