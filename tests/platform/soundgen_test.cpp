// The generated sounds: format, lengths, levels, seams of the loops, silent
// ends of the effects, and a generator that writes the same bytes every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Wav.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSoundDir = fs::path(KB_BINARY_DIR) / "assets" / "sounds";
const fs::path kGenerator = fs::path(KB_BINARY_DIR) / "kb_soundgen";

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le(const std::string& b, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int> samples;
    double seconds() const { return double(samples.size()) / rate; }
};

/// Walks the RIFF chunks; fails the test (and returns an empty Wav) on a bad header.
Wav parseWav(const std::string& b) {
    Wav wav;
    EXPECT_GE(b.size(), 12u);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "not a RIFF/WAVE file";
        return wav;
    }
    EXPECT_EQ(le(b, 4, 4), b.size() - 8) << "RIFF size";
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        if (at + 8 + size > b.size()) {
            ADD_FAILURE() << "chunk " << id << " runs past the end";
            return wav;
        }
        if (id == "fmt ") {
            haveFormat = true;
            wav.format = int(le(b, at + 8, 2));
            wav.channels = int(le(b, at + 10, 2));
            wav.rate = int(le(b, at + 12, 4));
            EXPECT_EQ(le(b, at + 16, 4), std::uint32_t(wav.rate * wav.channels * 2)) << "byte rate";
            EXPECT_EQ(le(b, at + 20, 2), std::uint32_t(wav.channels * 2)) << "block align";
            wav.bits = int(le(b, at + 22, 2));
        } else if (id == "data") {
            EXPECT_TRUE(haveFormat) << "data before fmt";
            EXPECT_EQ(size % 2, 0u);
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le(b, at + 8 + i, 2)));
        }
        at += 8 + size + (size & 1);
    }
    EXPECT_TRUE(haveFormat);
    return wav;
}

struct SoundCase {
    const char* name;
    double minSeconds, maxSeconds;
    std::vector<double> restartMs;  // empty: a one-shot effect
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SoundCase> kSounds = {
    {"Music", 16.0, 24.0, {0.0}},
    {"idleSound", 1.0, 2.0, {0.0, 10.0, 80.0}},
    {"acc", 2.0, 3.0, {0.0, 1.0, 80.0}},
    {"explode", 0.6, 1.0, {}},
    {"Colect", 0.25, 0.5, {}},
    {"shootProjSound", 0.25, 0.5, {}},
};

class GeneratedSound : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        const fs::path path = kSoundDir / (std::string(GetParam().name) + ".wav");
        ASSERT_TRUE(fs::exists(path)) << path;
        bytes = readBytes(path);
        wav = parseWav(bytes);
        ASSERT_FALSE(wav.samples.empty());
    }
    /// The typical sample-to-sample step, the yardstick for a click.
    double meanStep() const {
        double sum = 0;
        for (std::size_t i = 1; i < wav.samples.size(); ++i) sum += std::abs(wav.samples[i] - wav.samples[i - 1]);
        return sum / double(wav.samples.size() - 1);
    }
    std::string bytes;
    Wav wav;
};

TEST_P(GeneratedSound, Is16BitPcmAt44100WithTheExpectedLength) {
    EXPECT_EQ(wav.format, 1);
    EXPECT_TRUE(wav.channels == 1 || wav.channels == 2);
    EXPECT_EQ(wav.channels, 1) << "the samples below are read as mono";
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_GE(wav.seconds(), GetParam().minSeconds);
    EXPECT_LE(wav.seconds(), GetParam().maxSeconds);
    // The headless player times sound ends from the header alone.
    const auto ms = kb::wavDurationMs(bytes);
    ASSERT_TRUE(ms.has_value());
    EXPECT_NEAR(*ms, wav.seconds() * 1000.0, 1.0);
}

TEST_P(GeneratedSound, PeaksNearMinusOneDbWithoutClippingOrDc) {
    int peak = 0;
    double sum = 0;
    for (int s : wav.samples) peak = std::max(peak, std::abs(s)), sum += s;
    EXPECT_LT(peak, 32767) << "touches full scale";
    EXPECT_GT(peak, int(32767 * std::pow(10.0, -6.0 / 20.0))) << "quieter than -6 dBFS";
    EXPECT_LT(std::abs(sum / double(wav.samples.size())), 0.002 * 32767) << "DC offset";
}

TEST_P(GeneratedSound, LoopsJoinWithoutAClickAndEffectsEndInSilence) {
    const std::vector<int>& x = wav.samples;
    if (GetParam().restartMs.empty()) {
        EXPECT_EQ(x.back(), 0);
        // The last millisecond is already below -40 dBFS: a faded tail, not a cut.
        int tail = 0;
        for (std::size_t i = x.size() - 44; i < x.size(); ++i) tail = std::max(tail, std::abs(x[i]));
        EXPECT_LT(tail, 328);
        return;
    }
    // The player jumps from the last sample to the restart point; the player may
    // round or truncate the offset to a sample.
    const double step = meanStep();
    for (double ms : GetParam().restartMs)
        for (double at : {std::floor(ms * 44.1), std::round(ms * 44.1)}) {
            const auto point = static_cast<std::size_t>(at);
            EXPECT_LE(std::abs(x[point] - x.back()), 3.0 * step) << "restart at " << ms << " ms, sample " << point;
        }
}

INSTANTIATE_TEST_SUITE_P(Sounds, GeneratedSound, ::testing::ValuesIn(kSounds),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(SoundCatalogue, NamesExactlyTheGeneratedFiles) {
    std::ifstream in(fs::path(KB_SOURCE_ASSETS_DIR) / "catalogue" / "sounds.json");
    ASSERT_TRUE(in) << "assets/catalogue/sounds.json";
    const auto json = nlohmann::json::parse(in);
    std::map<std::string, std::string> expected;
    for (const SoundCase& c : kSounds) expected[c.name] = std::string(c.name) + ".wav";
    EXPECT_EQ(json.at("sounds").get<decltype(expected)>(), expected);
    for (const auto& [name, file] : expected) EXPECT_TRUE(fs::exists(kSoundDir / file)) << name;
}

/// A fresh folder per test, removed afterwards.
class GeneratorRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kb_soundgen_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    static int run(const std::string& args) {
        return std::system(("\"" + kGenerator.string() + "\" " + args + " 2>/dev/null").c_str());
    }
    fs::path dir;
};

TEST_F(GeneratorRun, WritesTheSameBytesEveryRun) {
    ASSERT_EQ(run("\"" + (dir / "a").string() + "\""), 0);
    ASSERT_EQ(run("\"" + (dir / "b").string() + "\""), 0);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "a")) {
        const fs::path twin = dir / "b" / entry.path().filename();
        ASSERT_TRUE(fs::exists(twin)) << twin;
        EXPECT_EQ(readBytes(entry.path()), readBytes(twin)) << entry.path().filename();
        ++files;
    }
    EXPECT_EQ(files, kSounds.size());
}

TEST_F(GeneratorRun, ReportsFailureWhenItCannotWrite) {
    std::ofstream(dir / "plain-file") << "in the way";
    EXPECT_NE(run("\"" + (dir / "plain-file" / "sounds").string() + "\""), 0);
    EXPECT_NE(run(""), 0) << "no output folder given";
}

}  // namespace
