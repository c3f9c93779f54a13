// Line-fit speed on stacks shaped like a character's side: one point per
// row about a leaning edge, with a share of points jumped aside (serifs,
// bowls, noise).  Sizes on both sides of the point count where the side fits
// switch from all pairs to random pairs; the settings are the side fits'.
// The stacks come from a fixed seed, and the generator is restarted before
// each fit, so every run fits the same lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"

namespace anpr {
namespace {

constexpr int stacks_per_size = 32;
constexpr int all_pairs_points = 44;  // the side fits' limit for all pairs

std::vector<int_point> side_stack(std::mt19937 &gen, int n) {
    std::vector<int_point> pts;
    const float lean = static_cast<float>(static_cast<int>(gen() % 21) - 10) / 40.0f;
    const int jump_percent = 5 + static_cast<int>(gen() % 30);
    for (int k = 0; k < n; ++k) {
        int x = 20 + static_cast<int>(lean * static_cast<float>(k)) + static_cast<int>(gen() % 2);
        if (static_cast<int>(gen() % 100) < jump_percent) x += 2 + static_cast<int>(gen() % 12);
        pts.push_back(int_point{x, 10 + k});
    }
    return pts;
}

void BM_SideFit(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 gen(11);
    std::vector<std::vector<int_point>> stacks;
    for (int k = 0; k < stacks_per_size; ++k) stacks.push_back(side_stack(gen, n));
    for (auto _ : state) {
        free_thread_rng();
        for (const std::vector<int_point> &pts : stacks) {
            ransac_line job(n, pts.data());
            if (n <= all_pairs_points) {
                job.mode = ransac_mode_exhaustive;
                job.min_gap = std::max(3, n / 10);
                job.max_iterations = n * (n - 1) / 2;
            }
            job.inlier_distance = n <= 24 ? 1.0f : 0.9f;
            benchmark::DoNotOptimize(ransac_fit_line(&job));
            benchmark::DoNotOptimize(job.slope);
        }
    }
    state.SetItemsProcessed(state.iterations() * stacks_per_size);
}
BENCHMARK(BM_SideFit)->Arg(16)->Arg(30)->Arg(44)->Arg(60)->Arg(90);

}  // namespace
}  // namespace anpr
