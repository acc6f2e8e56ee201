#pragma once
// Side-by-side timing for the benchmarks: every contender runs once per round, in an order that
// changes from round to round (round_order), so that a disturbance of the machine falls on all of
// them alike; each is reported by its median.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace varnel::bench {

struct Contender {
    std::string name;
    std::function<void()> run;           // one timed run; throws or aborts on failure
    std::function<void()> prepare = {};  // untimed, before each run
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The order of `n` contenders in round `round`: the rows of a Williams design. Over n rounds
// (2n when n is odd) every contender runs once in every place and right after every other one
// equally often. A plain rotation keeps the neighbours fixed, so one contender would always
// start right after the same other one and inherit what that one leaves behind (the kernel's
// and the X server's clean-up after a process, evicted caches).
inline std::vector<std::size_t> round_order(int round, std::size_t n) {
    std::vector<std::size_t> order(n);
    // The first row is 0, 1, n-1, 2, n-2, ...; row r adds r to each.
    std::size_t low = 1, high = n - 1;
    for (std::size_t i = 1; i < n; ++i) order[i] = i % 2 ? low++ : high--;
    const auto r = static_cast<std::size_t>(round);
    for (auto& k : order) k = (k + r) % n;
    if (n % 2 && (r / n) % 2) std::reverse(order.begin(), order.end());
    return order;
}

// The median seconds of each contender over `rounds` rounds.
inline std::vector<double> side_by_side(const std::vector<Contender>& contenders, int rounds) {
    std::vector<std::vector<double>> seconds(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k : round_order(round, contenders.size())) {
            const Contender& c = contenders[k];
            if (c.prepare) c.prepare();
            const auto start = std::chrono::steady_clock::now();
            c.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds[k].push_back(took.count());
        }
    }
    std::vector<double> out;
    for (const auto& s : seconds) out.push_back(median(s));
    return out;
}

// Prints each contender's median and, for the first one (ours), its ratio to every other.
inline void print_ratios(const std::vector<Contender>& contenders,
                         const std::vector<double>& seconds, int rounds) {
    for (std::size_t i = 0; i < contenders.size(); ++i)
        std::printf("%-40s %10.1f ms\n", contenders[i].name.c_str(), seconds[i] * 1000);
    for (std::size_t i = 1; i < contenders.size(); ++i)
        std::printf("RATIO %s / %s = %.3f\n", contenders[0].name.c_str(),
                    contenders[i].name.c_str(), seconds[0] / seconds[i]);
    std::printf("(median of %d rounds, the contenders taking turns)\n", rounds);
}

// Rounds from "--rounds N" among the arguments, else `fallback`.
inline int rounds_from(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") return std::max(1, std::stoi(argv[i + 1]));
    return fallback;
}

}  // namespace varnel::bench
