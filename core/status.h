// The one shape of an error below the HTTP edge: what kind of failure, and the text the user
// reads. The edge turns the kind into a status code (server/reply.h).
#pragma once

#include <string>
#include <utility>

namespace kr {

enum class Fault {
  none,
  badInput,     // the request or data sent is wrong: 400
  forbidden,    // the caller may not do this: 403
  notFound,     // 404
  conflict,     // 409
  tooMany,      // 429
  storage,      // a file could not be written or read: 500
  unavailable,  // an outside service or a background task did not answer: 502/503
};

struct [[nodiscard]] Status {
  Fault fault = Fault::none;
  std::string message;

  static Status ok() { return {}; }
  static Status fail(Fault f, std::string text) { return {f, std::move(text)}; }
  bool isOk() const { return fault == Fault::none; }
};

}  // namespace kr
