# kr_library(<name>): a static library of every .cpp in the current folder except *_test.cpp.
function(kr_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  # A module with one file per system: foo_windows.cpp is Windows'; foo_linux.cpp and those
  # on libraries the Windows build does without (OpenSSL, libcurl) are the others'.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(linux|openssl|curl)\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
endfunction()
