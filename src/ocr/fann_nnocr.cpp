// The neural character classifier.
//
// Classifier object
//   fann_nnocr::install, uninstall, run; char_classifier;
//   install_embedded_char_net, char_net_prepare, char_net_unload
//
// Classifying
//   classify_char, char_alphabet, rank_letters_digits, select_top_outputs,
//   char_confidence, char_result_set_alt
//
// Observing
//   set_char_grid_observer
//
// Notes
//   1. The confidence map is continuous at 0.05 (both sides give 5): outputs
//      from -1 to 0.05 map to 0..5, from 0.05 to 1 to 5..100.  Downstream
//      stages read these numbers as percentages (attempts stop at 95, plates
//      are kept from 55), so the network is trained with +1/-1 targets.
//   2. The bubble sort of the ranking swaps only on a strictly smaller
//      output, so equal outputs keep their order: the letters, selected
//      first, stay ahead of digits.
//   3. The object does not keep FANN's one-sample training buffer: nothing
//      would ever read it.
#include "ocr/fann_nnocr.h"

#include <floatfann.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "config/settings.h"
#include "network/embedded_char_net.h"
#include "ocr/char_grid.h"

namespace anpr {

namespace {

// Classifies one character box with a FANN network: classify_char clips the record's box to the
// image, samples it into an input grid, runs the network and ranks the outputs into the record's
// alternative symbols with percentage confidences. The network lives in the one fann_nnocr
// returned by char_classifier; install and uninstall replace it under a lock and advance a
// generation counter. run borrows a private copy (from the idle pool or made with fann_copy), runs
// it and gives it back, and a copy whose generation is out of date is destroyed instead of pooled.
// An optional observer, swapped atomically, sees each classified grid and its outputs.
constexpr int32_t max_stored_alternatives = max_char_alternatives;  // 8

// Null means no observer; the acquire load in classify_char pairs with the acq_rel exchange, so a
// classification sees the observer fully set up.
std::atomic<const char_grid_observer *> grid_observer{nullptr};

// Truncates to 255 characters and always terminates; a null source gives an empty string.
void copy_text(char (&dst)[256], const char *src) {
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

}  // namespace

// Built once, on the first call; first_digit is the index of the first '0'..'9' symbol, or -1 when
// there is none, and rank_letters_digits takes the symbols before it as letters and the rest as
// digits.
const char_alphabet_record &char_alphabet() {
    static const char_alphabet_record record = [] {
        char_alphabet_record r{};
        r.length = static_cast<int32_t>(std::strlen(char_alphabet_text));
        // The +1 copies the terminator as well.
        std::memcpy(r.symbols, char_alphabet_text, static_cast<size_t>(r.length) + 1);
        r.first_digit = -1;
        for (int32_t i = 0; i < r.length; ++i) {
            if (r.symbols[i] >= '0' && r.symbols[i] <= '9') {
                r.first_digit = i;
                break;
            }
        }
        return r;
    }();
    return record;
}

fann_nnocr::fann_nnocr() {
    copy_text(alphabet_, char_alphabet_text);
}

fann_nnocr::~fann_nnocr() {
    // Runs have ended by now: the object is going away under no caller.
    free_idle_copies();
    if (network_ != nullptr) fann_destroy(network_);
}

// Only pooled copies are freed here; a copy still borrowed stays counted in copies_ until
// give_back destroys it.
void fann_nnocr::free_idle_copies() {
    for (struct fann *copy : idle_) fann_destroy(copy);
    copies_ -= static_cast<int32_t>(idle_.size());
    idle_.clear();
}

// The shape check comes before the lock: inputs must equal the grid size and outputs the alphabet
// size. On -1 the caller still owns net; on success this object owns it.
int32_t fann_nnocr::install(struct fann *net, const char *date, const char *description) {
    if (net == nullptr) return -1;
    if (fann_get_num_input(net) != static_cast<unsigned>(char_grid_size) ||
        fann_get_num_output(net) != static_cast<unsigned>(alphabet_size))
        return -1;
    std::lock_guard<std::mutex> hold(lock_);
    // Even the same network installed again may carry new weights: no copy
    // made before counts.
    free_idle_copies();
    ++generation_;
    // Installing the same pointer again must not destroy the network that is being kept.
    if (network_ != nullptr && network_ != net) fann_destroy(network_);
    network_ = net;
    copy_text(date_, date);
    copy_text(description_, description);
    return 0;
}

void fann_nnocr::uninstall() {
    std::lock_guard<std::mutex> hold(lock_);
    free_idle_copies();
    ++generation_;
    if (network_ != nullptr) fann_destroy(network_);
    network_ = nullptr;
    date_[0] = '\0';
    description_[0] = '\0';
}

bool fann_nnocr::has_network() const {
    std::lock_guard<std::mutex> hold(lock_);
    return network_ != nullptr;
}

int32_t fann_nnocr::copies() const {
    std::lock_guard<std::mutex> hold(lock_);
    return copies_;
}

// The generation is handed out so that give_back can tell whether the copy still matches the
// installed network.
struct fann *fann_nnocr::borrow(uint64_t &generation) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (network_ == nullptr) return nullptr;
    generation = generation_;
    if (!idle_.empty()) {
        struct fann *copy = idle_.back();
        idle_.pop_back();
        return copy;
    }
    // Made under the lock: an install may not free the network mid-copy.
    // Nothing runs the installed network, so its neuron values stay put.
    struct fann *copy = fann_copy(network_);
    if (copy != nullptr) ++copies_;
    return copy;
}

// A copy taken before an install or uninstall has an old generation and is destroyed and
// uncounted; a failed push_back also ends there.
void fann_nnocr::give_back(struct fann *copy, uint64_t generation) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (generation == generation_) {
        try {
            idle_.push_back(copy);
            return;
        } catch (...) {
            // No room to keep it: free it, the next run makes another.
        }
    }
    fann_destroy(copy);
    --copies_;
}

