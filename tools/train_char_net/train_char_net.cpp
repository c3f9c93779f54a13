// train_char_net: trains the embedded character network and writes its
// weight table.
//
// Steps
//   1. Render the 32 symbols from the plate fonts with degradations, add the
//      training split of the real crops (as they are and rescaled/degraded)
//      and junk windows, and sample each through the library's grid sampler;
//      add the training split of grids harvested through the reading road
//      (harvest_crops), each --harvest-copies times.
//   2. Train a FANN 242-32-32-32 network, symmetric sigmoid with steepness
//      0.6, targets +1 for the true symbol and -1 for the others (all -1 for
//      junk), error function tanh: online passes over the shuffled data
//      with momentum 0.5 and a rate halving every third of the passes
//      (batch RPROP passes can follow with --rprop-epochs; on this data
//      they raised the error, so the default makes none).
//   3. Write the weight table (C++ source) and a report measured through
//      classify_char.
//
// Regenerating the committed table (harvest with the table the library
// carries at the time, then train; the harvest files stay in the build
// folder, never in the repository):
//   harvest_crops --out H/eu.hv                     (the eu photos)
//   harvest_crops --synthetic 2000 --out H/scenes.hv
//   train_char_net --harvest H/eu.hv --harvest H/scenes.hv --harvest-copies 2 --renders 3500
//
// Notes
//   1. Everything random is seeded from --seed: data by sample index, the
//      initial weights by our own generator, FANN's shuffling through srand.
//      The same command on the same machine gives the same table.
//   2. Samples are made on several threads; each has its own renderer (a
//      FreeType face is not shared between threads) and its own generator,
//      so the thread count does not change the table.
//   3. The Italian plate font has the largest share of the renders: the
//      network has two hidden layers of only 32 neurons, and every other
//      face it must also read takes capacity from that one.  The real crops
//      (DIN-like and UK faces) keep the other faces readable.
//   4. The harvested grids are the boxes the reading road really cuts from
//      photographs and scenes: blurred, compressed, trimmed a column short.
//      The renders cannot show those, and a DIN-style M whose right stem the
//      road trimmed away read as N until such grids were trained.  They are
//      used as they are (a grid cannot be re-rendered), so they are weighted
//      by repetition.
#include <floatfann.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "char_net_measure.h"
#include "char_samples.h"
#include "harvest_file.h"
#include "network/embedded_char_net.h"
#include "ocr/fann_nnocr.h"

using namespace train;

namespace {

constexpr uint64_t stream_renders = 1;
constexpr uint64_t stream_crops = 2;
constexpr uint64_t stream_junk = 3;
constexpr uint64_t stream_weights = 4;
constexpr uint64_t stream_pick = 5;

struct options {
    std::string data = ANPR_SHARED_DATA_DIR;
    std::string out = std::string(ANPR_SOURCE_DIR) + "/src/network/char_net_weights.cpp";
    std::string report;  // default: char_net_report.txt beside --out
    std::string net;     // FANN network file for char_net_eval --net; not written when empty
    std::string sheet;
    uint64_t seed = 2026;
    int renders_per_symbol = 3000;
    int crop_copies = 1;  // augmented copies of each training crop
    int junk = 8000;
    int online_epochs = 80;
    int rprop_epochs = 0;
    double learning_rate = 0.02;
    int threads = 6;
    bool no_crops = false;
    double italian_weight = -1.0;      // share of the Italian plate font; < 0: the table's
    bool italian_only = false;         // renders and junk from the Italian plate font alone
    std::vector<std::string> harvest;  // harvest_crops files
    int harvest_copies = 2;
    double wide_trim = 0.0;  // sample_options::wide_trim of the renders
};

void usage() {
    std::fprintf(stderr,
                 "usage: train_char_net [--data DIR] [--out FILE.cpp] [--net FILE] [--report FILE]\n"
                 "       [--seed N] [--renders N] [--crop-copies N] [--junk N] [--online-epochs N]\n"
                 "       [--rprop-epochs N] [--learning-rate X] [--threads N] [--sheet FILE.pgm] "
                 "[--no-crops] [--italian-only] [--italian-weight X]\n"
                 "       [--harvest FILE]... [--harvest-copies N] [--wide-trim X]\n");
}

bool parse(int argc, char **argv, options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--italian-only") {
            o.italian_only = true;
            continue;
        }
        if (a == "--no-crops") {
            o.no_crops = true;
            continue;
        }
        if ((v = value()) == nullptr) return false;
        if (a == "--data")
            o.data = v;
        else if (a == "--out")
            o.out = v;
        else if (a == "--net")
            o.net = v;
        else if (a == "--report")
            o.report = v;
        else if (a == "--sheet")
            o.sheet = v;
        else if (a == "--seed")
            o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--renders")
            o.renders_per_symbol = std::atoi(v);
        else if (a == "--crop-copies")
            o.crop_copies = std::atoi(v);
        else if (a == "--junk")
            o.junk = std::atoi(v);
        else if (a == "--online-epochs")
            o.online_epochs = std::atoi(v);
        else if (a == "--rprop-epochs")
            o.rprop_epochs = std::atoi(v);
        else if (a == "--learning-rate")
            o.learning_rate = std::atof(v);
        else if (a == "--harvest")
            o.harvest.push_back(v);
        else if (a == "--wide-trim")
            o.wide_trim = std::atof(v);
        else if (a == "--harvest-copies")
            o.harvest_copies = std::max(0, std::atoi(v));
        else if (a == "--italian-weight")
            o.italian_weight = std::atof(v);
        else if (a == "--threads")
            o.threads = std::max(1, std::atoi(v));
        else
            return false;
    }
    return true;
}

