// The launcher stub and the installer engine that an installed kqpack ships
// with, found in the data folder of its install tree (../share/kqinstall/
// beside the program's folder), wherever the tree has been moved to.
#pragma once

#include <filesystem>

namespace kq {

// The running program's file, or empty where the system does not tell.
std::filesystem::path ExecutablePath();

// The data folder that belongs to the program `executable`.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable);

// The installed launcher stub and engine of the running kqpack; each raises
// an Exception naming the file it looked for when that is missing.
std::filesystem::path InstalledStub();
std::filesystem::path InstalledEngine();

}  // namespace kq
