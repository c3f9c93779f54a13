// harvest_crops: collects the grids the reading road really hands the
// character classifier, labelled with the true symbols, to measure a
// network on them (char_net_eval --harvest).  Evaluation only: the trainer
// takes no harvest, so no photograph read here is ever trained on.
//
//   harvest_crops [--photos DIR]... [--synthetic N] [--seed N] [--net FILE]
//                 [--out FILE] [--misreads]
//
// --misreads lists every plate not found, read with another count, or with
// a misread character.
//
// Steps
//   1. For each labelled photo (labels.csv of each --photos folder) and each
//      synthetic scene (plate_scene.h), run the whole recognition through
//      the public interface with a grid observer installed in the classifier.
//   2. Take the plate whose rectangle overlaps the labelled box most.  When
//      its reading has as many characters as the label, match every read
//      character to the classification that produced it (same alternatives
//      with the same confidences) and keep that grid with the label's symbol.
//   3. Write the grids (harvest_file.h) and print what was read: plates with
//      the right count, exact reads, and the grids whose reading was wrong.
//
// Notes
//   1. A plate whose reading differs from its label in more than a third of
//      its characters is left out: such a reading is more likely shifted by
//      a lost or an extra character than misread, and its grids would carry
//      the wrong symbols.
//   2. --net installs a FANN network file in place of the embedded one, so a
//      candidate network can be measured end to end before it is compiled in.
//   3. The tool recognises on one thread, and the scenes
//      are drawn from their own seeded generators: the same command gives the
//      same file.
#include <floatfann.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "anpr.h"
#include "api/handles.h"
#include "char_samples.h"
#include "detect/session.h"
#include "harvest_file.h"
#include "labels.h"
#include "ocr/fann_nnocr.h"
#include "plate_scene.h"

using namespace train;

namespace {

constexpr uint64_t stream_scenes = 31;
constexpr int compared_alternatives = 4;

struct observed {
    int count;
    char chars[compared_alternatives];
    float conf[compared_alternatives];
    float grid[grid_cells];
};

void observe(void *context, const anpr::char_result &record, const float *grid, const float *) {
    auto *seen = static_cast<std::vector<observed> *>(context);
    observed o{};
    o.count = std::min(record.alt_count, compared_alternatives);
    for (int j = 0; j < o.count; ++j) {
        o.chars[j] = record.alt_chars[j];
        o.conf[j] = record.alt_conf[j];
    }
    std::copy(grid, grid + grid_cells, o.grid);
    seen->push_back(o);
}

// The last classification whose alternatives the character carries.
const observed *source_of(const anpr::char_result &c, const std::vector<observed> &seen) {
    const int n = std::min(c.alt_count, compared_alternatives);
    if (n <= 0) return nullptr;
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->count != n) continue;
        bool same = true;
        for (int j = 0; j < n && same; ++j)
            same = it->chars[j] == c.alt_chars[j] && it->conf[j] == c.alt_conf[j];
        if (same) return &*it;
    }
    return nullptr;
}

struct tally {
    int images = 0, located = 0, right_count = 0, exact = 0, kept_plates = 0;
    int grids = 0, misread_grids = 0, unmatched = 0;
    std::map<std::pair<char, char>, int> misreads;
};

struct job {
    std::string path;    // image to load
    std::string source;  // name kept with the grids
    std::string text;    // label, without spaces
    std::string layout;
    int x0, y0, x1, y1;  // labelled plate box, inclusive
};

