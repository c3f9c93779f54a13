// train_char_net: trains the embedded character network and writes its
// weight table.
//
// Steps
//   1. Render the 32 symbols from the plate fonts with degradations, cut
//      characters from photographed plate lines (photo_samples.h), add the
//      training split of the real crops (as they are and rescaled/degraded)
//      and junk windows, and sample each through the library's grid sampler.
//   2. Train a FANN 242-32-32-32 network, symmetric sigmoid with steepness
//      0.6, targets +1 for the true symbol and -1 for the others (all -1 for
//      junk), error function tanh: online passes over the shuffled data
//      with momentum 0.5 and a rate halving every third of the passes
//      (batch RPROP passes can follow with --rprop-epochs; on this data
//      they raised the error, so the default makes none).
//   3. Write the weight table (C++ source) and a report measured through
//      classify_char.
//
// Regenerating the committed table: tools/train_char_net/regenerate.sh (the
// defaults of this program are the committed table's settings).
//
// Notes
//   1. Everything random is seeded from --seed: data by sample index, the
//      initial weights by our own generator, FANN's shuffling through srand.
//      The same command on the same machine gives the same table.
//   2. Samples are made on several threads; each has its own renderer (a
//      FreeType face is not shared between threads) and its own generator,
//      and they are kept in index order, so the thread count does not change
//      the table.
//   3. The Italian plate font has the largest share of the renders: the
//      network has two hidden layers of only 32 neurons, and every other
//      face it must also read takes capacity from that one.  The real crops
//      (DIN-like and UK faces) keep the other faces readable.
//   4. No photograph of a car is used: the photographed plate lines are
//      drawn from the fonts, and the reading road itself is not run, so
//      the table depends only on this folder, the fonts, the real crops and
//      the library's grid sampler.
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
#include "network/embedded_char_net.h"
#include "ocr/fann_nnocr.h"
#include "photo_samples.h"

using namespace train;

namespace {

constexpr uint64_t stream_renders = 1;
constexpr uint64_t stream_crops = 2;
constexpr uint64_t stream_junk = 3;
constexpr uint64_t stream_weights = 4;
constexpr uint64_t stream_pick = 5;
constexpr uint64_t stream_photos = 6;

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
    int photo_lines = 8000;  // photographed plate lines (4 to 8 characters each)
    int online_epochs = 80;
    int rprop_epochs = 0;
    double learning_rate = 0.02;
    int threads = 6;
    bool no_crops = false;
    double italian_weight = -1.0;  // share of the Italian plate font; < 0: the table's
    bool italian_only = false;     // renders and junk from the Italian plate font alone
    double wide_window = 0.5;      // sample_options::wide_window of the renders
};

void usage() {
    std::fprintf(stderr,
                 "usage: train_char_net [--data DIR] [--out FILE.cpp] [--net FILE] [--report FILE]\n"
                 "       [--seed N] [--renders N] [--crop-copies N] [--junk N] [--online-epochs N]\n"
                 "       [--rprop-epochs N] [--learning-rate X] [--threads N] [--sheet FILE.pgm] "
                 "[--no-crops] [--italian-only] [--italian-weight X]\n"
                 "       [--photo-lines N] [--wide-window X]\n");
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
        else if (a == "--photo-lines")
            o.photo_lines = std::max(0, std::atoi(v));
        else if (a == "--wide-window")
            o.wide_window = std::atof(v);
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

// Makes the samples of indices [0, n) with make(i, renderer, fonts, out),
// which appends any number of samples to `out`, on several threads, each
// with its own renderer; keeps them in index order.
template <class F>
std::vector<sample> make_samples(int n, int threads, const std::string &fonts_dir, F make) {
    std::vector<std::vector<sample>> made(static_cast<size_t>(n));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            glyph_renderer r;
            std::vector<int> ids = load_plate_fonts(r, fonts_dir);
            for (int i = t; i < n; i += threads) make(i, r, ids, made[static_cast<size_t>(i)]);
        });
    for (auto &th : pool) th.join();
    std::vector<sample> kept;
    for (const auto &m : made) kept.insert(kept.end(), m.begin(), m.end());
    return kept;
}

// Appends the grid of `b` labelled `label` when the classifier would read it.
void add_sample(const bitmap &b, int label, std::vector<sample> &out) {
    sample s;
    s.label = label;
    if (grid_of(b, s.grid)) out.push_back(s);
}

