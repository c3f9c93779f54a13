// Line-fit speed on stacks shaped like a character's side: one point per
// row about a leaning edge, with a share of points jumped aside (serifs,
// bowls, noise).  Sizes on both sides of the point count where the side fits
// switch from all pairs to random pairs; the settings are the side fits'.
// The stacks come from a fixed seed, and the generator is restarted before
// each fit, so every run fits the same lines.
//
// Every fit is checked: it must find a line, and the line must lean as the
// side it was drawn about, within three columns over the stack's height (the
// points lie on whole columns, jitter by one, and an inlier may lie about one
// off the line).  A fit that does not is an error of the benchmark instead of
// a time; the counter lean_error is the largest difference seen, in columns
// per row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"

namespace anpr {
namespace {

constexpr int stacks_per_size = 32;
constexpr int all_pairs_points = 44;  // the side fits' limit for all pairs
constexpr double lean_error_columns = 3.0;

// A character's side: its points and the lean they were drawn about.
struct side {
    std::vector<int_point> pts;
    float lean = 0.0f;  // columns per row
};

side side_stack(std::mt19937 &gen, int n) {
    side s;
    std::vector<int_point> &pts = s.pts;
    const float lean = static_cast<float>(static_cast<int>(gen() % 21) - 10) / 40.0f;
    s.lean = lean;
    const int jump_percent = 5 + static_cast<int>(gen() % 30);
    for (int k = 0; k < n; ++k) {
        int x = 20 + static_cast<int>(lean * static_cast<float>(k)) + static_cast<int>(gen() % 2);
        if (static_cast<int>(gen() % 100) < jump_percent) x += 2 + static_cast<int>(gen() % 12);
        pts.push_back(int_point{x, 10 + k});
    }
    return s;
}

// How far the fitted line's lean is from the side's; infinite without a line.
double lean_error(const ransac_line &job, float lean) {
    if (job.vertical == 1) return std::fabs(lean);
    if (job.vertical != 0 || job.slope == 0.0f) return INFINITY;
    return std::fabs(1.0 / job.slope - lean);
}

void BM_SideFit(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 gen(11);
    std::vector<side> stacks;
    for (int k = 0; k < stacks_per_size; ++k) stacks.push_back(side_stack(gen, n));
    double worst = 0.0;
    for (auto _ : state) {
        free_thread_rng();
        for (const side &stack : stacks) {
            ransac_line job(n, stack.pts.data());
            if (n <= all_pairs_points) {
                job.mode = ransac_mode_exhaustive;
                job.min_gap = std::max(3, n / 10);
                job.max_iterations = n * (n - 1) / 2;
            }
            job.inlier_distance = n <= 24 ? 1.0f : 0.9f;
            benchmark::DoNotOptimize(ransac_fit_line(&job));
            worst = std::max(worst, lean_error(job, stack.lean));
        }
        if (!(worst <= lean_error_columns / (n - 1))) {
            state.SkipWithError(("a fitted line leans " + std::to_string(worst) + " from its side").c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * stacks_per_size);
    state.counters["lean_error"] = worst;
}
BENCHMARK(BM_SideFit)->Arg(16)->Arg(30)->Arg(44)->Arg(60)->Arg(90);

}  // namespace
}  // namespace anpr
