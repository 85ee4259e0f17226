// The include mark of the page assembler: a line that holds only "/*@include path*/" or
// "<!--@include path-->", blanks allowed around its parts.
#pragma once

#include <string>

namespace kr {

// True when `line` is an include mark; the path it names in *path.
bool includeLine(const std::string& line, std::string* path);

}  // namespace kr
