// Measuring a character network through classify_char.
#include "char_net_measure.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "config/results.h"
#include "ocr/char_grid.h"
#include "photo_samples.h"

namespace train {

namespace {

// Each sample i seeds its own generator from (seed, stream, i). These four stream ids keep the
// held-out renders, the junk, the photographed lines and those lines' font picks on separate
// random streams under one seed, so changing one count does not shift the draws of another set.
constexpr uint64_t stream_eval_renders = 21;
constexpr uint64_t stream_eval_junk = 23;
constexpr uint64_t stream_eval_photos = 25;
constexpr uint64_t stream_eval_photo_fonts = 26;

// Only the first 160 misread grids of each set are kept for the failure sheet. Later misreadings
// still count in total and confusions.
constexpr size_t max_failures = 160;

// A reading keeps the sampled grid so that misreads can be drawn later. When read is false, no
// alternative came back, and add counts it as an error with '?' as the read symbol.
struct reading {
    float grid[grid_cells];
    bool read = false;
    char symbol = ' ';
    float confidence = 0.0f;
};

reading classify(const anpr::fann_nnocr &classifier, const bitmap &b) {
    reading out;
    // An empty bitmap, or one grid_of rejects (a failed sample or fewer than 11 inked cells),
    // returns an unread reading without running the classifier.
    if (b.empty() || !grid_of(b, out.grid)) return out;
    const std::vector<uint16_t> grey = to_grey(b);
    anpr::char_result rec;
    rec.reset();
    // The box spans the whole bitmap, first to last column and first to last row, the same ranges
    // grid_of hands to sample_char_grid.
    rec.box[0] = 0;
    rec.box[1] = b.w - 1;
    rec.box[2] = 0;
    rec.box[3] = b.h - 1;
    anpr::classify_char(classifier, rec, grey.data(), b.h, b.w, 0, anpr::default_max_char_alternatives);
    // The first alternative is the top-1 reading, and its confidence is the one that feeds the
    // confidence sums.
    if (rec.alt_count > 0) {
        out.read = true;
        out.symbol = rec.alt_chars[0];
        out.confidence = rec.alt_conf[0];
    }
    return out;
}

reading classify_grid(const anpr::fann_nnocr &classifier, const float *grid) {
    reading out;
    std::copy(grid, grid + grid_cells, out.grid);
    float outputs[symbol_count];
    // Too few inked cells or a failed network run leaves read false, which counts as a misreading.
    if (anpr::count_inked_cells(grid, grid_cells) < anpr::min_inked_cells || !classifier.run(grid, outputs))
        return out;
    // classify_char's ranking with four alternatives: three letters and two
    // digits, sorted; its first entry is the reading.
    int32_t order[anpr::max_ranked] = {};
    anpr::rank_letters_digits(outputs, order, 2, 3);
    out.read = true;
    out.symbol = anpr::char_alphabet().symbols[order[0]];
    // char_confidence converts the raw network output at the top index into the reported
    // confidence.
    out.confidence = anpr::char_confidence(outputs[order[0]]);
    return out;
}

// Runs fn(i) for i in [0, n) on `threads` threads; fn must be thread-safe.
template <class F>
void parallel_for(int n, int threads, F fn) {
    std::vector<std::thread> pool;
    // A threads value of zero or below falls back to one thread.
    const int t = std::max(1, threads);
    for (int k = 0; k < t; ++k)
        pool.emplace_back([=, &fn] {
            // Work is striped: with n = 10 and t = 4, thread 1 takes 1, 5 and 9. Each index is
            // handled by exactly one thread, so callers writing result[i] need no lock. Threads
            // beyond n simply do nothing.
            for (int i = k; i < n; i += t) fn(i);
        });
    for (auto &th : pool) th.join();
}

void add(measure_set &s, char truth, const reading &r, int height) {
    ++s.total;
    // Heights below 20 go to band 0, 20 to 34 to band 1, and 35 and up to band 2, matching the
    // labels in measure_report. For example, a 34-row box falls in band 1.
    const int band = height < 20 ? 0 : height < 35 ? 1 : 2;
    if (s.has_heights) ++s.band_total[band];
    if (r.read && r.symbol == truth) {
        ++s.correct;
        if (s.has_heights) ++s.band_correct[band];
        s.conf_correct_sum += r.confidence;
    } else {
        // Unread samples are keyed (truth, '?'), so a missing alternative shows up among the
        // confusions.
        ++s.confusions[{truth, r.read ? r.symbol : '?'}];
        if (s.failures.size() < max_failures) {
            s.failures.emplace_back();
            std::copy(r.grid, r.grid + grid_cells, s.failures.back().begin());
        }
    }
}

}  // namespace

measure_result measure_char_net(const anpr::fann_nnocr &classifier, const glyph_renderer &r,
                                const std::vector<int> &fonts, const std::vector<real_crop> &crops,
                                const measure_config &cfg) {
    measure_result m;
    m.renders.name = "held-out renders, Italian plate font";
    m.photos.name = "held-out photographed characters";
    m.crops.name = "held-out real crops";
    // fonts[0] is taken as the Italian plate font. An empty list gives -1, which skips the render
    // and photo loops and leaves those sets at total 0.
    const int italian_font = fonts.empty() ? -1 : fonts[0];

    // FreeType faces are not shared between threads: one renderer per thread
    // would be needed, so samples are made first, in order, then classified
    // in parallel.
    const int n_renders = cfg.renders_per_symbol * symbol_count;
    // A slot stays empty when the font is missing or render_char_sample gives up. Such slots are
    // classified as unread, but the tally below skips them.
    std::vector<bitmap> renders(n_renders);
    sample_options opt;
    opt.min_height = cfg.min_height;
    opt.max_height = cfg.max_height;
    for (int i = 0; i < n_renders && italian_font >= 0; ++i) {
        sample_rng rng(cfg.seed, stream_eval_renders, static_cast<uint64_t>(i));
        renders[i] = render_char_sample(r, italian_font, i % symbol_count, rng, opt);
    }
    std::vector<photo_char> photos;
    // Each line draws its font from one stream and its content from another, both keyed by the
    // line index. A first_weight of -1 makes pick_plate_font use photo weights for every font, the
    // first included.
    for (int i = 0; i < cfg.photo_lines && italian_font >= 0; ++i) {
        sample_rng pick(cfg.seed, stream_eval_photo_fonts, static_cast<uint64_t>(i));
        sample_rng rng(cfg.seed, stream_eval_photos, static_cast<uint64_t>(i));
        for (photo_char &c :
             photo_char_samples(r, pick_plate_font(pick, fonts, -1.0, true), rng, photo_options()))
            photos.push_back(std::move(c));
    }
    std::vector<bitmap> junk(cfg.junk);
    std::vector<int> usable;
    for (int f : fonts)
        if (f >= 0) usable.push_back(f);
    // Junk cycles through the fonts that loaded: with 3 usable fonts, windows 0, 3 and 6 use the
    // first. With no usable font, every window stays empty and junk_total stays 0.
    for (int i = 0; i < cfg.junk && !usable.empty(); ++i) {
        sample_rng rng(cfg.seed, stream_eval_junk, static_cast<uint64_t>(i));
        junk[i] = junk_sample(r, usable[static_cast<size_t>(i) % usable.size()], rng, opt);
    }
    // held points into crops, which must outlive the classification below.
    std::vector<const real_crop *> held;
    for (const auto &c : crops)
        if (c.held_out) held.push_back(&c);
    // Every group gets its ratio here, before any thread starts, so the ratios[c.group] lookups
    // inside the parallel loop find existing keys and never insert.
    std::map<std::string, double> ratios;
    for (const auto &c : crops)
        if (!ratios.count(c.group)) ratios[c.group] = group_width_ratio(crops, c.group);

    std::vector<reading> render_reads(n_renders), photo_reads(photos.size()), junk_reads(cfg.junk),
        crop_reads(held.size());
    // The classifier is shared by all threads; each call writes only its own slot.
    parallel_for(n_renders, cfg.threads, [&](int i) { render_reads[i] = classify(classifier, renders[i]); });
    parallel_for(static_cast<int>(photos.size()), cfg.threads,
                 [&](int i) { photo_reads[i] = classify(classifier, photos[i].glyph); });
    parallel_for(cfg.junk, cfg.threads, [&](int i) { junk_reads[i] = classify(classifier, junk[i]); });
    parallel_for(static_cast<int>(held.size()), cfg.threads, [&](int i) {
        // With augment false, real_crop_sample only pads narrow glyphs and draws nothing from rng,
        // so the fixed seed has no effect.
        sample_rng rng(cfg.seed, 0, 0);
        const real_crop &c = *held[i];
        crop_reads[i] = classify(classifier, real_crop_sample(c, ratios[c.group], rng, false));
    });

    for (int i = 0; i < n_renders; ++i)
        if (!renders[i].empty()) add(m.renders, symbol_text[i % symbol_count], render_reads[i], renders[i].h);
    for (size_t i = 0; i < photos.size(); ++i)
        add(m.photos, symbol_text[photos[i].label], photo_reads[i], photos[i].height);
    for (size_t i = 0; i < held.size(); ++i)
        add(m.crops, symbol_text[held[i]->label], crop_reads[i], held[i]->glyph.h);
    // Junk has no true symbol: only the mean top-1 confidence is kept, with unread windows adding
    // 0 while still counting in junk_total.
    for (int i = 0; i < cfg.junk; ++i) {
        if (junk[i].empty()) continue;
        ++m.junk_total;
        m.junk_conf_sum += junk_reads[i].read ? junk_reads[i].confidence : 0.0;
    }
    return m;
}

void measure_grids(const anpr::fann_nnocr &classifier, const std::vector<harvested_grid> &grids,
                   const measure_config &cfg, measure_result &m) {
    // Resetting the set means a second call replaces the harvest figures rather than adding to
    // them. Harvested grids carry no height, so add receives 0 and bands stay untouched.
    m.harvest = measure_set();
    m.harvest.name = "grids harvested through the reading road";
    m.harvest.has_heights = false;
    std::vector<reading> reads(grids.size());
    parallel_for(static_cast<int>(grids.size()), cfg.threads,
                 [&](int i) { reads[i] = classify_grid(classifier, grids[i].grid); });
    for (size_t i = 0; i < grids.size(); ++i) add(m.harvest, symbol_text[grids[i].label], reads[i], 0);
}

std::string measure_report(const measure_result &m, const measure_config &cfg) {
    std::ostringstream out;
    char line[256];
    // For one set, this writes the summary line, a band line only when heights exist, and the most
    // frequent confusion pairs.
    auto set_lines = [&](const measure_set &s) {
        std::snprintf(line, sizeof line,
                      "%s: %d / %d top-1 correct = %.2f%%; mean top-1 confidence of correct readings %.1f\n",
                      s.name.c_str(), s.correct, s.total, s.accuracy(), s.mean_conf_correct());
        out << line;
        const char *bands[3] = {"under 20 rows", "20 to 34 rows", "35 rows and more"};
        if (s.has_heights) out << "  by box height:";
        for (int b = 0; b < 3 && s.has_heights; ++b) {
            std::snprintf(
                line, sizeof line, " %s %d / %d (%.2f%%)%s", bands[b], s.band_correct[b], s.band_total[b],
                s.band_total[b] ? 100.0 * s.band_correct[b] / s.band_total[b] : 0.0, b < 2 ? ";" : "\n");
            out << line;
        }
        std::vector<std::pair<int, std::pair<char, char>>> pairs;
        for (const auto &kv : s.confusions) pairs.push_back({kv.second, kv.first});
        // Pairs are sorted by count descending, with ties broken by (true, read) ascending, so the
        // report order is reproducible.
        std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        out << "  confusions (true -> read: count):";
        int shown = 0;
        for (const auto &p : pairs) {
            // The post-increment breaks on the 26th pair, so at most 25 pairs are printed.
            if (shown++ == 25) break;
            std::snprintf(line, sizeof line, " %c->%c:%d", p.second.first, p.second.second, p.first);
            out << line;
        }
        if (pairs.empty()) out << " none";
        out << "\n";
    };
    std::snprintf(line, sizeof line,
                  "renders %d..%d px, photographed plates %d..%d px, seed %llu, through classify_char with 4 "
                  "alternatives\n",
                  cfg.min_height, cfg.max_height, photo_options().min_height, photo_options().max_height,
                  static_cast<unsigned long long>(cfg.seed));
    out << line;
    set_lines(m.renders);
    set_lines(m.photos);
    set_lines(m.crops);
    // The harvest set is printed only when measure_grids added at least one grid.
    if (m.harvest.total > 0) set_lines(m.harvest);
    std::snprintf(line, sizeof line, "junk windows: %d; mean top-1 confidence %.1f\n", m.junk_total,
                  m.mean_junk_conf());
    out << line;
    return out.str();
}

}  // namespace train

