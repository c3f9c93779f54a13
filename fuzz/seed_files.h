// Seed files of the fuzz targets.  Every target writes its own seeds (texts
// and images made here, never files from outside) when ANPR_FUZZ_SEED_DIR
// names a folder, so the committed corpus under fuzz/corpus/ can be made
// again from the code:
//   ANPR_FUZZ_SEED_DIR=fuzz/corpus/bmp build/fuzz/bmp_fuzz fuzz/corpus/bmp
//
// Operations
//   fuzz_seeds::folder   the seed folder named by the environment, or null
//   fuzz_seeds::write    writes one seed file into it
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_seeds {

// The folder seeds go to (created with its parents when missing), or nullptr when no seeds
// are asked for.
inline const char *folder() {
    const char *dir = std::getenv("ANPR_FUZZ_SEED_DIR");
    if (!dir || !*dir) return nullptr;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Writes `size` bytes as the file `name` of the seed folder; a file that
// cannot be written is skipped (seeds are a help, not a result).
inline void write(const char *dir, const std::string &name, const void *data, size_t size) {
    const std::string path = std::string(dir) + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

inline void write(const char *dir, const std::string &name, const std::string &text) {
    write(dir, name, text.data(), text.size());
}

}  // namespace fuzz_seeds
