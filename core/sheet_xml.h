// A streaming XML reader for the parts of an .xlsx: the only code that talks to expat. Names
// are seen without their namespace prefix ("x:c" is "c"); a document with a DTD is refused,
// so no entity is ever expanded or fetched.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/status.h"

namespace kr {

// The attributes of an opening tag, as expat gives them.
class XmlAttrs {
 public:
  explicit XmlAttrs(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute with this local name; "" when it is absent.
  std::string_view get(std::string_view local) const;

 private:
  const char** pairs_;
};

struct XmlEvents {
  std::function<Status(std::string_view name, const XmlAttrs& attrs)> open;
  std::function<Status(std::string_view name)> close;
  std::function<Status(std::string_view text)> text;
};

class XmlReader {
 public:
  // The events must outlive the reader; any of them may be empty.
  explicit XmlReader(const XmlEvents& events);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Parses the next piece of the document; the first failure (malformed XML, a DTD, or what an
  // event returned) stops the document and is returned from then on.
  Status feed(std::string_view piece);
  // Ends the document: an unfinished one is malformed.
  Status finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kr
