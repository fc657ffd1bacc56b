// The install folder page's words: the space the product needs and the space
// free on the folder's drive, and why a folder as typed cannot be used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kq {

// A size as people read it: "640 bytes", "12.5 KB", "3.0 MB", "1.2 GB",
// rounded up so that a size never reads smaller than it is.
std::string SizeText(uint64_t bytes);

// "Space required: 3.0 MB".
std::string SpaceRequiredText(uint64_t bytes);
// "Space available: 1.2 GB", or "Space available: unknown" when the drive
// cannot be asked (no such drive, a share that does not answer).
std::string SpaceAvailableText(std::optional<uint64_t> freeBytes);

// Why the folder as typed cannot be used, as a sentence, or empty when it can:
// not a full path, a forbidden name, or too little space on its drive.
std::string FolderProblem(std::string_view folder, uint64_t bytesNeeded,
                          std::optional<uint64_t> freeBytes);

}  // namespace kq
