# The Windows build (cmake/mingw-w64-x86_64.cmake, scripts/build-windows): the libraries the
# layers link, under the target names the Linux build finds them by, made for Windows. The
# layers then build from the same folders, with each module's *_windows.cpp in place of its
# Linux file; crypto runs on CNG, the HTTP client on WinHTTP, text on utf8proc built from
# Debian's source package; the spreadsheet module's minizip (from zlib's source), expat and
# libxlsxwriter likewise.
set(KR_UTF8PROC_SRC "" CACHE PATH "Debian's utf8proc source tree (scripts/fetch-source)")
set(KR_HTTPLIB_SRC "" CACHE PATH "Debian's cpp-httplib source tree (scripts/fetch-source)")
set(KR_WEB_ASSEMBLE "" CACHE FILEPATH "kr-web-assemble built for the build machine")
set(KR_ZLIB_SRC "" CACHE PATH "Debian's zlib source tree, for contrib/minizip")
set(KR_EXPAT_SRC "" CACHE PATH "Debian's expat source tree")
set(KR_XLSXWRITER_SRC "" CACHE PATH "Debian's libxlsxwriter source tree")
if(NOT EXISTS "${KR_UTF8PROC_SRC}/utf8proc.c" OR NOT EXISTS "${KR_HTTPLIB_SRC}/httplib.h"
   OR NOT EXISTS "${KR_WEB_ASSEMBLE}" OR NOT EXISTS "${KR_ZLIB_SRC}/contrib/minizip/unzip.c"
   OR NOT EXISTS "${KR_EXPAT_SRC}/expat/CMakeLists.txt"
   OR NOT EXISTS "${KR_XLSXWRITER_SRC}/src/workbook.c")
  message(FATAL_ERROR "a library's source or kr-web-assemble is missing: "
                      "run scripts/build-windows")
endif()

# Everything static: each .exe runs alone, with no DLL beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 and later, the wide-character API.
# localtime_r and gmtime_r as on Linux.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS)