struct sample {
    float grid[grid_cells];
    int label;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int pick_font(sample_rng &rng, const std::vector<int> &ids, double first_weight) {
    auto weight = [&](size_t k) {
        return k == 0 && first_weight >= 0.0 ? first_weight : plate_fonts()[k].weight;
    };
    double total = 0.0;
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] >= 0) total += weight(k);
    double x = rng.unit() * total;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] < 0) continue;
        x -= weight(k);
        if (x < 0.0) return ids[k];
    }
    for (int id : ids)
        if (id >= 0) return id;
    return -1;
}

// Makes samples [0, n) with make(i, renderer, out) on several threads, each
// with its own renderer, and keeps them in index order.
template <class F>
std::vector<sample> make_samples(int n, int threads, const std::string &fonts_dir, F make) {
    std::vector<sample> all(static_cast<size_t>(n));
    std::vector<char> ok(static_cast<size_t>(n), 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            glyph_renderer r;
            std::vector<int> ids = load_plate_fonts(r, fonts_dir);
            for (int i = t; i < n; i += threads) ok[i] = make(i, r, ids, all[i]);
        });
    for (auto &th : pool) th.join();
    std::vector<sample> kept;
    kept.reserve(all.size());
    for (int i = 0; i < n; ++i)
        if (ok[i]) kept.push_back(all[i]);
    return kept;
}