// Each call works on its own copy, so concurrent runs never share FANN's neuron buffers. It
// returns false with no network, a failed copy or a null result; outputs must hold alphabet_size
// floats.
bool fann_nnocr::run(const float *inputs, float *outputs) const {
    if (inputs == nullptr || outputs == nullptr) return false;
    uint64_t generation = 0;
    struct fann *copy = borrow(generation);
    if (copy == nullptr) return false;
    // fann_run does not change the inputs; its signature is not const-correct.
    fann_type *result = fann_run(copy, const_cast<fann_type *>(inputs));
    if (result != nullptr) std::memcpy(outputs, result, sizeof(float) * alphabet_size);
    give_back(copy, generation);
    return result != nullptr;
}

fann_nnocr &char_classifier() {
    static fann_nnocr instance;
    return instance;
}

// The argument is ignored; on a failed install the network is destroyed here, because install
// leaves it to the caller.
int32_t install_embedded_char_net(const char * /*net_file: always the built-in network*/) {
    struct fann *net = create_embedded_char_net();
    if (net == nullptr) return -1;
    if (char_classifier().install(net, embedded_char_net_date, embedded_char_net_description) != 0) {
        fann_destroy(net);
        return -1;
    }
    return 0;
}

const char_grid_observer *set_char_grid_observer(const char_grid_observer *observer) {
    // An observer without a seen callback counts as none; the previous observer is returned.
    if (observer != nullptr && observer->seen == nullptr) observer = nullptr;
    return grid_observer.exchange(observer, std::memory_order_acq_rel);
}

void char_net_prepare() {}
void char_net_unload() {}

// At or above the knee the output is scaled straight to a percentage (0.5 gives 50); below it, -1
// gives 0.
float char_confidence(float output) {
    if (output >= confidence_knee) return output * 100.0f;
    return (output + 1.0f) * below_knee_scale * 5.0f;
}

// Keeps the k largest outputs of [lo, hi] in order[start..]: the slots first take the first k
// indices, then each later index replaces the smallest held one if it is larger. Example: outputs
// {0.1, 0.9, 0.4, 0.7}, two slots: {0, 1}, then 0.4 replaces 0.1, giving {2, 1}, then 0.7 replaces
// 0.4, giving {3, 1}. The result is unsorted.
void select_top_outputs(const float *outputs, int32_t lo, int32_t hi, int32_t *order, int32_t start,
                        int32_t end) {
    if (outputs == nullptr || order == nullptr || lo < 0 || hi < lo || start < 0 || end < start - 1 ||
        end >= max_ranked)
        return;
    const int32_t k = std::min(end - start + 1, hi - lo + 1);
    const int32_t last_slot = start + std::max(k, 1) - 1;
    for (int32_t s = start; s <= last_slot; ++s) order[s] = lo + (s - start);
    auto find_min = [&] {
        int32_t m = start;
        for (int32_t s = start + 1; s <= last_slot; ++s)
            if (outputs[order[s]] < outputs[order[m]]) m = s;
        return m;
    };
    int32_t min_slot = find_min();
    for (int32_t c = lo + k; c <= hi; ++c) {
        if (outputs[c] > outputs[order[min_slot]]) {
            order[min_slot] = c;
            min_slot = find_min();
        }
    }
}

