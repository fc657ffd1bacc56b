// The component's event types and the string type they use. They sit below
// the component so that the expansion engine can take the progress event
// without knowing the component.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/Event.h"
#include "runtime/Stream.h"

namespace kq {

using String = std::string;

enum class TCProcessMode { cpmCompress, cpmExpand };

using TCompressEvent = TEvent<TStream& /*dest*/, TStream& /*source*/, String& /*CompressID*/,
                              int32_t& /*Outputsize*/, int32_t& /*checksum*/>;
using TExpandEvent =
    TEvent<TStream& /*dest*/, TStream& /*source*/, int32_t /*Sourcesize*/, int32_t /*Destsize*/,
           const String& /*CompressID*/, int32_t& /*checksum*/>;
using TFilenameCheckEvent = TEvent<String& /*filepath*/, TCProcessMode /*mode*/>;
using TRecognizeEvent = TEvent<const String& /*CompressID*/, bool& /*recognized*/>;
using TShowProgressEvent = TEvent<int32_t& /*PercentageDone*/>;

}  // namespace kq
