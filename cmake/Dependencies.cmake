# Third-party code: zlib (static) and GoogleTest built from Debian's sources
# with the compiler of this build.

if(Z4_NATIVE)
  find_library(Z4_ZLIB NAMES libz.a z REQUIRED)
else()
  find_library(Z4_ZLIB NAMES libz.a REQUIRED)
endif()
add_library(z4_zlib INTERFACE)
target_link_libraries(z4_zlib INTERFACE ${Z4_ZLIB})

set(Z4_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${Z4_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
endif()
