// What the sample installer engine does with the setup file: it finds payload
// block 2 behind block 1, copies it into a temporary archive and expands every
// entry of that archive into a target folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kq {

using LogLine = std::function<void(const std::string&)>;

// Installs every entry of block 2 of the setup file into `targetFolder`
// (ending in a backslash), reporting each file through `log`.
void InstallPayload(const std::string& setupPath, const std::string& targetFolder,
                    const LogLine& log);

// The entry names of an archive file, in archive order, as far as the reader
// walks it.
std::vector<std::string> ListEntryNames(const std::string& archivePath);

}  // namespace kq