bool write_table(const std::string &path, const struct fann *ann, const options &o, size_t n_samples) {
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
    f << "const char embedded_char_net_description[] = \"rendered plate fonts, photographed plate lines, "
         "real crops, junk windows\";\n\n";
    f << "const float embedded_char_net_weights[char_net_connections] = {\n";
    for (unsigned i = 0; i < anpr::char_net_connections; ++i) {
        std::snprintf(buf, sizeof buf, "%.9gf,", static_cast<double>(ann->weights[i]));
        f << (i % 6 == 0 ? "    " : " ") << buf << (i % 6 == 5 ? "\n" : "");
    }
    if (anpr::char_net_connections % 6 != 0) f << "\n";
    f << "};\n\n}  // namespace anpr\n// clang-format on\n";
    return static_cast<bool>(f);
}

// 1. The samples: renders, photographed lines, real crops, junk, in that
// order.
std::vector<sample> make_training_samples(const options &o, const std::vector<const real_crop *> &train_crops,
                                          const std::map<std::string, double> &ratios,
                                          std::chrono::steady_clock::time_point t0) {
    const std::string fonts_dir = o.data + "/fonts";
    sample_options opt;
    opt.wide_window = o.wide_window;
    auto font_of = [&](sample_rng &pick, const std::vector<int> &ids) {
        return o.italian_only ? ids[0] : pick_plate_font(pick, ids, o.italian_weight);
    };
    const int n_render = o.renders_per_symbol * symbol_count;
    const std::vector<sample> renders =
        make_samples(n_render, o.threads, fonts_dir,
                     [&](int i, glyph_renderer &r, const std::vector<int> &ids, std::vector<sample> &out) {
                         sample_rng pick(o.seed, stream_pick, static_cast<uint64_t>(i));
                         sample_rng rng(o.seed, stream_renders, static_cast<uint64_t>(i));
                         const int label = i % symbol_count;
                         int font = font_of(pick, ids);
                         if (font < 0 || !r.has_symbol(font, symbol_text[label])) font = ids[0];
                         add_sample(render_char_sample(r, font, label, rng, opt), label, out);
                     });
    const std::vector<sample> photos =
        make_samples(o.photo_lines, o.threads, fonts_dir,
                     [&](int i, glyph_renderer &r, const std::vector<int> &ids, std::vector<sample> &out) {
                         sample_rng pick(o.seed, stream_pick, 2000000000ull + static_cast<uint64_t>(i));
                         sample_rng rng(o.seed, stream_photos, static_cast<uint64_t>(i));
                         const int font = pick_plate_font(pick, ids, -1.0, true);
                         for (const photo_char &c : photo_char_samples(r, font, rng, photo_options()))
                             add_sample(c.glyph, c.label, out);
                     });
    const int per_crop = 1 + o.crop_copies;
    const std::vector<sample> real = make_samples(
        static_cast<int>(train_crops.size()) * per_crop, o.threads, fonts_dir,
        [&](int i, glyph_renderer &, const std::vector<int> &, std::vector<sample> &out) {
            const real_crop &c = *train_crops[static_cast<size_t>(i / per_crop)];
            sample_rng rng(o.seed, stream_crops, static_cast<uint64_t>(i));
            add_sample(real_crop_sample(c, ratios.at(c.group), rng, i % per_crop != 0), c.label, out);
        });
    const std::vector<sample> junk =
        make_samples(o.junk, o.threads, fonts_dir,
                     [&](int i, glyph_renderer &r, const std::vector<int> &ids, std::vector<sample> &out) {
                         sample_rng pick(o.seed, stream_pick, 1000000000ull + static_cast<uint64_t>(i));
                         sample_rng rng(o.seed, stream_junk, static_cast<uint64_t>(i));
                         add_sample(junk_sample(r, font_of(pick, ids), rng, opt), junk_label, out);
                     });
    std::fprintf(stderr, "samples: %zu renders, %zu photographed, %zu real, %zu junk (%.1f s)\n",
                 renders.size(), photos.size(), real.size(), junk.size(), seconds_since(t0));

    if (!o.sheet.empty()) {
        std::vector<const float *> g;
        for (size_t i = 0; i < 64 && i < renders.size(); ++i) g.push_back(renders[i].grid);
        for (size_t i = 0; i < 96 && i < photos.size(); ++i) g.push_back(photos[i].grid);
        for (size_t i = 0; i < 48 && i < real.size(); ++i) g.push_back(real[i * 7 % real.size()].grid);
        for (size_t i = 0; i < 48 && i < junk.size(); ++i) g.push_back(junk[i].grid);
        write_contact_sheet(o.sheet, g, 32);
    }
    std::vector<sample> all;
    all.reserve(renders.size() + photos.size() + real.size() + junk.size());
    for (const auto *part : {&renders, &photos, &real, &junk})
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// 2. The network, trained on `data`.
struct fann *train_network(const options &o, struct fann_train_data *data,
                           std::chrono::steady_clock::time_point t0) {
    struct fann *ann =
        fann_create_standard(anpr::char_net_layers, anpr::char_net_inputs, anpr::char_net_hidden,
                             anpr::char_net_hidden, anpr::char_net_outputs);
    if (ann == nullptr) return nullptr;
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
    return ann;
}

// 3. The report: the settings, then the held-out figures.  Frees `ann`.
std::string make_report(const options &o, struct fann *ann, size_t n_samples, const glyph_renderer &renderer,
                        const std::vector<int> &font_ids, const std::vector<real_crop> &crops) {
    anpr::fann_nnocr classifier;  // takes the network over
    if (classifier.install(ann, "trained", "trained") != 0) {
        fann_destroy(ann);
        return std::string();
    }
    measure_config mc;
    mc.seed = o.seed;
    mc.threads = o.threads;
    const measure_result m = measure_char_net(classifier, renderer, font_ids, crops, mc);
    char head[512];
    std::snprintf(
        head, sizeof head,
        "character network trained by train_char_net: seed %llu, %d renders per symbol (wide-glyph "
        "windows %.2f), %d photographed plate lines, %d augmented copies per training crop, %d junk "
        "windows, %d online epochs (rate %.4f), %d rprop epochs; %zu training samples\n",
        static_cast<unsigned long long>(o.seed), o.renders_per_symbol, o.wide_window, o.photo_lines,
        o.crop_copies, o.junk, o.online_epochs, o.learning_rate, o.rprop_epochs, n_samples);
    const std::string report =
        std::string(head) + measure_report(m, mc) +
        clean_render_check(classifier, renderer, {font_ids[0], font_ids.size() > 1 ? font_ids[1] : -1});
    return report;
}

}  // namespace

