// The archive reader's seven exception classes with their fixed messages.
#pragma once

#include <string>

#include "runtime/Exception.h"

namespace kq {

KQ_FIXED_EXCEPTION(ELZHBadDecodeTable, Exception, "Bad decode table in archive!");
KQ_FIXED_EXCEPTION(EUnableToCompress, Exception, "Could not compress data");

// This is the one class here whose message varies. It quotes the ID as given, so an ID padded with
// NULs is quoted with its NULs.
class EUnrecognizedCompressionMethod : public Exception {
 public:
  explicit EUnrecognizedCompressionMethod(const std::string& methodId)
      : Exception("Unrecognized compression method: \"" + methodId + "\" in header") {}
  const char* ClassName() const noexcept override { return "EUnrecognizedCompressionMethod"; }
};

KQ_FIXED_EXCEPTION(EInvalidHeaderArchiveType, Exception, "Archive type must be caMulti");
KQ_FIXED_EXCEPTION(EInvalidHeader, Exception, "Can't recognize compressed file header");
// ExpandEntry raises this only for an unlocked entry; a locked entry's mismatch raises EInvalidKey
// instead.
KQ_FIXED_EXCEPTION(EBadChecksum, Exception, "Bad checksum during expansion -- data may be invalid");
KQ_FIXED_EXCEPTION(EInvalidKey, Exception, "File locked -- valid key required");

}  // namespace kq
