# kr_library(<name>): a static library of every .cpp in the current folder except *_test.cpp.
function(kr_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  # A module with one file per system: foo_windows.cpp is Windows', foo_openssl.cpp and the
  # like are the others'.
  list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  add_library(${name} STATIC ${sources})
endfunction()