int main(int argc, char **argv) {
    options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    glyph_renderer renderer;
    const std::vector<int> font_ids = load_plate_fonts(renderer, o.data + "/fonts");
    if (font_ids.empty() || font_ids[0] < 0) {
        std::fprintf(stderr, "train_char_net: cannot open the Italian plate font under %s/fonts\n",
                     o.data.c_str());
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

    std::vector<sample> all = make_training_samples(o, train_crops, ratios, t0);
    struct fann_train_data *data =
        fann_create_train(static_cast<unsigned>(all.size()), anpr::char_net_inputs, anpr::char_net_outputs);
    if (data == nullptr) return 1;
    for (size_t i = 0; i < all.size(); ++i) {
        std::memcpy(data->input[i], all[i].grid, sizeof(float) * grid_cells);
        for (int k = 0; k < symbol_count; ++k) data->output[i][k] = (k == all[i].label) ? 1.0f : -1.0f;
    }
    all.clear();
    all.shrink_to_fit();
    struct fann *ann = train_network(o, data, t0);
    const size_t n_samples = fann_length_train_data(data);
    fann_destroy_train(data);
    if (ann == nullptr) return 1;

    if (!write_table(o.out, ann, o, n_samples)) {
        std::fprintf(stderr, "train_char_net: cannot write %s\n", o.out.c_str());
        fann_destroy(ann);
        return 1;
    }
    if (!o.net.empty()) fann_save(ann, o.net.c_str());
    const std::string report = make_report(o, ann, n_samples, renderer, font_ids, crops);
    std::fputs(report.c_str(), stdout);
    const size_t slash = o.out.find_last_of('/');
    const std::string report_path =
        !o.report.empty() ? o.report
                          : (slash == std::string::npos ? std::string() : o.out.substr(0, slash + 1)) +
                                "char_net_report.txt";
    std::FILE *f = std::fopen(report_path.c_str(), "w");
    const bool written = f != nullptr && std::fputs(report.c_str(), f) >= 0;
    if (f != nullptr && std::fclose(f) != 0) return 1;
    std::fprintf(stderr, "done in %.0f s\n", seconds_since(t0));
    return written ? 0 : 1;
}
