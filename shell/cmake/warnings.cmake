# Compiler warnings and sanitizers shared by every target of the shell.
add_library(tarvine_warnings INTERFACE)
target_compile_options(tarvine_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2 and above (GCC bug
# 105329); the warning says nothing about ours there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tarvine_warnings INTERFACE -Wno-restrict)
endif()
if(TARVINE_WERROR)
  target_compile_options(tarvine_warnings INTERFACE -Werror)
endif()
if(TARVINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
