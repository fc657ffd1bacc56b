/*
 * Expands through a temporary component whose only setting changed from its default is the
 * progress handler.
 */
#include "archive/InstCompressIntf.h"

namespace kq {

void ExpandArchiveFile(const String& archiveFileName, TStream& output, const String& entryName,
                       const TShowProgressEvent& progress) {
  TKQInstCompress component;
  component.OnShowProgress = progress;
  component.ExpandFile(archiveFileName, output, entryName);
}

}  // namespace kq