# The header-only libraries are the same on both systems: Debian's headers, seen through a
# folder of their own so that the cross-compiler does not read the host's system headers.
set(kr_headers "${CMAKE_BINARY_DIR}/headers")
file(MAKE_DIRECTORY "${kr_headers}")
foreach(link fmt=/usr/include/fmt nlohmann=/usr/include/nlohmann boost=/usr/include/boost
        httplib.h=${KR_HTTPLIB_SRC}/httplib.h)
  string(REPLACE "=" ";" pair "${link}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  file(CREATE_LINK "${target}" "${kr_headers}/${name}" SYMBOLIC)
endforeach()
include_directories(SYSTEM "${kr_headers}")

enable_language(C)
add_library(kr_utf8proc STATIC "${KR_UTF8PROC_SRC}/utf8proc.c")
target_compile_definitions(kr_utf8proc PUBLIC UTF8PROC_STATIC)
target_include_directories(kr_utf8proc PUBLIC "${KR_UTF8PROC_SRC}")

function(kr_windows_target name)
  add_library(${name} INTERFACE IMPORTED)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()
add_library(PkgConfig::UTF8PROC ALIAS kr_utf8proc)
kr_windows_target(PkgConfig::CURL winhttp)
kr_windows_target(OpenSSL::Crypto bcrypt crypt32)
kr_windows_target(nlohmann_json::nlohmann_json)
kr_windows_target(fmt::fmt)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
kr_windows_target(Threads::Threads)
kr_windows_target(Boost::headers ws2_32 mswsock iphlpapi)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The spreadsheet module (core/spreadsheet.h). minizip reads and writes zip archives: for our
# reader and for libxlsxwriter, which then uses it instead of the copy it carries.
add_library(kr_minizip STATIC "${KR_ZLIB_SRC}/contrib/minizip/ioapi.c"
  "${KR_ZLIB_SRC}/contrib/minizip/unzip.c" "${KR_ZLIB_SRC}/contrib/minizip/zip.c")
target_compile_definitions(kr_minizip PRIVATE NOCRYPT NOUNCRYPT)
target_compile_options(kr_minizip PRIVATE -w)
target_include_directories(kr_minizip PUBLIC "${KR_ZLIB_SRC}/contrib/minizip")
target_link_libraries(kr_minizip PUBLIC ZLIB::ZLIB)
add_library(PkgConfig::MINIZIP ALIAS kr_minizip)
# expat's three sources with the configuration its own build would write (which leaves XML_DTD
# empty, while Debian's patched sources test it for 1).
file(WRITE "${CMAKE_BINARY_DIR}/expat-config/expat_config.h.new"
  "#define BYTEORDER 1234\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n#define XML_NS 1\n"
  "#define HAVE_STDINT_H 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n")
file(COPY_FILE "${CMAKE_BINARY_DIR}/expat-config/expat_config.h.new"
  "${CMAKE_BINARY_DIR}/expat-config/expat_config.h" ONLY_IF_DIFFERENT)
add_library(kr_expat STATIC "${KR_EXPAT_SRC}/expat/lib/xmlparse.c"
  "${KR_EXPAT_SRC}/expat/lib/xmlrole.c" "${KR_EXPAT_SRC}/expat/lib/xmltok.c")
target_compile_definitions(kr_expat PUBLIC XML_STATIC)
target_compile_options(kr_expat PRIVATE -w)
target_include_directories(kr_expat PUBLIC "${KR_EXPAT_SRC}/expat/lib"
  PRIVATE "${CMAKE_BINARY_DIR}/expat-config")
add_library(PkgConfig::EXPAT ALIAS kr_expat)
# libxlsxwriter with Debian's minizip above; numbers written the same in any locale (dtoa).
file(GLOB kr_xlsxwriter_sources "${KR_XLSXWRITER_SRC}/src/*.c")
add_library(kr_xlsxwriter STATIC ${kr_xlsxwriter_sources}
  "${KR_XLSXWRITER_SRC}/third_party/md5/md5.c"
  "${KR_XLSXWRITER_SRC}/third_party/tmpfileplus/tmpfileplus.c"
  "${KR_XLSXWRITER_SRC}/third_party/dtoa/emyg_dtoa.c")
target_compile_definitions(kr_xlsxwriter PRIVATE USE_SYSTEM_MINIZIP USE_DTOA_LIBRARY NOCRYPT
  NOUNCRYPT)
target_compile_options(kr_xlsxwriter PRIVATE -w)
target_include_directories(kr_xlsxwriter PUBLIC "${KR_XLSXWRITER_SRC}/include"
  PRIVATE "${KR_ZLIB_SRC}/contrib")
target_link_libraries(kr_xlsxwriter PUBLIC kr_minizip)
add_library(PkgConfig::XLSXWRITER ALIAS kr_xlsxwriter)

add_executable(kr-web-assemble IMPORTED)
set_target_properties(kr-web-assemble PROPERTIES IMPORTED_LOCATION "${KR_WEB_ASSEMBLE}")

# kr_windows_programs(targets…): the programs' icon, version and manifest, and the window
# subsystem (no console window; a console run attaches to the parent's console at start).
file(STRINGS core/config.h kr_version_line REGEX "kVersion = \"[0-9.]+\"")
string(REGEX MATCH "\"([0-9]+)\\.([0-9]+)\"" _ "${kr_version_line}")
set(kr_version_major ${CMAKE_MATCH_1})
set(kr_version_minor ${CMAKE_MATCH_2})
function(kr_windows_programs)
  foreach(program IN LISTS ARGN)
    # The resource compiler loses quotes given on its command line: the texts come in a
    # generated file that includes the shared one.
    set(rc "${CMAKE_BINARY_DIR}/resources/${program}.rc")
    file(WRITE "${rc}.new"
      "#define KR_VERSION_MAJOR ${kr_version_major}\n"
      "#define KR_VERSION_MINOR ${kr_version_minor}\n"
      "#define KR_VERSION_TEXT \"${kr_version_major}.${kr_version_minor}\"\n"
      "#define KR_FILE \"${program}\"\n"
      "#define KR_FILE_EXE \"${program}.exe\"\n"
      "#include \"app/windows.rc\"\n")
    file(COPY_FILE "${rc}.new" "${rc}" ONLY_IF_DIFFERENT)
    target_sources(${program} PRIVATE "${rc}")
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS
      "${CMAKE_SOURCE_DIR}/app/windows.rc;${CMAKE_SOURCE_DIR}/app/kalmorin-crm.ico;${CMAKE_SOURCE_DIR}/app/windows.manifest")
    target_link_options(${program} PRIVATE -mwindows)
  endforeach()
endfunction()

if(KR_TESTS)
  enable_testing()
  # GoogleTest from Debian's googletest package, built for Windows here.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # The edge modules' and the platform layer's tests, run under Wine (scripts/wine-run).
  add_executable(windows_edge_tests core/crypto_test.cpp core/text_test.cpp
    core/http_client_test.cpp tests/net_util.cpp desktop/windows_scripts_test.cpp
    desktop/platform_proc_test.cpp desktop/platform_windows_test.cpp app/edition_client.cpp
    core/spreadsheet_test.cpp core/sheet_csv_test.cpp core/sheet_values_test.cpp
    tests/test_zip.cpp)
  target_link_libraries(windows_edge_tests PRIVATE kr_desktop GTest::gtest_main ws2_32
    kr_minizip)
  add_test(NAME windows.edge
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:windows_edge_tests>)
  set_tests_properties(windows.edge PROPERTIES LABELS windows TIMEOUT 300)

  # The two programs under Wine, compared with the Linux build's server (scripts/test builds
  # that first), in a network namespace of their own.
  find_program(KR_NODE node REQUIRED)
  set(KR_LINUX_BIN_DIR "${CMAKE_SOURCE_DIR}/build/test" CACHE PATH
      "The Linux test build the Windows programs are compared with")
  add_test(NAME windows.programs
           COMMAND ${CMAKE_SOURCE_DIR}/tests/web/run-in-netns
                   ${CMAKE_SOURCE_DIR}/tests/windows/wine.test.mjs)
  set_tests_properties(windows.programs PROPERTIES LABELS windows TIMEOUT 600
    ENVIRONMENT "KR_WIN_DIR=${CMAKE_BINARY_DIR};KR_BIN_DIR=${KR_LINUX_BIN_DIR}")
endif()
