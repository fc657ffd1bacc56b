#include "launcher/ErrorReport.h"

#include <exception>
#include <new>

#include "runtime/Exception.h"

namespace kq {

ErrorDescription DescribeError(const Exception& error) {
  return {error.ClassName(), error.Message()};
}

#if defined(__cpp_exceptions)
ErrorDescription DescribeCurrentError() {
  try {
    throw;
  } catch (const Exception& e) {
    return DescribeError(e);
  } catch (const std::bad_alloc&) {
    return DescribeError(EOutOfMemory());
  } catch (const std::exception& e) {
    return {"Exception", e.what()};
  } catch (...) {
    return {"Exception", ""};
  }
}
#endif

std::string FormatErrorReport(const ErrorDescription& error, const std::string& moduleName,
                              uint32_t codeOffset) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string offset(8, '0');
  for (int i = 7; i >= 0; --i, codeOffset >>= 4) offset[i] = kHexDigits[codeOffset & 15];

  std::string text = "Exception " + error.ClassName + " in module " + moduleName + " at " + offset +
                     ".\n" + error.Message;
  if (!error.Message.empty() && error.Message.back() != '.') text += '.';
  return text;
}

}  // namespace kq
