#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The fuzz target of fuzz/relay_key_fuzz.cpp, linked into this test program. It aborts when one
// of its invariants breaks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int run_target(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                  input.size());
}

// Without libFuzzer, the target still runs in every test run over seeds and deterministic
// mutations of them, so a broken invariant shows up without a fuzzing session.
TEST(RelayKeyFuzzTarget, HoldsItsInvariantsOverSeedsAndMutations) {
    const std::vector<std::string> seeds = {
        "aHR0cHM6Ly9pbWcuZXhhbXBsZS9hLnBuZw",       // https://img.example/a.png
        "aHR0cDovL1s6OmZmZmY6MTI3LjAuMC4xXTo4MS8",  // http://[::ffff:127.0.0.1]:81/
        "aHR0cDovL3g6OTk5OTkv",                     // http://x:99999/
        "http://img.example/a b/\xc3\xa9.png",
        "https://[fe80::1%25eth0]:443/x?y#z",
        "http://user:pw@2130706433/",
        "http:///x",
        std::string("\x7f\x00\x00\x01", 4),
        std::string("\xfe\x80\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\x0a\x00\x00\x01", 16),
    };
    for (const auto& seed : seeds) {
        EXPECT_EQ(run_target(seed), 0);
    }
    std::mt19937 random(20261212);
    const auto pick = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        std::string input = seeds[pick(seeds.size())];
        for (std::size_t edits = 1 + pick(4); edits > 0; --edits) {
            const char byte = static_cast<char>(pick(256));
            const std::size_t at = pick(input.size() + 1);
            switch (pick(3)) {
                case 0:
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                case 1:
                    if (at < input.size()) {
                        input[at] = byte;
                    }
                    break;
                default:
                    if (at < input.size()) {
                        input.erase(at, 1);
                    }
                    break;
            }
        }
        ASSERT_EQ(run_target(input), 0);
    }
}

}  // namespace
