# The Windows build (cmake/mingw-w64-x86_64.cmake, scripts/build-windows). Its pieces arrive in
# steps: so far the edge modules that have a Windows implementation (crypto on CNG, text on
# utf8proc built from Debian's source package) and their tests, run under Wine.
set(KR_UTF8PROC_SRC "" CACHE PATH "Debian's utf8proc source tree (scripts/fetch-source)")
if(NOT EXISTS "${KR_UTF8PROC_SRC}/utf8proc.c")
  message(FATAL_ERROR "utf8proc source not found in '${KR_UTF8PROC_SRC}': run scripts/build-windows")
endif()

# Everything static: each .exe runs alone, with no DLL beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 and later.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

enable_language(C)
add_library(kr_utf8proc STATIC "${KR_UTF8PROC_SRC}/utf8proc.c")
target_compile_definitions(kr_utf8proc PUBLIC UTF8PROC_STATIC)
target_include_directories(kr_utf8proc PUBLIC "${KR_UTF8PROC_SRC}")

add_library(kr_edge STATIC core/crypto.cpp core/crypto_windows.cpp core/text.cpp core/patterns.cpp)
target_link_libraries(kr_edge PUBLIC kr_utf8proc bcrypt crypt32)

if(KR_TESTS)
  enable_testing()
  # GoogleTest from Debian's googletest package, built for Windows here.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  add_executable(windows_edge_tests core/crypto_test.cpp core/text_test.cpp)
  target_link_libraries(windows_edge_tests PRIVATE kr_edge GTest::gtest_main)
  add_test(NAME windows.edge
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:windows_edge_tests>)
  set_tests_properties(windows.edge PROPERTIES LABELS windows TIMEOUT 300)
endif()
