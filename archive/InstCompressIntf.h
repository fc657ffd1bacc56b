// The one-call expansion used by the launcher.
#pragma once

#include "archive/InstCompress.h"

namespace kq {

void ExpandArchiveFile(const String& archiveFileName, TStream& output, const String& entryName,
                       const TShowProgressEvent& progress = {});

}  // namespace kq
