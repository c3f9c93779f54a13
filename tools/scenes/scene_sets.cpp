// Evaluation sets (see scene_sets.h).
#include "scene_sets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "report.h"
#include "sign_scene.h"

namespace scenes {

namespace {

namespace fs = std::filesystem;
using anpr::eval::label;

uint32_t fnv1a(const std::string &text, uint32_t h = 2166136261u) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Numbers from one, so index 0 gives "s0001.jpg"; %04d is a minimum width, so index 9999 gives
// "s10000.jpg", which still fits the 32-byte buffer.
std::string scene_file(int index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "s%04d.jpg", index + 1);
    return buf;
}

bool make_folder(const std::string &dir, std::ostream &err) {
    std::error_code ec;
    // Success is judged by the folder being there afterwards, whether it was made now or was
    // already present, not by the error code alone.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        err << "anpr-scenes: cannot make folder " << dir << "\n";
        return false;
    }
    return true;
}

bool write_labels_file(const std::string &dir, const std::vector<label> &labels,
                       const std::vector<std::string> &notes, std::ostream &err) {
    const std::string path = (fs::path(dir) / "labels.csv").string();
    std::ofstream out(path);
    write_label_rows(out, labels, notes);
    // Closing first flushes the buffer, so the stream state checked next covers the open, every
    // row written and the final flush.
    out.close();
    if (!out) {
        err << "anpr-scenes: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// Outward scaling of one box (note 4).
anpr::eval::box scale_box(const anpr::eval::box &b, double f) {
    // Example: x 3, w 5 and f 1.5 give floor(4.5)=4 and ceil(12)=12, so x 4 and w 8; the max with
    // 1 keeps a box at least one pixel wide and tall when f shrinks it to nothing.
    const int x0 = static_cast<int>(std::floor(b.x * f)), y0 = static_cast<int>(std::floor(b.y * f));
    const int x1 = static_cast<int>(std::ceil((b.x + b.w) * f)),
              y1 = static_cast<int>(std::ceil((b.y + b.h) * f));
    return {x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

}  // namespace

split split_of(const std::string &file) {
    // An odd hash gives test and an even one gives dev; split::all never comes out of here.
    return fnv1a(file) & 1u ? split::test : split::dev;
}

// On an unknown word `out` is left unchanged.
bool parse_split(const std::string &text, split &out) {
    if (text == "dev")
        out = split::dev;
    else if (text == "test")
        out = split::test;
    else if (text == "all")
        out = split::all;
    else
        return false;
    return true;
}

const char *split_name(split s) {
    return s == split::dev ? "dev" : s == split::test ? "test" : "all";
}

bool read_backgrounds(const std::string &photos_dir, split which, std::vector<background> &out,
                      std::string &error) {
    // Cleared first, so a failed call leaves no photos behind from an earlier call.
    out.clear();
    const std::string path = (fs::path(photos_dir) / "labels.csv").string();
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<label> labels;
    if (!anpr::eval::read_labels(in, labels, error)) {
        error = path + ": " + error;
        return false;
    }
    for (const anpr::eval::photo_labels &p : anpr::eval::group_by_photo(labels)) {
        // With split::all every photo is kept; otherwise photos whose hash puts them in the other
        // split are dropped.
        if (which != split::all && split_of(p.file) != which) continue;
        // Only the first label is used, so any later labels of the same photo play no part in the
        // background.
        const label &l = p.labels.front();
        out.push_back({p.file, (fs::path(photos_dir) / p.file).string(), l.where, l.text, l.layout});
    }
    if (out.empty()) {
        error = "no photo of the " + std::string(split_name(which)) + " split in " + photos_dir;
        return false;
    }
    return true;
}

void write_label_rows(std::ostream &out, const std::vector<label> &labels,
                      const std::vector<std::string> &notes) {
    using anpr::eval::csv_field;
    out << "file,text,x,y,w,h,layout,note\n";
    for (size_t i = 0; i < labels.size(); ++i) {
        const label &l = labels[i];
        out << csv_field(l.file) << ',' << csv_field(l.text) << ',' << l.where.x << ',' << l.where.y << ','
            << l.where.w << ',' << l.where.h << ',' << csv_field(l.layout) << ','
            << csv_field(i < notes.size() ? notes[i] : std::string()) << '\n';
    }
}

int make_set(const set_request &req, std::ostream &err) {
    std::vector<background> backgrounds;
    std::string error;
    if (!read_backgrounds(req.data_dir + "/photos/eu", req.which, backgrounds, error)) {
        err << "anpr-scenes: " << error << "\n";
        return 1;
    }
    if (req.signs && !keep_sign_backgrounds(backgrounds, error)) {
        err << "anpr-scenes: " << error << "\n";
        return 1;
    }
    // Background order for this seed (note 2).
    const std::string seed_text = std::to_string(req.seed) + "/";
    std::sort(backgrounds.begin(), backgrounds.end(), [&](const background &a, const background &b) {
        const uint32_t ha = fnv1a(seed_text + a.file), hb = fnv1a(seed_text + b.file);
        // Ties of the hash fall back to the file name, so the order is total and does not depend
        // on the order in which labels.csv lists the photos.
        return ha != hb ? ha < hb : a.file < b.file;
    });
    if (!make_folder(req.out_dir, err)) return 1;

    // A negative count makes an empty set, and only the labels.csv header is written.
    const int count = std::max(0, req.count);
    // One slot per scene, written only by the worker that drew index i, so the slots need no lock
    // and the rows come out in scene order however the threads interleave.
    std::vector<std::vector<label>> labels(static_cast<size_t>(count));
    std::vector<std::vector<std::string>> notes(labels.size());
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex err_lock;
    // The split's enum value picks the generator stream, so the dev and test sets of one seed draw
    // different sequences.
    const uint64_t stream = static_cast<uint64_t>(req.which);
    auto worker = [&]() {
        // Each worker opens its own fonts and renderer; none is shared between threads.
        scene_resources res;
        std::string why;
        if (!res.open(req.data_dir, why)) {
            std::lock_guard<std::mutex> g(err_lock);
            err << "anpr-scenes: " << why << "\n";
            failed = true;
            return;
        }
        // The atomic counter hands each index to exactly one worker; a fault stops the others at
        // their next index, but scenes already under way still finish.
        for (int i = next++; i < count && !failed; i = next++) {
            train::sample_rng rng(req.seed, stream, static_cast<uint64_t>(i));
            // Backgrounds repeat once count exceeds their number: with 40 photos, scene 40 uses
            // the first photo again.
            const background &bg = backgrounds[static_cast<size_t>(i) % backgrounds.size()];
            scene s;
            const std::string file = scene_file(i);
            const bool made = req.signs ? make_sign_scene(req.options, bg, res, rng, s, why)
                                        : make_scene(req.options, bg, res, rng, s, why);
            if (!made || !save_jpeg(s.img, (fs::path(req.out_dir) / file).string(), s.jpeg_quality, why)) {
                std::lock_guard<std::mutex> g(err_lock);
                err << "anpr-scenes: scene " << file << ": " << why << "\n";
                failed = true;
                return;
            }
            // The scene's labels arrive without a file name; each is given the name of the JPEG
            // just saved.
            for (label &l : s.labels) l.file = file;
            labels[static_cast<size_t>(i)] = std::move(s.labels);
            notes[static_cast<size_t>(i)] = std::move(s.notes);
        }
    };
    std::vector<std::thread> threads;
    // jobs minus one extra threads start here, and the calling thread works as the last one; a
    // jobs value of 0 or less acts as 1.
    for (int t = 1; t < std::max(1, req.jobs); ++t) threads.emplace_back(worker);
    worker();
    for (std::thread &t : threads) t.join();
    // On any fault labels.csv is not written, but the JPEGs already saved stay in the folder.
    if (failed) return 1;

    std::vector<label> all_labels;
    std::vector<std::string> all_notes;
    for (size_t i = 0; i < labels.size(); ++i) {
        all_labels.insert(all_labels.end(), labels[i].begin(), labels[i].end());
        all_notes.insert(all_notes.end(), notes[i].begin(), notes[i].end());
    }
    return write_labels_file(req.out_dir, all_labels, all_notes, err) ? 0 : 1;
}

int rescale_set(const std::string &photos_dir, double factor, split which, const std::string &out_dir,
                std::ostream &err) {
    // Written as a negation so that a NaN factor is refused as well.
    if (!(factor > 0.05 && factor < 8.0)) {
        err << "anpr-scenes: the scale factor must lie in (0.05, 8)\n";
        return 1;
    }
    const std::string path = (fs::path(photos_dir) / "labels.csv").string();
    std::ifstream in(path);
    std::vector<label> labels;
    std::string error;
    if (!in || !anpr::eval::read_labels(in, labels, error)) {
        // When the file cannot be opened, `error` is still empty and only the path is shown.
        err << "anpr-scenes: cannot read " << path << (error.empty() ? "" : ": " + error) << "\n";
        return 1;
    }
    if (!make_folder(out_dir, err)) return 1;
    std::vector<label> kept;
    std::vector<std::string> notes;
    char note[64];
    // %g keeps the note short: a factor of 0.5 gives "scaled x0.5".
    std::snprintf(note, sizeof note, "scaled x%g", factor);
    for (const anpr::eval::photo_labels &p : anpr::eval::group_by_photo(labels)) {
        if (which != split::all && split_of(p.file) != which) continue;
        rgba_image img;
        if (!load_photo((fs::path(photos_dir) / p.file).string(), img, error)) {
            err << "anpr-scenes: " << error << "\n";
            return 1;
        }
        // The sizes are rounded, so the true factor of each axis can differ from `factor`: a
        // 1001-pixel width at 0.5 becomes lround(500.5)=501, and kx is then 501/1001.
        const int nw = std::max(1, static_cast<int>(std::lround(img.w * factor)));
        const int nh = std::max(1, static_cast<int>(std::lround(img.h * factor)));
        const double kx = static_cast<double>(nw) / img.w, ky = static_cast<double>(nh) / img.h;
        if (!save_jpeg(resample(img, nw, nh), (fs::path(out_dir) / p.file).string(), 95, error)) {
            err << "anpr-scenes: " << error << "\n";
            return 1;
        }
        // Taken by copy, so the labels read from the source are left as they were.
        for (label l : p.labels) {
            // Each axis uses its own factor: x and w come from the kx box, and y and h come from
            // the ky box.
            const anpr::eval::box sx = scale_box(l.where, kx), sy = scale_box(l.where, ky);
            l.where = {sx.x, sy.y, sx.w, sy.h};
            kept.push_back(l);
            notes.push_back(note);
        }
    }
    // Checked after the loop, so a split with no photos writes nothing and fails here with no
    // labels.csv.
    if (kept.empty()) {
        err << "anpr-scenes: no photo of the " << split_name(which) << " split in " << photos_dir << "\n";
        return 1;
    }
    return write_labels_file(out_dir, kept, notes, err) ? 0 : 1;
}

}  // namespace scenes
