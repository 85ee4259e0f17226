// Builds one web page (or script) from its template. A line that holds only an include mark,
// "/*@include path*/" or "<!--@include path-->", is replaced by the text of that file; paths are
// relative to the web folder and included files may include others. The output is written
// only when it changed, so an unchanged page does not rebuild the program.
//
// Usage: kr-web-assemble <web folder> <template> <output>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "web/tools/include_line.h"

namespace {

namespace fs = std::filesystem;

bool readText(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Appends `rel` with its includes expanded; `chain` holds the files being expanded, to refuse
// a file that includes itself.
bool expand(const fs::path& root, const std::string& rel, std::vector<std::string>& chain,
            std::string* out, std::string* err) {
  for (const std::string& c : chain) {
    if (c == rel) {
      *err = "include loop at " + rel;
      return false;
    }
  }
  std::string text;
  if (!readText(root / rel, &text)) {
    *err = "cannot read " + (root / rel).string();
    return false;
  }
  chain.push_back(rel);
  std::istringstream lines(text);
  std::string line, path;
  while (std::getline(lines, line)) {
    if (kr::includeLine(line, &path)) {
      if (!expand(root, path, chain, out, err)) return false;
      if (!out->empty() && out->back() != '\n') out->push_back('\n');
      continue;
    }
    out->append(line);
    out->push_back('\n');
  }
  chain.pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kr-web-assemble <web folder> <template> <output>\n";
    return 2;
  }
  std::string text, err;
  std::vector<std::string> chain;
  if (!expand(argv[1], argv[2], chain, &text, &err)) {
    std::cerr << "kr-web-assemble: " << err << "\n";
    return 1;
  }
  fs::path out = argv[3];
  std::string old;
  if (readText(out, &old) && old == text) return 0;
  fs::create_directories(out.parent_path());
  fs::path tmp = out;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) {
      std::cerr << "kr-web-assemble: cannot write " << tmp << "\n";
      return 1;
    }
  }
  fs::rename(tmp, out);
  return 0;
}
