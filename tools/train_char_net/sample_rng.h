// A small seeded random source for the training data.
//
// Notes
//   1. The standard distributions are implementation-defined, so the same
//      seed could give other data with another standard library; the few
//      draws needed here are built on the raw mt19937 stream instead, which
//      the standard fixes bit for bit.
//   2. Every sample gets its own generator, seeded from (run seed, stream,
//      index), so samples can be made on several threads in any order and
//      the data set stays the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace train {

constexpr double pi = 3.14159265358979323846;

class sample_rng {
public:
    sample_rng(uint64_t seed, uint64_t stream, uint64_t index) {
        std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                          static_cast<uint32_t>(stream), static_cast<uint32_t>(index),
                          static_cast<uint32_t>(index >> 32)};
        gen_.seed(seq);
    }
    uint32_t next() { return static_cast<uint32_t>(gen_()); }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 8) * (1.0 / 16777216.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    // Log-uniform in [lo, hi): sizes, where small ones need as many draws as
    // large ones.
    double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
    bool chance(double p) { return unit() < p; }
    // Standard normal by Box-Muller.
    double normal() {
        double u1 = unit();
        if (u1 < 1e-12) u1 = 1e-12;
        const double u2 = unit();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
    }

    // Normal with standard deviation `sd`, clamped to [-limit, limit].
    double clamped_normal(double sd, double limit) { return std::clamp(normal() * sd, -limit, limit); }

private:
    std::mt19937 gen_;
};

}  // namespace train