bool write_table(const std::string &path, const struct fann *ann, const options &o, size_t n_samples,
                 bool harvested) {
    std::ofstream f(path);
    if (!f) return false;
    char buf[64];
    f << "// The trained weights of the embedded character network.\n"
         "//\n"
         "// Generated by tools/train_char_net (seed "
      << o.seed << ", " << n_samples
      << " training samples); do not edit by hand.\n"
         "// Order: FANN connection order, neuron by neuron, source by source, bias last.\n"
         "#include \"network/embedded_char_net.h\"\n\n// clang-format off\nnamespace anpr {\n\n";
    f << "const char embedded_char_net_date[] = \"train_char_net seed " << o.seed << "\";\n";
    f << "const char embedded_char_net_description[] = \"rendered plate fonts, real crops, "
      << (harvested ? "grids harvested through the reading road, " : "") << "junk windows\";\n\n";
    f << "const float embedded_char_net_weights[char_net_connections] = {\n";
    for (unsigned i = 0; i < anpr::char_net_connections; ++i) {
        std::snprintf(buf, sizeof buf, "%.9gf,", static_cast<double>(ann->weights[i]));
        f << (i % 6 == 0 ? "    " : " ") << buf << (i % 6 == 5 ? "\n" : "");
    }
    if (anpr::char_net_connections % 6 != 0) f << "\n";
    f << "};\n\n}  // namespace anpr\n// clang-format on\n";
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char **argv) {
    options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::string fonts_dir = o.data + "/fonts";
    glyph_renderer renderer;
    const std::vector<int> font_ids = load_plate_fonts(renderer, fonts_dir);
    if (font_ids.empty() || font_ids[0] < 0) {
        std::fprintf(stderr, "train_char_net: cannot open the Italian plate font under %s\n",
                     fonts_dir.c_str());
        return 1;
    }
    std::vector<real_crop> crops;
    if (!o.no_crops) crops = load_real_crops(o.data + "/chars");
    std::map<std::string, double> ratios;
    for (const auto &c : crops)
        if (!ratios.count(c.group)) ratios[c.group] = group_width_ratio(crops, c.group);
    std::vector<const real_crop *> train_crops;
    for (const auto &c : crops)
        if (!c.held_out) train_crops.push_back(&c);
    std::fprintf(stderr, "fonts %zu, real crops %zu (%zu for training)\n", font_ids.size(), crops.size(),
                 train_crops.size());
    std::vector<harvested_grid> harvest;
    for (const std::string &file : o.harvest) {
        std::vector<harvested_grid> more;
        if (!read_harvest(file, more)) {
            std::fprintf(stderr, "train_char_net: cannot read the harvest file %s\n", file.c_str());
            return 1;
        }
        harvest.insert(harvest.end(), more.begin(), more.end());
    }
    size_t harvest_train = 0;
    for (const auto &g : harvest) harvest_train += !g.held_out;

    // 1. The samples.
    sample_options opt;
    opt.wide_trim = o.wide_trim;
    const int n_render = o.renders_per_symbol * symbol_count;
    std::vector<sample> renders =
        make_samples(n_render, o.threads, fonts_dir,
                     [&](int i, glyph_renderer &r, const std::vector<int> &ids, sample &s) {
                         sample_rng pick(o.seed, stream_pick, static_cast<uint64_t>(i));
                         sample_rng rng(o.seed, stream_renders, static_cast<uint64_t>(i));
                         const int label = i % symbol_count;
                         int font = o.italian_only ? ids[0] : pick_font(pick, ids, o.italian_weight);
                         if (font < 0 || !r.has_symbol(font, symbol_text[label])) font = ids[0];
                         s.label = label;
                         return grid_of(render_char_sample(r, font, label, rng, opt), s.grid);
                     });
    const int per_crop = 1 + o.crop_copies;
    std::vector<sample> real =
        make_samples(static_cast<int>(train_crops.size()) * per_crop, o.threads, fonts_dir,
                     [&](int i, glyph_renderer &, const std::vector<int> &, sample &s) {
                         const real_crop &c = *train_crops[static_cast<size_t>(i / per_crop)];
                         sample_rng rng(o.seed, stream_crops, static_cast<uint64_t>(i));
                         s.label = c.label;
                         return grid_of(real_crop_sample(c, ratios[c.group], rng, i % per_crop != 0), s.grid);
                     });
    std::vector<sample> junk = make_samples(
        o.junk, o.threads, fonts_dir, [&](int i, glyph_renderer &r, const std::vector<int> &ids, sample &s) {
            sample_rng pick(o.seed, stream_pick, 1000000000ull + static_cast<uint64_t>(i));
            sample_rng rng(o.seed, stream_junk, static_cast<uint64_t>(i));
            s.label = junk_label;
            return grid_of(
                junk_sample(r, o.italian_only ? ids[0] : pick_font(pick, ids, o.italian_weight), rng, opt),
                s.grid);
        });
    std::vector<sample> harvested;
    for (int copy = 0; copy < o.harvest_copies; ++copy)
        for (const auto &g : harvest) {
            if (g.held_out) continue;
            sample s;
            std::copy(g.grid, g.grid + grid_cells, s.grid);
            s.label = g.label;
            harvested.push_back(s);
        }
    std::fprintf(stderr, "samples: %zu renders, %zu real, %zu harvested, %zu junk (%.1f s)\n", renders.size(),
                 real.size(), harvested.size(), junk.size(), seconds_since(t0));

    if (!o.sheet.empty()) {
        std::vector<const float *> g;
        for (size_t i = 0; i < 96 && i < renders.size(); ++i) g.push_back(renders[i].grid);
        for (size_t i = 0; i < 48 && i < real.size(); ++i) g.push_back(real[i * 7 % real.size()].grid);
        for (size_t i = 0; i < 48 && i < junk.size(); ++i) g.push_back(junk[i].grid);
        write_contact_sheet(o.sheet, g, 32);
    }

    std::vector<sample> all;
    all.reserve(renders.size() + real.size() + harvested.size() + junk.size());
    all.insert(all.end(), renders.begin(), renders.end());
    all.insert(all.end(), real.begin(), real.end());
    all.insert(all.end(), harvested.begin(), harvested.end());
    harvested.clear();
    all.insert(all.end(), junk.begin(), junk.end());
    renders.clear();
    real.clear();
    junk.clear();

    struct fann_train_data *data =
        fann_create_train(static_cast<unsigned>(all.size()), anpr::char_net_inputs, anpr::char_net_outputs);
    if (data == nullptr) return 1;
    for (size_t i = 0; i < all.size(); ++i) {
        std::memcpy(data->input[i], all[i].grid, sizeof(float) * grid_cells);
        for (int k = 0; k < symbol_count; ++k) data->output[i][k] = (k == all[i].label) ? 1.0f : -1.0f;
    }
    all.clear();
    all.shrink_to_fit();

    // 2. The network.
    struct fann *ann =
        fann_create_standard(anpr::char_net_layers, anpr::char_net_inputs, anpr::char_net_hidden,
                             anpr::char_net_hidden, anpr::char_net_outputs);
    if (ann == nullptr) return 1;
    fann_set_activation_function_hidden(ann, FANN_SIGMOID_SYMMETRIC);
    fann_set_activation_function_output(ann, FANN_SIGMOID_SYMMETRIC);
    fann_set_activation_steepness_hidden(ann, anpr::char_net_steepness);
    fann_set_activation_steepness_output(ann, anpr::char_net_steepness);
    fann_set_train_error_function(ann, FANN_ERRORFUNC_TANH);
    {
        // Initial weights from our own generator, scaled by the fan-in.
        sample_rng wr(o.seed, stream_weights, 0);
        unsigned idx = 0;
        const unsigned fan_in[3] = {243, 33, 33};
        const unsigned count[3] = {32 * 243, 32 * 33, 32 * 33};
        for (int layer = 0; layer < 3; ++layer) {
            const double lim = 1.7 / std::sqrt(static_cast<double>(fan_in[layer]));
            for (unsigned k = 0; k < count[layer]; ++k)
                ann->weights[idx++] = static_cast<float>(wr.uniform(-lim, lim));
        }
    }
    std::srand(static_cast<unsigned>(o.seed));  // FANN shuffles with rand()

    fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
    fann_set_learning_momentum(ann, 0.5f);
    for (int e = 0; e < o.online_epochs; ++e) {
        // Step decay: the rate halves every third of the online passes.
        const double rate = o.learning_rate * std::pow(0.5, 3.0 * e / std::max(1, o.online_epochs));
        fann_set_learning_rate(ann, static_cast<float>(rate));
        fann_shuffle_train_data(data);
        const float mse = fann_train_epoch(ann, data);
        std::fprintf(stderr, "online %3d  rate %.4f  mse %.5f  bit fail %u  (%.0f s)\n", e, rate, mse,
                     fann_get_bit_fail(ann), seconds_since(t0));
    }
    if (o.rprop_epochs > 0) {
        fann_set_training_algorithm(ann, FANN_TRAIN_RPROP);
        for (int e = 0; e < o.rprop_epochs; ++e) {
            const float mse = fann_train_epoch(ann, data);
            std::fprintf(stderr, "rprop %3d  mse %.5f  bit fail %u  (%.0f s)\n", e, mse,
                         fann_get_bit_fail(ann), seconds_since(t0));
        }
    }
    const size_t n_samples = fann_length_train_data(data);
    fann_destroy_train(data);

    // 3. Table, network file and report.
    if (!write_table(o.out, ann, o, n_samples, harvest_train > 0 && o.harvest_copies > 0)) {
        std::fprintf(stderr, "train_char_net: cannot write %s\n", o.out.c_str());
        return 1;
    }
    if (!o.net.empty()) fann_save(ann, o.net.c_str());
    anpr::fann_nnocr classifier;
    if (classifier.install(ann, "trained", "trained") != 0) return 1;
    measure_config mc;
    mc.seed = o.seed;
    mc.threads = o.threads;
    const measure_result m =
        measure_char_net(classifier, renderer, font_ids[0], font_ids, crops, mc, harvest);
    char head[512];
    std::snprintf(
        head, sizeof head,
        "character network trained by train_char_net: seed %llu, %d renders per symbol, %d augmented "
        "copies per training crop, wide-glyph trim %.2f, %zu harvested grids for training (%d copies each), "
        "%d junk windows, "
        "%d online epochs (rate %.4f), %d rprop epochs; %zu training samples\n",
        static_cast<unsigned long long>(o.seed), o.renders_per_symbol, o.crop_copies, o.wide_trim,
        harvest_train, o.harvest_copies, o.junk, o.online_epochs, o.learning_rate, o.rprop_epochs, n_samples);
    const std::string report =
        std::string(head) + measure_report(m, mc) +
        clean_render_check(classifier, renderer, {font_ids[0], font_ids.size() > 1 ? font_ids[1] : -1});
    std::fputs(report.c_str(), stdout);
    const size_t slash = o.out.find_last_of('/');
    const std::string report_path =
        !o.report.empty() ? o.report
                          : (slash == std::string::npos ? std::string() : o.out.substr(0, slash + 1)) +
                                "char_net_report.txt";
    if (std::FILE *f = std::fopen(report_path.c_str(), "w")) {
        std::fputs(report.c_str(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "done in %.0f s\n", seconds_since(t0));
    return 0;
}
