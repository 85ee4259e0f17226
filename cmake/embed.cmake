# Turns the web files into one generated C++ source: a table of {path, bytes}.
# Called as: cmake -DOUT=<file.cpp> -DFILES=<name=path;…> -P embed.cmake
# where name is what the file is served as ("pages/index.html") and path where it is read.
set(body "")
set(table "")
set(i 0)
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} rel)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${entry}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${rel}\", std::string_view(reinterpret_cast<const char*>(f${i}), ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Generated from web/ by cmake/embed.cmake; do not edit.
#include \"web/embedded.h\"

namespace kr {
namespace {
${body}}  // namespace

const std::vector<WebFile>& webFiles() {
  static const std::vector<WebFile> files = {
${table}  };
  return files;
}

}  // namespace kr
")
# Rewrite only on change, so an unchanged page does not rebuild the executables.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
