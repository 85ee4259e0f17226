// Expat behind a small event interface.
#include "core/sheet_xml.h"

#include <expat.h>

#include <climits>

namespace kr {

namespace {

// The parser is created without namespace handling, so names arrive with their prefix. Dropping it
// makes "x:row" and "row" the same, whichever prefix the file uses.
std::string_view localName(const char* name) {
  std::string_view n(name);
  size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

Status malformed() {
  return Status::fail(Fault::badInput, "Файл повреждён: ошибка в разметке таблицы");
}

}  // namespace

// Expat passes names and values alternately, ending with a null. A missing attribute and an empty
// one both give an empty view. Values live in the parser's memory, so a handler that needs one
// later must copy it.
std::string_view XmlAttrs::get(std::string_view local) const {
  for (const char** p = pairs_; p && p[0]; p += 2) {
    if (localName(p[0]) == local) return p[1];
  }
  return {};
}

struct XmlReader::Impl {
  // Held by reference: the events must outlive the reader.
  const XmlEvents& events;
  XML_Parser parser = nullptr;
  Status status;

  explicit Impl(const XmlEvents& e) : events(e) {}

  // Keeps the first failure. Stopping makes XML_Parse return an error, which feed() and finish()
  // replace with malformed() only if no handler has set a status.
  void stop(Status s) {
    if (!status.isOk()) return;
    status = std::move(s);
    XML_StopParser(parser, XML_FALSE);
  }

  static void onOpen(void* self, const char* name, const char** attrs) {
    auto* me = static_cast<Impl*>(self);
    // Expat may still deliver a few callbacks after being stopped, so each handler checks the
    // status again.
    if (!me->status.isOk() || !me->events.open) return;
    if (Status s = me->events.open(localName(name), XmlAttrs(attrs)); !s.isOk()) {
      me->stop(std::move(s));
    }
  }
  static void onClose(void* self, const char* name) {
    auto* me = static_cast<Impl*>(self);
    if (!me->status.isOk() || !me->events.close) return;
    if (Status s = me->events.close(localName(name)); !s.isOk()) me->stop(std::move(s));
  }
  static void onText(void* self, const char* text, int len) {
    auto* me = static_cast<Impl*>(self);
    if (!me->status.isOk() || !me->events.text) return;
    if (Status s = me->events.text(std::string_view(text, static_cast<size_t>(len))); !s.isOk()) {
      me->stop(std::move(s));
    }
  }
  // A spreadsheet part never needs a DTD; one is how entity expansion (billion laughs) and
  // external entities get in, so its mere presence refuses the document.
  static void onDoctype(void* self, const char*, const char*, const char*, int) {
    auto* me = static_cast<Impl*>(self);
    me->stop(Status::fail(Fault::badInput, "Файл повреждён: в разметке таблицы есть DTD"));
  }
};

XmlReader::XmlReader(const XmlEvents& events) : impl_(std::make_unique<Impl>(events)) {
  impl_->parser = XML_ParserCreate("UTF-8");
  if (!impl_->parser) {
    // With no parser the failed status is the guard: feed() and finish() return it without
    // touching the null pointer.
    impl_->status = Status::fail(Fault::storage, "Не хватает памяти для чтения таблицы");
    return;
  }
  // The handlers are static, so they get back to this reader through the user data pointer.
  XML_SetUserData(impl_->parser, impl_.get());
  XML_SetElementHandler(impl_->parser, Impl::onOpen, Impl::onClose);
  XML_SetCharacterDataHandler(impl_->parser, Impl::onText);
  XML_SetStartDoctypeDeclHandler(impl_->parser, Impl::onDoctype);
}

XmlReader::~XmlReader() {
  if (impl_->parser) XML_ParserFree(impl_->parser);
}

Status XmlReader::feed(std::string_view piece) {
  while (impl_->status.isOk() && !piece.empty()) {
    // XML_Parse takes its length as an int, so a very large piece goes in several calls.
    int n = static_cast<int>(std::min<size_t>(piece.size(), INT_MAX / 2));
    if (XML_Parse(impl_->parser, piece.data(), n, XML_FALSE) != XML_STATUS_OK &&
        impl_->status.isOk()) {
      impl_->status = malformed();
    }
    piece.remove_prefix(static_cast<size_t>(n));
  }
  return impl_->status;
}

Status XmlReader::finish() {
  if (!impl_->status.isOk()) return impl_->status;
  // The empty final call makes Expat report elements left open or a document with no root.
  if (XML_Parse(impl_->parser, "", 0, XML_TRUE) != XML_STATUS_OK && impl_->status.isOk()) {
    impl_->status = malformed();
  }
  return impl_->status;
}

}  // namespace kr
