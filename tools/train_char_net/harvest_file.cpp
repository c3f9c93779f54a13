// Harvest files (see harvest_file.h).
#include "harvest_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace train {

namespace {

// Written and compared without its terminating NUL: sizeof magic - 1 bytes.
constexpr char magic[] = "anpr-harvest 2\n";

// Lets every early return close the file.
struct file_closer {
    void operator()(std::FILE *f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool write_harvest(const std::string &path, const std::vector<harvested_grid> &grids) {
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    // Once a write fails, ok stays false and no further records are written.
    bool ok = std::fwrite(magic, 1, sizeof magic - 1, f.get()) == sizeof magic - 1;
    for (const harvested_grid &g : grids) {
        if (!ok) break;
        // The name length must fit two bytes, low byte first, so longer names are cut at 65535.
        const size_t n = std::min<size_t>(g.source.size(), 65535);
        // The label goes in one byte; read_harvest rejects any value of symbol_count or more, so a
        // label of -1 (stored as 255) would make the file unreadable.
        const uint8_t head[3] = {static_cast<uint8_t>(g.label), static_cast<uint8_t>(n & 0xff),
                                 static_cast<uint8_t>(n >> 8)};
        // Floats are written in the machine's own byte order.
        ok = std::fwrite(head, 1, 3, f.get()) == 3 && std::fwrite(g.source.data(), 1, n, f.get()) == n &&
             std::fwrite(g.grid, sizeof(float), grid_cells, f.get()) == static_cast<size_t>(grid_cells);
    }
    // The file is released before fclose so a failing close counts; on earlier failure the closer
    // shuts it.
    return ok && std::fclose(f.release()) == 0;
}

bool read_harvest(const std::string &path, std::vector<harvested_grid> &grids) {
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    char head[sizeof magic - 1];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head ||
        std::memcmp(head, magic, sizeof head) != 0)
        return false;
    // The output is cleared only once the header matches.
    grids.clear();
    for (;;) {
        uint8_t b[3];
        const size_t got = std::fread(b, 1, 3, f.get());
        // End of file is accepted only on a record boundary; a partial header fails.
        if (got == 0) return true;
        if (got != 3 || b[0] >= symbol_count) return false;
        harvested_grid g;
        g.label = b[0];
        // Example: length bytes 0x05, 0x01 give 5 + 256 = 261.
        g.source.resize(static_cast<size_t>(b[1]) | (static_cast<size_t>(b[2]) << 8));
        if (std::fread(&g.source[0], 1, g.source.size(), f.get()) != g.source.size() ||
            std::fread(g.grid, sizeof(float), grid_cells, f.get()) != static_cast<size_t>(grid_cells))
            return false;
        // Rejects NaN and values outside 0..1; records read before a failure stay in grids.
        for (float v : g.grid)
            if (!(v >= 0.0f && v <= 1.0f)) return false;
        grids.push_back(std::move(g));
    }
}

}  // namespace train
