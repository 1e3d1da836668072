// The generated sounds: format, lengths, levels in the mix, the engine loops'
// spectrum and steadiness, seams of the loops, silent ends of the effects, and
// a generator that writes the same bytes every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/host/Wav.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {

// Reads the generated WAV files back with its own small RIFF parser and measures them as plain
// integer samples. The kSounds table drives the work: one fixture loads a row's file afresh for
// each test, and the catalogue test and the generator's file count are checked against the same
// table. Tests that compare sounds load them by name. The files under kSoundDir must exist before
// the tests start, while the last tests run the generator themselves, into a temporary folder.
const fs::path kSoundDir = fs::path(KB_BINARY_DIR) / "assets" / "sounds";
const fs::path kGenerator = fs::path(KB_BINARY_DIR) / "kb_soundgen";

// A file that cannot be opened gives an empty string, which parseWav then reports as a failure.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads `count` bytes (at most 4) as a little-endian number, highest byte first: 44 AC 00 00 in
// hex gives 0xAC44, or 44100. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended. The caller makes sure the bytes are there.
std::uint32_t le(const std::string& b, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// `samples` holds the data chunk in file order, so seconds() is right for one channel only, which
// the format test demands.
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
    // The size field counts what follows it, so it leaves out the 4-byte id and its own 4 bytes.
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
            // Two bytes a sample: 44100 Hz mono must announce 88200 bytes a second and a block of
            // 2.
            EXPECT_EQ(le(b, at + 16, 4), std::uint32_t(wav.rate * wav.channels * 2)) << "byte rate";
            EXPECT_EQ(le(b, at + 20, 2), std::uint32_t(wav.channels * 2)) << "block align";
            wav.bits = int(le(b, at + 22, 2));
        } else if (id == "data") {
            EXPECT_TRUE(haveFormat) << "data before fmt";
            EXPECT_EQ(size % 2, 0u);
            // le() gives an unsigned value, and the narrowing to int16_t restores the sign: 0xFFFF
            // becomes -1.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le(b, at + 8 + i, 2)));
        }
        // Chunks start on even offsets, so a chunk of 5 bytes is followed by a pad byte and the
        // step is 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    EXPECT_TRUE(haveFormat);
    return wav;
}

struct SoundCase {
    const char* name;
    double minSeconds, maxSeconds;
    std::vector<double> restartMs;  // empty: a one-shot effect
    double playVolume;              // the volume the game plays it at
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// A name is at once the file's stem, the catalogue's key and the suffix of the test's name, so it
// may hold only letters, digits and underscores. A new sound needs a row here, a catalogue entry
// and a file from the generator.
const std::vector<SoundCase> kSounds = {
    {"Music", 16.0, 24.0, {0.0}, 0.4},
    {"MusicLevel", 16.0, 30.0, {0.0}, 0.4},
    {"idleSound", 1.0, 2.0, {0.0, 10.0, 80.0}, 0.7},
    {"acc", 2.0, 3.0, {0.0, 1.0, 80.0}, 0.15},
    {"explode", 0.6, 1.0, {}, 0.3},
    {"Colect", 0.25, 0.5, {}, 0.3},
    {"shootProjSound", 0.25, 0.5, {}, 1.0},
    {"landSound", 0.2, 0.6, {}, 0.6},
    {"damageSound", 0.15, 0.5, {}, 0.6},
    {"truckBlast", 1.0, 2.5, {}, 1.0},
    {"winJingle", 1.0, 2.5, {}, 0.7},
    {"loseJingle", 1.0, 2.5, {}, 0.7},
    {"tapSound", 0.03, 0.15, {}, 0.5},
};

Wav loadSound(const std::string& name) { return parseWav(readBytes(kSoundDir / (name + ".wav"))); }

// Works on the samples from `from` up to but not including `to`, as a fraction of full scale; an
// empty range gives 0.
double rms(const std::vector<int>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, x.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0.0;
}
// The floor keeps silence finite: 0 becomes -180 dB rather than minus infinity.
double db(double v) { return 20.0 * std::log10(std::max(v, 1e-9)); }

/// The share of a sound's energy between `lo` and `hi` Hz (one FFT over the
/// whole sound, zero-padded).
double bandShare(const std::vector<int>& x, double rate, double lo, double hi) {
    // The radix-2 transform below needs a power of two: 88200 samples are padded to 131072.
    std::size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < x.size(); ++i) a[i] = double(x[i]);
    // Puts the input in bit-reversed order, j being i with its bits mirrored: for n = 8, i = 1
    // pairs with j = 4 and 3 with 6. The test i < j swaps a pair once instead of swapping it back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 into ones of len, in place. u and v are
    // copies, taken before either slot is overwritten.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double in = 0, all = 0;
    // Bin 0 is the DC offset, and for real input the upper half mirrors the lower, so both are
    // left out. At 44100 Hz and n = 131072, bin 1000 lies at about 336 Hz.
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double f = double(k) * rate / double(n), e = std::norm(a[k]);
        all += e;
        if (f >= lo && f <= hi) in += e;
    }
    return all > 0 ? in / all : 0.0;
}