namespace train {

void write_failure_sheet(const std::string &path, const measure_result &m) {
    std::vector<const float *> grids;
    // The sheet takes up to 160 grids per set, in the order renders, photos, crops, harvest, laid
    // out 32 per row. The pointers refer into m's failure arrays.
    for (const auto &g : m.renders.failures) grids.push_back(g.data());
    for (const auto &g : m.photos.failures) grids.push_back(g.data());
    for (const auto &g : m.crops.failures) grids.push_back(g.data());
    for (const auto &g : m.harvest.failures) grids.push_back(g.data());
    write_contact_sheet(path, grids, 32);
}

}  // namespace train

namespace train {

std::string clean_render_check(const anpr::fann_nnocr &classifier, const glyph_renderer &r,
                               const std::vector<int> &fonts) {
    const int heights[] = {14, 24, 40};
    int total = 0, correct = 0;
    std::string misses;
    for (int font : fonts) {
        // Negative ids, which mark fonts that failed to load, are skipped.
        if (font < 0) continue;
        for (int h : heights)
            for (int label = 0; label < symbol_count; ++label) {
                sample_options opt;
                // Equal bounds fix the height exactly. A degrade of 0 makes every attempt in
                // render_char_sample clean.
                opt.min_height = opt.max_height = h;
                opt.degrade = 0.0;
                // Keying the generator by label alone gives each label the same draw across fonts
                // and heights, and from run to run.
                sample_rng rng(1, 0, static_cast<uint64_t>(label));
                const reading got = classify(classifier, render_char_sample(r, font, label, rng, opt));
                ++total;
                if (got.read && got.symbol == symbol_text[label]) {
                    ++correct;
                } else {
                    char m[48];
                    // Each miss appears as, for example, " 8->B@14px", with '?' in place of the
                    // read symbol when nothing was read.
                    std::snprintf(m, sizeof m, " %c->%c@%dpx", symbol_text[label],
                                  got.read ? got.symbol : '?', h);
                    misses += m;
                }
            }
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "clean renders at 14, 24 and 40 px: %d / %d top-1 correct; misses:", correct, total);
    // An empty miss list prints " none" so the line never ends on a bare colon.
    return std::string(line) + (misses.empty() ? " none" : misses) + "\n";
}

}  // namespace train
