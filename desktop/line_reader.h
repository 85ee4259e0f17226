// The lines of a child program's output as they arrive through its pipe, the same on every
// system: each without its line end ("\n" or "\r\n"), and what is left at the end as a last line.
#pragma once

#include <cstddef>
#include <string>

namespace kr {

class LineReader {
 public:
  // `read(buf, size)` reads what the pipe has into buf: the number of bytes, or 0 at the end
  // of the output or on an error. False once the output has ended and every line was given.
  template <typename Read>
  bool next(Read read, std::string* line) {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        line->assign(buf_, 0, nl);
        buf_.erase(0, nl + 1);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
      }
      char chunk[4096];
      size_t n = read(chunk, sizeof chunk);
      if (n == 0) {
        if (buf_.empty()) return false;
        line->swap(buf_);
        buf_.clear();
        return true;
      }
      buf_.append(chunk, n);
    }
  }

 private:
  std::string buf_;  // output read but not yet returned as a line
};

}  // namespace kr