/// Zero crossings a second between two samples: a stand-in for pitch.
double crossingRate(const std::vector<int>& x, std::size_t from, std::size_t to, double rate) {
    // Zero counts as positive. A steady 100 Hz sine gives about 200, two crossings a cycle.
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (x[i - 1] < 0) != (x[i] < 0);
    return n * rate / double(to - from);
}

class GeneratedSound : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        const fs::path path = kSoundDir / (std::string(GetParam().name) + ".wav");
        ASSERT_TRUE(fs::exists(path)) << path;
        bytes = readBytes(path);
        wav = parseWav(bytes);
        // A fatal failure here skips the test body, so the tests may use back() and divide by the
        // sample count.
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
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(ms.has_value());
    EXPECT_NEAR(*ms, wav.seconds() * 1000.0, 1.0);
}

TEST_P(GeneratedSound, SitsInTheMixWithoutClippingOrDc) {
    int peak = 0;
    double sum = 0;
    for (int s : wav.samples) peak = std::max(peak, std::abs(s)), sum += s;
    // -0.9 dB is a factor of about 0.9016, so the peak must stay under 29541.
    EXPECT_LT(peak, int(32767 * std::pow(10.0, -0.9 / 20.0))) << "closer to full scale than -0.9 dBFS";
    EXPECT_LT(std::abs(sum / double(wav.samples.size())), 0.002 * 32767) << "DC offset";
    // Played at its volume, every sound lands within reach of the music
    // (-20 dBFS): none drowns the rest, none is lost under it.
    const double level = db(rms(wav.samples) * GetParam().playVolume);
    // An RMS of 0.2 played at 0.3 gives 0.06, about -24.4 dB, which passes.
    EXPECT_GT(level, -30.0);
    EXPECT_LT(level, -13.0);
}

TEST_P(GeneratedSound, LoopsJoinWithoutAClickAndEffectsEndInSilence) {
    const std::vector<int>& x = wav.samples;
    if (GetParam().restartMs.empty()) {
        EXPECT_EQ(x.back(), 0);
        // The last millisecond is already below -40 dBFS: a faded tail, not a cut.
        int tail = 0;
        // 44 samples are about 1 ms at 44100 Hz, and 328 is about a hundredth of full scale, which
        // is -40 dB.
        for (std::size_t i = x.size() - 44; i < x.size(); ++i) tail = std::max(tail, std::abs(x[i]));
        EXPECT_LT(tail, 328);
        return;
    }
    // The player jumps from the last sample to the restart point; the player may
    // round or truncate the offset to a sample.
    const double step = meanStep();
    for (double ms : GetParam().restartMs)
        for (double at : {std::floor(ms * 44.1), std::round(ms * 44.1)}) {
            // 80 ms is sample 3528; 1 ms is 44.1, where both ways give 44. They differ only when
            // the fraction is a half or more.
            const auto point = static_cast<std::size_t>(at);
            EXPECT_LE(std::abs(x[point] - x.back()), 3.0 * step) << "restart at " << ms << " ms, sample " << point;
        }
}

