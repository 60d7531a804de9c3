# 64-bit Windows with Debian's MinGW-w64 cross compilers (the -posix ones, whose
# std::thread works); programs built here run under Wine.
#   cmake --toolchain cmake/toolchain-mingw-w64-x86_64.cmake -DPARLORA_MINGW_DEPS=DIR ...
# DIR holds the static libraries that scripts/windows-deps.sh builds (libcurl,
# utf8proc, GoogleTest); scripts/cross-build.sh windows passes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PARLORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PARLORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARLORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PARLORA_MINGW_TRIPLE}-windres)

# try_compile projects read this file again without the cache: the folder
# travels in the environment of the CMake process.
if(PARLORA_MINGW_DEPS)
  set(ENV{PARLORA_MINGW_DEPS} "${PARLORA_MINGW_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${PARLORA_MINGW_TRIPLE} $ENV{PARLORA_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PARLORA_MINGW_DEPS}/lib/pkgconfig:/usr/${PARLORA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Everything linked in: no libstdc++, libgcc, winpthread or zlib DLL has to
# travel with the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)

# Programs run under Wine in a prefix of the project's own (made on first
# use), in the cache folder scripts/cache-dir.sh names, quietly, without the
# Mono and Gecko installers.
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/cache-dir.sh
                OUTPUT_VARIABLE parlora_cache_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${parlora_cache_dir}/wine WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" wine)