std::string clean_text(const std::string &t) {
    std::string out;
    for (char c : t)
        if (c != ' ' && c != '-') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int overlap(const anpr::plate_result &p, const job &j) {
    const int w = std::min(p.x_max, j.x1) - std::max(p.x_min, j.x0) + 1;
    const int h = std::min(p.y_max, j.y1) - std::max(p.y_min, j.y0) + 1;
    return w > 0 && h > 0 ? w * h : 0;
}

void run_job(ANPR_HANDLE handle, const job &j, std::vector<observed> &seen, tally &t,
             std::vector<harvested_grid> &out, bool list_misreads) {
    ++t.images;
    ANPR_IMAGE image = nullptr;
    if (ANPR_LoadImage(handle, j.path.c_str(), &image) != ANPR_OK || image == nullptr) return;
    seen.clear();
    ANPR_Recognize(handle, image);
    ANPR_FreeImage(handle, image);
    const anpr::anpr_session *s = anpr::session_of(handle);
    if (s == nullptr) return;
    const anpr::plate_result *best = nullptr;
    int best_overlap = 0;
    for (int32_t i = 0; i < s->plate_count && i < anpr::max_kept_plates; ++i) {
        const int o = overlap(s->plates[i], j);
        if (o > best_overlap) best_overlap = o, best = &s->plates[i];
    }
    if (best == nullptr) {
        if (list_misreads) std::printf("  %s: %s not found\n", j.source.c_str(), j.text.c_str());
        return;
    }
    ++t.located;
    const anpr::plate_reading &r = best->reading;
    if (r.char_count != static_cast<int32_t>(j.text.size())) {
        if (list_misreads)
            std::printf("  %s: %s read %.*s\n", j.source.c_str(), j.text.c_str(),
                        static_cast<int>(r.char_count), r.text);
        return;
    }
    ++t.right_count;
    int wrong = 0;
    std::string read;
    for (int32_t k = 0; k < r.char_count; ++k) {
        read += r.chars[k].display_char();
        wrong += read.back() != j.text[static_cast<size_t>(k)];
    }
    t.exact += wrong == 0;
    if (3 * wrong > r.char_count) return;  // note 1
    ++t.kept_plates;
    for (int32_t k = 0; k < r.char_count; ++k) {
        const int label = symbol_index(j.text[static_cast<size_t>(k)]);
        if (label < 0) continue;
        const observed *o = source_of(r.chars[k], seen);
        if (o == nullptr) {
            ++t.unmatched;
            continue;
        }
        harvested_grid g;
        g.label = label;
        g.source = j.source;
        std::copy(o->grid, o->grid + grid_cells, g.grid);
        out.push_back(std::move(g));
        ++t.grids;
        if (read[static_cast<size_t>(k)] != j.text[static_cast<size_t>(k)]) {
            ++t.misread_grids;
            ++t.misreads[{j.text[static_cast<size_t>(k)], read[static_cast<size_t>(k)]}];
            if (list_misreads)
                std::printf("  %s: %s read %s, position %d (%c read %c)\n", j.source.c_str(), j.text.c_str(),
                            read.c_str(), k, j.text[static_cast<size_t>(k)], read[static_cast<size_t>(k)]);
        }
    }
}

void print_tally(const char *name, const tally &t) {
    std::printf(
        "%s: %d images, %d located, %d read with the right count, %d exact; %d plates kept, %d grids "
        "(%d misread, %d unmatched)\n",
        name, t.images, t.located, t.right_count, t.exact, t.kept_plates, t.grids, t.misread_grids,
        t.unmatched);
    if (!t.misreads.empty()) {
        std::printf("  misread (true -> read: count):");
        for (const auto &kv : t.misreads)
            std::printf(" %c->%c:%d", kv.first.first, kv.first.second, kv.second);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> photo_dirs;
    std::string out_path, net_path;
    int synthetic = 0;
    uint64_t seed = 2026;
    bool list_misreads = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--misreads") {
            list_misreads = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr,
                         "usage: harvest_crops [--photos DIR]... [--synthetic N] [--seed N] [--net FILE] "
                         "[--out FILE] [--misreads]\n");
            return 2;
        }
        const char *v = argv[++i];
        if (a == "--photos")
            photo_dirs.push_back(v);
        else if (a == "--synthetic")
            synthetic = std::max(0, std::atoi(v));
        else if (a == "--seed")
            seed = std::strtoull(v, nullptr, 10);
        else if (a == "--net")
            net_path = v;
        else if (a == "--out")
            out_path = v;
        else {
            std::fprintf(stderr, "harvest_crops: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const std::string data = ANPR_SHARED_DATA_DIR;
    if (photo_dirs.empty() && synthetic == 0) photo_dirs.push_back(data + "/photos/eu");

    ANPR_HANDLE handle = nullptr;
    if (ANPR_Init("harvest_crops", "", &handle) != ANPR_OK) {
        std::fprintf(stderr, "harvest_crops: the library does not start\n");
        return 1;
    }
    if (!net_path.empty()) {
        struct fann *net = fann_create_from_file(net_path.c_str());
        if (net == nullptr || anpr::char_classifier().install(net, "harvest", net_path.c_str()) != 0) {
            std::fprintf(stderr, "harvest_crops: cannot install %s\n", net_path.c_str());
            if (net) fann_destroy(net);
            ANPR_Done(handle);
            return 1;
        }
    }
    std::vector<observed> seen;
    const anpr::char_grid_observer observer{observe, &seen};
    anpr::set_char_grid_observer(&observer);

    std::vector<harvested_grid> grids;
    tally photos, layout, synth;
    for (const std::string &dir : photo_dirs) {
        std::ifstream in(dir + "/labels.csv");
        std::vector<anpr::eval::label> labels;
        std::string error;
        if (!in || !anpr::eval::read_labels(in, labels, error)) {
            std::fprintf(stderr, "harvest_crops: cannot read %s/labels.csv %s\n", dir.c_str(), error.c_str());
            continue;
        }
        for (const auto &l : labels) {
            job j{dir + "/" + l.file, l.file,    clean_text(l.text),        l.layout,
                  l.where.x,          l.where.y, l.where.x + l.where.w - 1, l.where.y + l.where.h - 1};
            tally &t = photos;
            std::vector<harvested_grid> mine;
            tally before = t;
            run_job(handle, j, seen, t, mine, list_misreads);
            if (l.layout == "AA999AA") {
                tally &lt = layout;
                ++lt.images;
                lt.located += t.located - before.located;
                lt.right_count += t.right_count - before.right_count;
                lt.exact += t.exact - before.exact;
                lt.kept_plates += t.kept_plates - before.kept_plates;
                lt.grids += t.grids - before.grids;
                lt.misread_grids += t.misread_grids - before.misread_grids;
            }
            grids.insert(grids.end(), mine.begin(), mine.end());
        }
    }
    if (synthetic > 0) {
        const std::string fonts = data + "/fonts";
        // Plate faces: the DIN and FE styles carry the confusions the plate
        // font alone does not show (a short-vertex M against N, for one).
        plate_scene_maker maker({fonts + "/italian-plates-1999.ttf", fonts + "/din1451-alt.ttf",
                                 fonts + "/fe-font.ttf", fonts + "/debian/OSP-DIN.ttf",
                                 fonts + "/din1451-alt-embossed.ttf"});
        char dir_template[] = "/tmp/harvest_crops.XXXXXX";
        const char *dir = mkdtemp(dir_template);
        if (maker.font_count() == 0 || dir == nullptr) {
            std::fprintf(stderr, "harvest_crops: no fonts or no temporary folder\n");
        } else {
            const std::string jpg = std::string(dir) + "/scene.jpg";
            for (int i = 0; i < synthetic; ++i) {
                sample_rng rng(seed, stream_scenes, static_cast<uint64_t>(i));
                plate_scene scene;
                if (!maker.make(rng, scene) || !write_grey_jpeg(scene, jpg, rng.range(60, 95))) continue;
                job j{jpg,        "scene" + std::to_string(i) + ":" + scene.font,
                      scene.text, "AA999AA",
                      scene.x0,   scene.y0,
                      scene.x1,   scene.y1};
                run_job(handle, j, seen, synth, grids, list_misreads);
            }
            std::remove(jpg.c_str());
            rmdir(dir);
        }
    }
    anpr::set_char_grid_observer(nullptr);
    ANPR_Done(handle);

    if (!photo_dirs.empty()) {
        print_tally("photos", photos);
        print_tally("  of which AA999AA", layout);
    }
    if (synthetic > 0) print_tally("synthetic scenes", synth);
    if (!out_path.empty()) {
        if (!write_harvest(out_path, grids)) {
            std::fprintf(stderr, "harvest_crops: cannot write %s\n", out_path.c_str());
            return 1;
        }
        std::printf("%zu grids written to %s\n", grids.size(), out_path.c_str());
    }
    return 0;
}
