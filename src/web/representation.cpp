#include "web/representation.h"

#include <memory>
#include <string>
#include <utility>

#include "web/compression.h"
#include "web/etag.h"

namespace zeph::web {
namespace {

// Reads the CSV's first bytes into `start`, up to one more than
// kLargestUncoded: whether it is longer than that.
void readStart(CsvStream& stream, std::string& start) {
  char block[kLargestUncoded + 1];
  for (size_t n; start.size() <= kLargestUncoded &&
                 (n = stream.read(block, sizeof block - start.size())) != 0;)
    start.append(block, n);
}

Reply representOrFail(Reply reply, const Wanted& wanted) {
  const bool takesGzip = acceptsGzip(wanted.acceptEncoding);
  // The CSV's first bytes, once read to know whether gzip pays.
  std::string start;
  if (reply.stream && takesGzip) {
    readStart(*reply.stream, start);
    if (start.size() <= kLargestUncoded) {
      reply.body = std::move(start);
      reply.stream.reset();
    }
  }
  reply.gzip = takesGzip && (reply.stream != nullptr || reply.body.size() > kLargestUncoded);
  if (reply.status == kOk) {
    // One not made from the database (the search form alone, the style
    // sheet) is told by its bytes.
    if (reply.version)
      reply.etag = databaseTag(*reply.version, wanted.target);
    else if (!reply.stream)
      reply.etag = bytesTag(reply.body);
    if (!reply.etag.empty() && reply.gzip) reply.etag = gzipTag(reply.etag);
    if (!reply.etag.empty() && namesTag(wanted.ifNoneMatch, reply.etag))
      reply.status = kNotModified;
  }
  if (reply.gzip) {
    if (reply.stream)
      reply.gzipStream = std::make_unique<GzipStream>(std::move(start), std::move(reply.stream));
    else if (reply.kept)
      reply.body = reply.kept->coded(gzipped);
    else
      reply.body = gzipped(reply.body);
  }
  // The library ends a streamed answer to HEAD with the last chunk of a
  // chunked body all the same: the head of HEAD tells the length of the
  // body instead, and no byte follows it.
  // A 304 has no body either, and its head may tell a length only as that
  // of the body the 200 would have (the library always sends one).
  if (wanted.head || reply.status == kNotModified) {
    if (reply.gzipStream) {
      reply.bodyLength = reply.gzipStream->length();
      reply.gzipStream.reset();
    } else if (reply.stream) {
      reply.bodyLength = reply.stream->length();
      reply.stream.reset();
    } else if (reply.status == kNotModified) {
      reply.bodyLength = reply.body.size();
      reply.body.clear();
    }
  }
  // The coding of a body that is not sent is not said.
  if (reply.status == kNotModified) reply.gzip = false;
  return reply;
}

}  // namespace

Reply represent(Reply reply, Route route, const Wanted& wanted) {
  try {
    return representOrFail(std::move(reply), wanted);
  } catch (const DatabaseUnavailable& e) {
    // A refusal has no CSV to read: it cannot fail.
    return representOrFail(refusal(route, e.status(), e.what()), wanted);
  }
}

}  // namespace zeph::web
