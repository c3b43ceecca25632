// Every file of a fuzz target's seed folder through the target's own entry.
// The target aborts when a property it checks fails, which ends this test
// too; the seed in hand is written to stderr first so that it can be named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

TEST(FuzzSeeds, EverySeedRunsThroughTheTarget) {
    std::vector<fs::path> seeds;
    for (const auto& e : fs::recursive_directory_iterator(KVBD_FUZZ_SEEDS))
        if (e.is_regular_file())
            seeds.push_back(e.path());
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty()) << KVBD_FUZZ_SEEDS;
    if (LLVMFuzzerInitialize) {
        int argc = 0;
        char** argv = nullptr;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_TRUE(in.good() || in.eof()) << seed;
        std::fprintf(stderr, "seed %s\n", seed.c_str());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
            << seed;
    }
}

} // namespace
