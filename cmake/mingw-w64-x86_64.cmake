# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread and std::mutex), with the runtime linked in statically so the programs
# run without the compiler's DLLs beside them. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VVC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VVC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VVC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VVC_MINGW_TRIPLE}-windres)
set(CMAKE_STRIP ${VVC_MINGW_TRIPLE}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VVC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")  # plugins

# CTest starts the test programs through Wine (Debian's wine64 keeps its loader in
# /usr/lib/wine), by way of wine-run.sh.
find_program(VVC_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VVC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${VVC_WINE})
endif()