// Letters fill order[0..letters-1] and digits follow, then a descending bubble sort merges them.
// Nothing is ranked when the first symbol is a digit or there are no digits.
void rank_letters_digits(const float *outputs, int32_t *order, int32_t digits, int32_t letters) {
    if (outputs == nullptr || order == nullptr) return;
    const char_alphabet_record &ab = char_alphabet();
    if (ab.first_digit <= 0) return;
    letters = std::clamp(letters, 0, ab.first_digit);
    digits = std::clamp(digits, 0, ab.length - ab.first_digit);
    select_top_outputs(outputs, 0, ab.first_digit - 1, order, 0, letters - 1);
    select_top_outputs(outputs, ab.first_digit, ab.length - 1, order, letters, letters + digits - 1);
    for (int32_t n = letters + digits; n > 1; --n) {
        bool swapped = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (outputs[order[i]] < outputs[order[i + 1]]) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
        // A pass with no swap means the order is final.
        if (!swapped) break;
    }
}

// Writing past the current count extends alt_count to position + 1 and terminates the string
// there; skipped positions stay as they were.
void char_result_set_alt(char_result &record, int32_t position, char symbol) {
    if (record.not_recognised || position < 0 || position >= max_stored_alternatives) return;
    record.alt_chars[position] = symbol;
    if (position >= record.alt_count) {
        record.alt_count = position + 1;
        record.alt_chars[position + 1] = '\0';
    }
}

void classify_char(const fann_nnocr &classifier, char_result &record, const uint16_t *pixels, int32_t height,
                   int32_t width, int32_t ink, int32_t max_alternatives) {
    if (pixels == nullptr || height <= 0 || width <= 0) return;
    int32_t left = record.box[0], right = record.box[1];
    int32_t top = record.box[2], bottom = record.box[3];
    if (bottom < top || right < left) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    // The box is clipped to the image; a box lying wholly outside it leaves the record untouched.
    if (bottom < top || right < left) return;

    float grid[char_grid_size];
    if (sample_char_grid(pixels, height, width, left, right, top, bottom, grid, ink, char_grid_rows,
                         char_grid_cols) != grid_ok)
        return;
    // Too few inked cells leaves the record without alternatives rather than guessing.
    if (count_inked_cells(grid, char_grid_size) < min_inked_cells) return;

    float outputs[alphabet_size];
    if (!classifier.run(grid, outputs)) return;

    const int32_t n = std::clamp(max_alternatives, 0, max_stored_alternatives);
    int32_t order[max_ranked] = {};
    // n = 1 takes the single best output over the whole alphabet; otherwise letters get one slot
    // more than digits. For example, n = 4 ranks 3 letters and 2 digits and stores the top 4; n =
    // 0 stores nothing.
    if (n == 1) {
        int32_t best = 0;
        for (int32_t i = 1; i < alphabet_size; ++i)
            if (outputs[i] > outputs[best]) best = i;
        order[0] = best;
    } else {
        const int32_t digits = n / 2;
        const int32_t letters = n / 2 != 0 ? n / 2 + 1 : 0;
        rank_letters_digits(outputs, order, digits, letters);
    }
    const char_alphabet_record &ab = char_alphabet();
    for (int32_t j = 0; j < n; ++j) {
        char_result_set_alt(record, j, ab.symbols[order[j]]);
        // A confidence is written only where set_alt stored a symbol, so a not_recognised record
        // gets none.
        if (j < record.alt_count) record.alt_conf[j] = char_confidence(outputs[order[j]]);
    }
    if (const char_grid_observer *o = grid_observer.load(std::memory_order_acquire))
        o->seen(o->context, record, grid, outputs);
}

void classify_char(char_result &record, const uint16_t *pixels, int32_t height, int32_t width, int32_t ink,
                   int32_t max_alternatives) {
    classify_char(char_classifier(), record, pixels, height, width, ink, max_alternatives);
}

void classify_char(char_result &record, const uint16_t *pixels, int32_t height, int32_t width, int32_t ink) {
    classify_char(char_classifier(), record, pixels, height, width, ink, config_max_char_alternatives());
}

}  // namespace anpr
