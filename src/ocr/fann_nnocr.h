// The neural character classifier.
//
// Classifier object
//   fann_nnocr                      the network, its identity texts, the alphabet
//   char_classifier                 the one process-wide instance
//   install_embedded_char_net       build the embedded network into it
//   char_net_prepare, char_net_unload   start-up and detach hooks (no effect)
//
// Classifying
//   classify_char                   a box of a grey image -> ranked alternatives
//   char_alphabet                   the 32 symbols and where the digits start
//   rank_letters_digits, select_top_outputs   the ranking of the outputs
//   char_confidence                 network output -> confidence 0..100
//   char_result_set_alt             stores one alternative
//
// Observing
//   set_char_grid_observer          a tool's callback on every classified grid
//
// Notes
//   1. Each classification uses its own grid and output buffers.  Running a
//      FANN network writes its neuron values, so the installed network is
//      never run itself: each run borrows a copy of it from the object's pool
//      (made with fann_copy the first time more runs overlap than there are
//      copies) and hands it back.  Two recognitions classify at the same time
//      without waiting for each other, and a copy computes exactly what the
//      installed network would.  A copy borrowed before a new install is
//      freed when it comes back, never reused.
//   2. With no network installed nothing is stored: the record keeps no
//      alternatives.  An install that cannot build the network reports -1 and
//      keeps what was there; a successful install replaces (and frees) an
//      earlier network.
//   3. The number of alternatives N is bounded to 0..8 before ranking.  The
//      ranking takes the N/2 + 1 best letters and the N/2 best digits and
//      sorts them, letters first on equal outputs.  N = 1 would rank no
//      letter and no digit and fall back on the best digit; it stores the
//      best symbol of all 32 instead.
//   4. A box reaching outside the image is clipped to it; an empty or
//      inverted box, or one whose grid has 10 or fewer inked cells, gets no
//      alternatives and the network is not run.
//   5. The grid observer exists for the trainer's harvesting tool, which
//      collects the grids the reading road really classifies.  Unset (the
//      library's own state) it costs one atomic load per classification.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "config/results.h"

struct fann;

namespace anpr {

constexpr int32_t alphabet_size = 32;
constexpr const char *char_alphabet_text = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";
constexpr int32_t min_inked_cells = 11;            // fewer inked cells: no classification
constexpr float confidence_knee = 0.05f;           // outputs below it map to 0..5
constexpr float below_knee_scale = 0.9523809956f;  // 1 / 1.05 in single precision
constexpr int32_t max_ranked = 50;                 // room of the ranking array
constexpr int32_t default_max_char_alternatives = 4;

struct char_alphabet_record {
    int32_t first_digit;  // 22; -1 when the alphabet has no digit
    int32_t length;       // 32
    char symbols[alphabet_size + 1];
};

// The alphabet, built on the first call.
const char_alphabet_record &char_alphabet();

class fann_nnocr {
public:
    fann_nnocr();
    ~fann_nnocr();
    fann_nnocr(const fann_nnocr &) = delete;
    fann_nnocr &operator=(const fann_nnocr &) = delete;

    // Takes ownership of `net` when it has 242 inputs and 32 outputs and
    // returns 0 (an earlier network is freed); otherwise returns -1 and
    // leaves the object as it was (the caller keeps `net`).
    int32_t install(struct fann *net, const char *date, const char *description);
    // Frees the network; classification then stores nothing.
    void uninstall();
    bool has_network() const;

    // Runs the network on 242 inputs into 32 outputs.  Returns false, leaving
    // `outputs` untouched, when no network is installed or no copy of it can
    // be made.  Safe to call from several threads at once.
    bool run(const float *inputs, float *outputs) const;
    // Copies of the network made so far and not freed (for tests).
    int32_t copies() const;

    const char *date() const { return date_; }
    const char *description() const { return description_; }

private:
    // A copy of the installed network for one run, or null.
    struct fann *borrow(uint64_t &generation) const;
    void give_back(struct fann *copy, uint64_t generation) const;
    void free_idle_copies();

    mutable std::mutex lock_;
    struct fann *network_ = nullptr;           // the installed network, only ever copied
    uint64_t generation_ = 0;                  // counts installs and uninstalls
    mutable std::vector<struct fann *> idle_;  // copies of network_ not running now
    mutable int32_t copies_ = 0;               // idle and running copies
    char date_[256] = {};
    char description_[256] = {};
    int32_t sizes_[4] = {242, 32, 32, 32};
    char alphabet_[256] = {};
};

// The process-wide classifier.
fann_nnocr &char_classifier();

// Builds the embedded network into the process-wide classifier.  The file
// name is ignored: the network is always the built-in one.  Returns 0, or -1
// when the network cannot be built.
int32_t install_embedded_char_net(const char *net_file);
void char_net_prepare();
void char_net_unload();

// A callback on each classification that ran the network: the record with
// its box and stored alternatives, the 242 grid values and the 32 outputs.
// It runs on the classifying thread, so it must be thread-safe when
// recognitions run in parallel.
struct char_grid_observer {
    void (*seen)(void *context, const char_result &record, const float *grid, const float *outputs);
    void *context;
};

// Installs `observer` (null removes it) and returns the previous one.  The
// observer must stay alive until it is removed.
const char_grid_observer *set_char_grid_observer(const char_grid_observer *observer);

// Confidence 0..100 of one network output.
float char_confidence(float output);

// Puts the indices of the k = end - start + 1 largest outputs among lo..hi
// into order[start..end] (unsorted).  With k = 0 slot `start` receives the
// index of the largest output (the first of equal maxima).
void select_top_outputs(const float *outputs, int32_t lo, int32_t hi, int32_t *order, int32_t start,
                        int32_t end);

// The `letters` best letters and `digits` best digits into order[0..], sorted
// by output, largest first, letters ahead of digits on ties.  order must have
// room for max_ranked entries; the counts are bounded to the alphabet.
void rank_letters_digits(const float *outputs, int32_t *order, int32_t digits, int32_t letters);

// Stores alternative `position` of the record (nothing when the record is
// marked not recognised or position is 8 or more).
void char_result_set_alt(char_result &record, int32_t position, char symbol);

// Classifies the box held in record.box of a grey image (pixels rows top
// first, height x width, ink the grey level of the ink) with the given
// classifier, storing up to max_alternatives alternatives (bounded to 0..8).
// The caller has reset the record and set its box.
void classify_char(const fann_nnocr &classifier, char_result &record, const uint16_t *pixels, int32_t height,
                   int32_t width, int32_t ink, int32_t max_alternatives);

// The same with the process-wide classifier.
void classify_char(char_result &record, const uint16_t *pixels, int32_t height, int32_t width, int32_t ink,
                   int32_t max_alternatives);

// The reading road's call: the process-wide classifier, with the number of
// alternatives read now from WorkSettings/maxCharAlternatives.
void classify_char(char_result &record, const uint16_t *pixels, int32_t height, int32_t width, int32_t ink);

}  // namespace anpr
