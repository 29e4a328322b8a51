// Scratch directories and whole files for the tests.
#pragma once

#include <filesystem>
#include <string>

namespace support {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path);                    // "" when it cannot be read
void spit(const fs::path &path, const std::string &bytes);  // creates or empties it
std::uintmax_t size_of(const fs::path &path);               // 0 when it does not exist

// A fresh directory under the temporary folder, removed with everything in
// it (whatever its modes) when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }
    // Writes a file in the directory and returns its path.
    fs::path file(const std::string &name, const std::string &bytes) const;

private:
    fs::path path_;
};

}  // namespace support
