// The first look at a request head, as its bytes came, before the HTTP
// library reads it: whether it is all there, and whether it is one that a
// strict server answers.  The library itself lets through, or answers badly,
// a request that a careful server refuses with 400: a folded header line,
// a CR or NUL inside a line, a blank before a header's colon, a missing or
// second Host or one that names no host, a Content-Length that is no number,
// an HTTP version other than 1.x.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeph::web {

struct HeadCheck {
  enum Verdict {
    Incomplete,  // the blank line that ends the head has not come yet
    Good,        // a whole head, fit to be read by the library
    Bad,         // a whole head (or its first lines) that gets 400
    TooLong,     // longer than the longest head answered, or too many fields: 431
    Version,     // a whole head of an HTTP version other than 1.x: 505
  };
  Verdict verdict = Incomplete;
  // Good: the bytes of the head, its blank line with them.
  size_t size = 0;
  // As far as the request line could be read: its target and whether the
  // method is HEAD, which choose how a refusal is put; and for Bad (and
  // TooLong for the fields), why.
  std::string target;
  bool head = false;
  std::string problem;
};

// Why a target that readTarget (query.h) does not take is refused.
inline constexpr const char* kBadTargetProblem =
    "the request's target holds a blank, a '#', a control character or a byte that is not ASCII";

// Looks at `bytes`, the start of what a client sent on a new connection.
// Empty lines in front of the request line are passed over, as RFC 9112
// asks; a line may end in LF alone.
HeadCheck checkRequestHead(std::string_view bytes, size_t longest);

// The most header fields, and the most cookies in them, of a head that is
// answered: the HTTP library keeps each one apart in the memory it has for
// the connection, which many short ones would fill before the head's
// bytes reach their limit.  More get 431.
inline constexpr int kMostHeaderFields = 100;
inline constexpr int kMostCookies = 100;
// Why a head with more is refused.
std::string tooManyFields();

// The header fields of one head, taken in one at a time, and what the head
// as a whole is judged by: the same rules for a head the server reads
// itself and for one the HTTP library has read.
class HeaderFields {
 public:
  // Takes in the field `name`: `value`; why it makes the head bad (400), or
  // empty.  Once there are too many fields, the rest are only counted.
  std::string add(std::string_view name, std::string_view value);
  // More fields or cookies than a head that is answered may have (431).
  bool tooMany() const { return fields_ > kMostHeaderFields || cookies_ > kMostCookies; }
  // Why the fields as a whole make a head of `version` bad (400): no Host
  // in HTTP/1.1, two Hosts, two Content-Lengths, or one beside a
  // Transfer-Encoding; empty when they are good.
  std::string problem(std::string_view version) const;

 private:
  int fields_ = 0;
  int cookies_ = 0;
  int hosts_ = 0;
  int lengths_ = 0;
  bool chunks_ = false;
};

// A header field's name: one or more of the token characters of RFC 9110.
bool isHeaderName(std::string_view name);
// A header field's value: visible characters, blanks and tabs (and bytes
// above 127), no control character.
bool isHeaderValue(std::string_view value);
// A Host's value: a host name, an IPv4 address or an IPv6 one in brackets,
// with or without ":PORT"; or nothing (a target without a host).  Blanks
// around it are no part of it.
bool isHostValue(std::string_view value);
// A Content-Length's value: digits alone, few enough to be a length.
bool isContentLength(std::string_view value);

}  // namespace zeph::web