INSTANTIATE_TEST_SUITE_P(Sounds, GeneratedSound, ::testing::ValuesIn(kSounds),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(EngineLoops, CarryTheirEnergyWherePhoneSpeakersPlay) {
    for (const char* name : {"idleSound", "acc"}) {
        const Wav w = loadSound(name);
        EXPECT_GT(bandShare(w.samples, w.rate, 150.0, 2000.0), 0.8) << name;
    }
}

TEST(EngineLoops, AccelerateIsLouderThanIdleAtTheirVolumes) {
    // The idle loop plays at 0.7, the accelerate loop at 0.15 over it.
    const double idle = db(0.7 * rms(loadSound("idleSound").samples));
    const double acc = db(0.15 * rms(loadSound("acc").samples));
    // With these volumes acc needs about 5.9 times the idle loop's raw RMS: 0.7 / 0.15 to make up
    // the volume, times 1.26 for the 2 dB.
    EXPECT_GT(acc, idle + 2.0) << "acc " << acc << " dB, idle " << idle << " dB";
}

/// A sound's level between `lo` and `hi` Hz played at `volume`, dBFS.
double bandLevel(const Wav& w, double volume, double lo, double hi) {
    return db(volume * rms(w.samples) * std::sqrt(bandShare(w.samples, w.rate, lo, hi)));
}

/// Levels that play together add as powers (the loops are unrelated).
double together(double aDb, double bDb) {
    return 10.0 * std::log10(std::pow(10.0, aDb / 10) + std::pow(10.0, bDb / 10));
}

TEST(EngineLoops, WherePhonesPlayFullThrottleIsSixDbOverIdleAndTheEngineOverTheMusic) {
    // As a level plays them: the idle loop at 0.7; at full throttle the
    // accelerate loop at 0.15 with the idle loop ducked to 0.01; the level's
    // music at 0.4 throughout.
    const Wav idle = loadSound("idleSound"), acc = loadSound("acc"), music = loadSound("MusicLevel");
    const double lo = 150, hi = 2000;
    const double idling = bandLevel(idle, 0.7, lo, hi);
    const double throttle = together(bandLevel(acc, 0.15, lo, hi), bandLevel(idle, 0.01, lo, hi));
    const double tune = bandLevel(music, 0.4, lo, hi);
    std::printf("150 Hz to 2 kHz: idle %.1f dB, full throttle %.1f dB, level music %.1f dB\n", idling, throttle, tune);
    EXPECT_GE(throttle, idling + 6.0);
    EXPECT_GE(idling, tune);
    EXPECT_GE(throttle, tune);
}

TEST(EngineLoops, HoldTheirLevelAndPitchOverTheLap) {
    // A loop that revs up or swells within its lap re-revs at every restart.
    for (const char* name : {"idleSound", "acc"}) {
        const Wav w = loadSound(name);
        const std::size_t n = w.samples.size(), part = std::size_t(0.3 * w.rate);
        const double whole = db(rms(w.samples));
        EXPECT_NEAR(db(rms(w.samples, 0, part)), whole, 1.5) << name << ": its start";
        EXPECT_NEAR(db(rms(w.samples, n - part, n)), whole, 1.5) << name << ": its end";
        const double first = crossingRate(w.samples, 0, part, w.rate),
                     last = crossingRate(w.samples, n - part, n, w.rate);
        EXPECT_NEAR(first / last, 1.0, 0.15) << name << ": pitch at the start and at the end";
    }
}

TEST(Effects, ExplosionsSoundBiggerThanShots) {
    // As the game plays them: a blast at 0.3, a shot at 1.
    const Wav blast = loadSound("explode"), shot = loadSound("shootProjSound"), death = loadSound("truckBlast");
    const double blastLevel = 0.3 * rms(blast.samples), shotLevel = 1.0 * rms(shot.samples);
    EXPECT_GT(db(blastLevel), db(shotLevel) + 2.0);
    EXPECT_GT(blast.seconds(), shot.seconds());
    // Energy goes with the square of the level times the duration, so a longer blast gains on both
    // counts.
    EXPECT_GT(blastLevel * blastLevel * blast.seconds(), 2.0 * shotLevel * shotLevel * shot.seconds()) << "energy";
    EXPECT_GT(rms(death.samples) * death.seconds(), blastLevel * blast.seconds()) << "the truck's end is the biggest";
}

TEST(SoundCatalogue, NamesExactlyTheGeneratedFiles) {
    std::ifstream in(fs::path(KB_SOURCE_ASSETS_DIR) / "catalogue" / "sounds.json");
    ASSERT_TRUE(in) << "assets/catalogue/sounds.json";
    const auto json = nlohmann::json::parse(in);
    std::map<std::string, std::string> expected;
    for (const SoundCase& c : kSounds) expected[c.name] = std::string(c.name) + ".wav";
    // Comparing whole maps catches an entry missing on either side as well as a wrong file name.
    EXPECT_EQ(json.at("sounds").get<decltype(expected)>(), expected);
    for (const auto& [name, file] : expected) EXPECT_TRUE(fs::exists(kSoundDir / file)) << name;
}

/// A fresh folder per test, removed afterwards.
class GeneratorRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kb_soundgen_XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so `dir` takes its value only after the
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the raw status of std::system, fit only for comparing with 0. The arguments pass
    // through a shell, hence the quotes callers put round paths.
    static int run(const std::string& args) {
        return std::system((kb::test::programCommand(kGenerator.string()) + " " + args + " 2>/dev/null").c_str());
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
    // The loop compares only what it finds in "a", so the count makes an empty or incomplete
    // folder fail.
    EXPECT_EQ(files, kSounds.size());
}

TEST_F(GeneratorRun, ReportsFailureWhenItCannotWrite) {
    // A regular file where a parent folder is needed blocks the path whatever the user's
    // permissions. The temporary stream closes at the end of the statement, before the generator
    // runs.
    std::ofstream(dir / "plain-file") << "in the way";
    EXPECT_NE(run("\"" + (dir / "plain-file" / "sounds").string() + "\""), 0);
    EXPECT_NE(run(""), 0) << "no output folder given";
}

}  // namespace
