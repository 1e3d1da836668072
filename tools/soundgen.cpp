// kb_soundgen: synthesises every sound the game plays, from arithmetic alone.
//
//   kb_soundgen <outdir>
//
// Writes every sound of the catalogue (the two music tracks, the engine loops
// and the effects) as 16-bit mono 44.1 kHz WAV files. Every noise source is
// seeded, so two runs write the same bytes and a rebuild never shows up as a
// changed asset.
//
// Levels are set for the mix, not per file: each sound is scaled so that at
// the volume the game plays it with it sits at its loudness in the mix (the
// table at the bottom), and a soft limiter keeps every peak below -1 dBFS.
//
// Loops are rendered twice over and only the second lap is kept: filters,
// echoes and ringing notes then carry their state across the seam exactly as
// they will when the player jumps from the last sample back to the first.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<double>;

std::size_t samplesFor(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
double frac(double x) { return x - std::floor(x); }

// ---- Sources ----------------------------------------------------------------

/// Seeded white noise (splitmix64): identical on every machine, unlike the
/// standard library's distributions.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    /// Uniform in [-1, 1).
    double next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
    }
    /// Uniform in [0, 1).
    double unit() { return 0.5 * (next() + 1.0); }

private:
    std::uint64_t state_;
};

/// Smooths the jump of a naive waveform at phase 0 (polyBLEP) so high notes do
/// not fold back into whistles. `dt` is the phase advance per sample.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double sawWave(double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep(phase, dt); }

/// Pulse of the given duty cycle, with its DC removed.
double pulseWave(double phase, double dt, double duty) {
    double v = phase < duty ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    v -= polyBlep(frac(phase - duty + 1.0), dt);
    return v - (2.0 * duty - 1.0);
}

/// The 16-step triangle of old console sound chips: its stairs are the charm.
double steppedTriangle(double phase) {
    const double tri = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    const double level = std::clamp(std::floor((tri + 1.0) * 8.0), 0.0, 15.0);
    return (level - 7.5) / 7.5;
}

// ---- Envelopes and filters ----------------------------------------------------

/// Linear attack from silence, then exponential decay with time constant `tau`.
/// Starts at exactly zero so a new event never steps the waveform.
double hit(double t, double attack, double tau) {
    if (t <= 0.0) return 0.0;
    return std::min(1.0, t / attack) * std::exp(-t / tau);
}

/// 1 until `fade` seconds before `length`, then a raised cosine to exactly 0.
double tailWindow(double t, double length, double fade) {
    const double left = length - t;
    if (left >= fade) return 1.0;
    if (left <= 0.0) return 0.0;
    return 0.5 - 0.5 * std::cos(kPi * left / fade);
}

/// RBJ-cookbook biquad (transposed direct form II); re-tunable while running.
class Biquad {
public:
    enum class Kind { LowPass, HighPass, BandPass };
    Biquad(Kind kind, double hz, double q) : kind_(kind) { tune(hz, q); }

    void tune(double hz, double q) {
        const double w = kTwoPi * std::min(hz, 0.45 * kRate) / kRate;
        const double cw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        double b0 = 0, b1 = 0, b2 = 0;
        switch (kind_) {
            case Kind::LowPass:
                b0 = b2 = 0.5 * (1.0 - cw), b1 = 1.0 - cw;
                break;
            case Kind::HighPass:
                b0 = b2 = 0.5 * (1.0 + cw), b1 = -(1.0 + cw);
                break;
            case Kind::BandPass:
                b0 = alpha, b1 = 0.0, b2 = -alpha;
                break;  // 0 dB at the centre
        }
        const double a0 = 1.0 + alpha;
        b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
        a1_ = -2.0 * cw / a0, a2_ = (1.0 - alpha) / a0;
    }

    double operator()(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    Kind kind_;
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, z1_ = 0, z2_ = 0;
};

// ---- Finishing ----------------------------------------------------------------

/// Loops only: the mean of one whole period is its DC, and subtracting a
/// constant keeps the seam intact.
void removeDc(Buffer& x) {
    double sum = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    for (double& v : x) v -= mean;
}

/// Fades the last `seconds` to exactly zero, so an effect never ends in a click.
void fadeOut(Buffer& x, double seconds) {
    const double length = static_cast<double>(x.size() - 1) / kRate;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= tailWindow(static_cast<double>(i) / kRate, length, seconds);
    x.back() = 0.0;
}

/// Scales so the highest peak sits at `peakDb` dBFS.
void normalise(Buffer& x, double peakDb) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    if (peak == 0.0) return;
    const double gain = std::pow(10.0, peakDb / 20.0) / peak;
    for (double& v : x) v *= gain;
}

/// The player may restart a loop at an offset rather than at its first sample.
/// A loop already joins its last sample to sample 0, so crossfading the
/// neighbourhood of each restart point into a copy of the neighbourhood of
/// sample 0 makes the jump to that point just as seamless. The flat top of the
/// blend tolerates the player rounding the offset by a few samples either way.
void matchRestartPoints(Buffer& x, std::initializer_list<double> offsetsMs) {
    const Buffer source = x;
    const long n = static_cast<long>(x.size());
    constexpr long kFlat = 8;
    const long reach = static_cast<long>(samplesFor(0.006));
    for (double ms : offsetsMs) {
        const long point = std::lround(ms * kRate / 1000.0);
        const long left = std::min(reach, point);  // never touches sample 0 itself
        for (long k = -left; k <= reach; ++k) {
            const long width = k < 0 ? left : reach;
            const long dist = std::abs(k);
            const double w =
                dist <= kFlat ? 1.0 : 0.5 + 0.5 * std::cos(kPi * double(dist - kFlat) / double(width - kFlat));
            const double start = source[static_cast<std::size_t>((k + n) % n)];
            double& v = x[static_cast<std::size_t>(point + k)];
            v = source[static_cast<std::size_t>(point + k)] * (1.0 - w) + start * w;
        }
    }
}

/// Renders a loop of `length` samples twice through `sample(i)` (i counts on
/// across both laps, so stateful filters warm up on the first) and keeps the
/// second lap.
template <typename F>
Buffer secondLap(std::size_t length, F&& sample) {
    Buffer out(length);
    for (std::size_t i = 0; i < 2 * length; ++i) {
        const double v = sample(i % length);
        if (i >= length) out[i - length] = v;
    }
    return out;
}

/// Adds a one-shot event into a circular buffer starting at `start`, so tails
/// running past the end wrap round to the start of the loop.
template <typename F>
void addWrapped(Buffer& loop, std::size_t start, double seconds, F&& voice) {
    const std::size_t count = samplesFor(seconds);
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / kRate;
        loop[(start + k) % loop.size()] += voice(t) * tailWindow(t, seconds, std::min(0.02, 0.3 * seconds));
    }
}

// ---- Levels -------------------------------------------------------------------

double rmsOf(const Buffer& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

double peakOf(const Buffer& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    return peak;
}

/// Sets a sound's loudness for the mix: played at `playVolume` its RMS comes
/// out at `mixRmsDb` dBFS. Peaks that would pass -1 dBFS are bent under it by
/// a memoryless soft knee (so a loop's seam stays intact), and the gain is
/// found again until both hold.
void levelForMix(Buffer& x, double playVolume, double mixRmsDb, bool loop) {
    const double ceiling = std::pow(10.0, -1.05 / 20.0);
    const double knee = 0.55 * ceiling;
    const double target = std::pow(10.0, mixRmsDb / 20.0) / playVolume;
    for (int round = 0; round < 12; ++round) {
        const double rms = rmsOf(x);
        if (rms == 0.0) return;
        const double gain = target / rms;
        for (double& v : x) v *= gain;
        // The knee bends the two halves of a wave unevenly; a loop sheds the
        // DC that leaves as one constant (effects end in exact silence and
        // were freed of DC before).
        if (loop) removeDc(x);
        if (peakOf(x) <= ceiling) return;
        for (double& v : x) {
            const double a = std::abs(v);
            if (a <= knee) continue;
            const double bent = knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
            v = std::copysign(bent, v);
        }
    }
    normalise(x, -1.05);  // the loudness could not be reached: keep it unclipped
}

/// Two cascaded high-passes: takes out the rumble a phone speaker cannot play.
class SpeakerFloor {
public:
    explicit SpeakerFloor(double hz) : a_(Biquad::Kind::HighPass, hz, 0.707), b_(Biquad::Kind::HighPass, hz, 0.707) {}
    double operator()(double x) { return b_(a_(x)); }

private:
    Biquad a_, b_;
};

// ---- Music ----------------------------------------------------------------------

constexpr int kStepsPerBar = 16;

struct Chord {
    int bass;                  // MIDI note of the bass root
    std::array<int, 3> tones;  // the stab voicing, kept close for smooth changes
};

/// A chip-tune song: chords and melody one bar each, the bass pattern in
/// eighths (semitones over the root), the drum steps of a bar.
struct Song {
    std::size_t step;  // samples a sixteenth
    std::vector<Chord> chords;
    std::vector<const char*> melody;  // note name, octave, length in sixteenths; r rests
    std::array<int, 8> bass, lastBass;
    std::vector<int> kicks, extraKicks;  // every bar; odd bars add the extras
    int arpeggioFrom;                    // bars from here on carry the sparkling arpeggio
    double leadDuty;
    std::uint64_t seed;
};

// The menus: C G Am F, twice with a lift at the end, then a bridge that turns back to C.
const Song kMenuSong = {
    4410,  // 150 beats a minute
    {{48, {60, 64, 67}},
     {43, {59, 62, 67}},
     {45, {57, 60, 64}},
     {41, {57, 60, 65}},
     {48, {60, 64, 67}},
     {43, {59, 62, 67}},
     {41, {57, 60, 65}},
     {43, {59, 62, 67}},
     {45, {57, 60, 64}},
     {41, {57, 60, 65}},
     {50, {57, 62, 65}},
     {43, {59, 62, 67}}},
    {"E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:4", "D5:2 G5:2 B5:4 A5:2 G5:2 D5:4", "C5:2 E5:2 A5:3 G5:1 A5:2 C6:2 B5:2 A5:2",
     "A5:4 G5:2 F5:2 E5:2 F5:2 G5:4", "E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:2 G5:2", "B5:3 A5:1 G5:2 D5:2 G5:2 A5:2 B5:4",
     "C6:3 A5:1 F5:2 A5:2 C6:2 D6:2 C6:2 A5:2", "B5:4 D6:4 G5:6 r:2", "E6:2 D6:2 C6:2 A5:2 E5:4 A5:2 B5:2",
     "C6:2 A5:2 F5:2 A5:2 C6:4 D6:2 C6:2", "D6:2 A5:2 F5:2 D5:2 F5:2 A5:2 D6:2 C6:2",
     "B5:2 D6:2 G6:4 F6:2 D6:2 B5:2 G5:2"},
    {0, 12, 0, 12, 0, 12, 7, 12},
    {0, 12, 0, 12, 0, 12, 2, 4},
    {0, 8},
    {10},
    8,
    0.25,
    1,
};

// The levels: a driving A minor run, four on the floor, the bass pumping on
// its root, a turnaround on E that pulls back into the top.
const Song kLevelSong = {
    4000,  // 165 beats a minute
    {{45, {57, 60, 64}},
     {41, {57, 60, 65}},
     {48, {55, 60, 64}},
     {43, {55, 59, 62}},
     {45, {57, 60, 64}},
     {41, {57, 60, 65}},
     {43, {55, 59, 62}},
     {40, {56, 59, 64}},
     {41, {57, 60, 65}},
     {43, {55, 59, 62}},
     {40, {55, 59, 64}},
     {45, {57, 60, 64}},
     {38, {57, 62, 65}},
     {40, {55, 59, 64}},
     {41, {57, 60, 65}},
     {40, {56, 59, 64}}},
    {"A5:2 C6:2 E6:4 D6:2 C6:2 A5:4", "C6:2 A5:2 F5:4 G5:2 A5:2 C6:4", "E6:3 D6:1 C6:2 G5:2 C6:2 E6:2 G6:4",
     "D6:4 B5:2 G5:2 A5:2 B5:2 D6:4", "A5:2 C6:2 E6:4 D6:2 C6:2 A5:2 C6:2", "F6:3 E6:1 C6:2 A5:2 C6:2 F6:2 E6:4",
     "D6:2 B5:2 G5:2 B5:2 D6:2 G6:2 F6:2 D6:2", "E6:4 D6:2 B5:2 G#5:4 B5:4", "A5:2 C6:2 F6:2 C6:2 A5:2 C6:2 F6:4",
     "B5:2 D6:2 G6:2 D6:2 B5:2 D6:2 G6:4", "G6:3 F6:1 E6:2 B5:2 G5:2 B5:2 E6:4", "C6:2 E6:2 A6:6 G6:2 E6:4",
     "F6:2 E6:2 D6:2 A5:2 F5:2 A5:2 D6:4", "E6:2 D6:2 B5:2 G5:2 E5:2 G5:2 B5:4", "C6:2 D6:2 E6:2 F6:2 A6:4 G6:2 F6:2",
     "E6:4 G#6:4 B6:4 r:4"},
    {0, 0, 12, 0, 0, 12, 0, 12},
    {0, 12, 0, 12, 7, 12, 11, 12},
    {0, 4, 8, 12},
    {14},
    8,
    0.125,
    101,
};

struct Note {
    int step;    // from the start of the loop
    int length;  // in sixteenths
    int midi;
};

/// Parses a melody; a bar that does not fill exactly 16 steps is a typo.
std::vector<Note> parseMelody(const std::vector<const char*>& bars) {
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
        std::istringstream in(bars[bar]);
        std::string token;
        int step = static_cast<int>(bar) * kStepsPerBar;
        while (in >> token) {
            const int length = std::stoi(token.substr(token.find(':') + 1));
            if (token[0] != 'r') {
                static constexpr std::array<int, 7> kSemitone = {9, 11, 0, 2, 4, 5, 7};  // A..G
                const bool sharp = token[1] == '#';
                const int octave = token[sharp ? 2 : 1] - '0';
                notes.push_back(
                    {step, length,
                     12 * (octave + 1) + kSemitone[static_cast<std::size_t>(token[0] - 'A')] + (sharp ? 1 : 0)});
            }
            step += length;
        }
        if (step != static_cast<int>(bar + 1) * kStepsPerBar)
            throw std::logic_error("melody bar " + std::to_string(bar + 1) + " does not fill 16 steps");
    }
    return notes;
}

/// Square-ish lead with a late vibrato, like a chip tune's main voice.
auto leadVoice(double hz, double held, double duty) {
    return [hz, held, duty, phase = 0.0](double t) mutable {
        const double vibrato = 1.0 + 0.006 * std::min(1.0, std::max(0.0, t - 0.12) / 0.1) * std::sin(kTwoPi * 5.5 * t);
        const double dt = hz * vibrato / kRate;
        phase = frac(phase + dt);
        const double sustain = 0.65 + 0.35 * std::exp(-t / 0.08);
        const double release = t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / 0.04);
        return pulseWave(phase, dt, duty) * std::min(1.0, t / 0.004) * sustain * release;
    };
}

/// Synthesises one lap of a song and its drum kit. Bars repeat for ever, so
/// every note tail that runs past the end is folded back onto the start.
Buffer renderSong(const Song& song) {
    const int bars = static_cast<int>(song.chords.size());
    if (song.melody.size() != song.chords.size()) throw std::logic_error("a melody bar for every chord");
    const std::size_t kStep = song.step;
    const std::size_t length = kStep * static_cast<std::size_t>(bars * kStepsPerBar);
    Buffer lead(length, 0.0), mix(length, 0.0);
    auto at = [kStep](int step) { return static_cast<std::size_t>(step) * kStep; };
    const double step = static_cast<double>(kStep) / kRate;

    for (const Note& note : parseMelody(song.melody)) {
        const double held = 0.85 * note.length * step;
        addWrapped(lead, at(note.step), held + 0.05, leadVoice(midiHz(note.midi), held, song.leadDuty));
    }

    std::uint64_t seed = song.seed;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& chord = song.chords[static_cast<std::size_t>(bar)];
        const int first = bar * kStepsPerBar;
        const bool lastBar = bar == bars - 1;

        // Bass on the eighths; the last bar walks back into the top.
        const std::array<int, 8>& bounce = lastBar ? song.lastBass : song.bass;
        for (int i = 0; i < 8; ++i) {
            const double hz = midiHz(chord.bass + bounce[static_cast<std::size_t>(i)]);
            addWrapped(mix, at(first + 2 * i), 1.5 * step, [hz, phase = 0.0](double t) mutable {
                phase = frac(phase + hz / kRate);
                return 0.42 * steppedTriangle(phase) * std::min(1.0, t / 0.003);
            });
        }
        // Chord stabs on the off-beats give the bounce.
        for (int i = 0; i < 4; ++i)
            for (int tone : chord.tones) {
                const double hz = midiHz(tone);
                addWrapped(mix, at(first + 4 * i + 2), 1.2 * step, [hz, phase = 0.0](double t) mutable {
                    phase = frac(phase + hz / kRate);
                    return 0.09 * pulseWave(phase, hz / kRate, 0.5) * hit(t, 0.002, 0.06);
                });
            }
        // Later bars add a sparkling arpeggio an octave above the stabs.
        if (bar >= song.arpeggioFrom)
            for (int i = 0; i < 2 * kStepsPerBar; ++i) {
                static constexpr std::array<int, 4> kOrder = {0, 1, 2, 1};
                const std::size_t pick = kOrder[static_cast<std::size_t>(i % 4)];
                const double hz = midiHz(chord.tones[pick] + 12 + (i % 8 == 7 ? 12 : 0));
                addWrapped(mix, at(first) + static_cast<std::size_t>(i) * kStep / 2, 0.09,
                           [hz, phase = 0.0](double t) mutable {
                               phase = frac(phase + hz / kRate);
                               return 0.05 * pulseWave(phase, hz / kRate, 0.125) * hit(t, 0.002, 0.04);
                           });
            }

        // Drums, all from shaped noise and falling sines.
        std::vector<int> kicks = song.kicks;
        if (bar % 2 == 1) kicks.insert(kicks.end(), song.extraKicks.begin(), song.extraKicks.end());
        for (int s : kicks)
            addWrapped(mix, at(first + s), 0.35, [phase = 0.0, noise = Noise(seed++)](double t) mutable {
                phase = frac(phase + (48.0 + 120.0 * std::exp(-t / 0.035)) / kRate);
                return 0.95 * std::sin(kTwoPi * phase) * hit(t, 0.001, 0.16) +
                       0.25 * noise.next() * hit(t, 0.0004, 0.004);
            });
        std::vector<std::pair<int, double>> snares = {{4, 0.5}, {12, 0.5}};
        if (lastBar) snares.insert(snares.end(), {{13, 0.25}, {14, 0.35}, {15, 0.45}});
        for (const auto& [s, snareLevel] : snares)
            addWrapped(mix, at(first + s), 0.22,
                       [level = snareLevel, held = 0.0, noise = Noise(seed++),
                        hp = Biquad(Biquad::Kind::HighPass, 900, 0.7)](double t) mutable {
                           if (std::lround(t * kRate) % 3 == 0)
                               held = noise.next();  // held noise: a crunchier, chippier hiss
                           return level * (hp(held) * hit(t, 0.001, 0.06) +
                                           0.6 * std::sin(kTwoPi * 185.0 * t) * hit(t, 0.001, 0.035));
                       });
        for (int s = 0; s < kStepsPerBar; ++s) {
            const bool open = s == 14 && bar % 4 == 3;
            const double level = s % 2 == 0 ? 0.16 : 0.07;
            addWrapped(mix, at(first + s), open ? 0.3 : 0.08,
                       [open, level, noise = Noise(seed++), hp = Biquad(Biquad::Kind::HighPass, 7000, 0.7)](
                           double t) mutable { return level * hp(noise.next()) * hit(t, 0.0005, open ? 0.1 : 0.018); });
        }
        if (bar == 0 || bar == song.arpeggioFrom)
            addWrapped(mix, at(first), 1.6,
                       [noise = Noise(seed++), hp = Biquad(Biquad::Kind::HighPass, 3500, 0.7)](double t) mutable {
                           return 0.22 * hp(noise.next()) * hit(t, 0.001, 0.5);
                       });
    }

    // A dotted-eighth echo on the lead, darkened on every repeat.
    const std::size_t delay = 3 * kStep;
    Buffer echo(delay, 0.0);
    Biquad darken(Biquad::Kind::LowPass, 3000, 0.7);
    std::size_t slot = 0;
    Buffer out = secondLap(length, [&](std::size_t i) {
        const double wet = echo[slot];
        echo[slot] = darken(lead[i] + 0.35 * wet);
        slot = (slot + 1) % delay;
        return mix[i] + 0.5 * lead[i] + 0.17 * wet;
    });
    // Gentle saturation glues the drums to the tune and tames lone peaks.
    normalise(out, 0.0);
    for (double& v : out) v = std::tanh(1.5 * v) / std::tanh(1.5);
    removeDc(out);
    return out;
}

Buffer music() { return renderSong(kMenuSong); }
Buffer musicLevel() { return renderSong(kLevelSong); }

// ---- Engine loops ---------------------------------------------------------------
//
// Both loops keep their energy between about 150 Hz and 2 kHz, where a phone's
// speaker plays: the firing rhythm is heard through the exhaust's and the
// intake's resonances, not as a sub-bass tone. Neither changes over its lap,
// so nothing re-revs when it starts over.

/// Idle: 36 firings a second in a lumpy four-cylinder pattern with a little
/// jitter, each firing ringing the exhaust's resonances, and a dry rasp.
Buffer idleSound() {
    constexpr std::size_t kCycle = 1225;  // 36 firings a second
    constexpr std::size_t kCycles = 56;   // a multiple of the four-firing pattern: 1.56 s
    const std::size_t length = kCycle * kCycles;
    Noise noise(0x1d1e);
    Buffer pulses(length, 0.0), roughness(length, 0.0), hiss(length);
    for (double& v : hiss) v = noise.next();
    constexpr std::array<double, 4> kPattern = {1.0, 0.8, 0.93, 0.76};
    const std::size_t pulse = samplesFor(0.0015), burst = samplesFor(0.018);
    for (std::size_t c = 0; c < kCycles; ++c) {
        // Fire mid-cycle so the loop's seam falls between firings.
        const auto start =
            static_cast<std::size_t>(static_cast<long>(c * kCycle + kCycle / 2) + std::lround(16.0 * noise.next()));
        const double amp = kPattern[c % 4] * (1.0 + 0.08 * noise.next());
        for (std::size_t k = 0; k < pulse; ++k)
            pulses[(start + k) % length] += amp * std::sin(kPi * double(k) / double(pulse));
        for (std::size_t k = 0; k < burst; ++k)
            roughness[(start + k) % length] += amp * hit(double(k) / kRate, 0.0004, 0.005);
    }
    Biquad r1(Biquad::Kind::BandPass, 210.0, 4.0), r2(Biquad::Kind::BandPass, 330.0, 5.0);
    Biquad r3(Biquad::Kind::BandPass, 520.0, 6.0), r4(Biquad::Kind::BandPass, 860.0, 6.0);
    Biquad rasp(Biquad::Kind::BandPass, 1300.0, 1.5), top(Biquad::Kind::LowPass, 2200.0, 0.7);
    SpeakerFloor floor(150.0);
    Buffer idle = secondLap(length, [&](std::size_t i) {
        const double e = pulses[i];
        const double body = 1.0 * r1(e) + 0.8 * r2(e) + 0.55 * r3(e) + 0.3 * r4(e);
        const double s = 2.4 * body + 0.6 * rasp(hiss[i] * roughness[i]);
        return top(floor(std::tanh(1.6 * s)));
    });
    matchRestartPoints(idle, {10.0, 80.0});
    removeDc(idle);
    return idle;
}

/// Accelerate: the engine held high, 104 firings a second wavering a little
/// (twice per lap, so the lap joins), with an opened intake and a gear whine.
Buffer accSound() {
    const std::size_t length = samplesFor(2.4);
    const double lap = static_cast<double>(length) / kRate;
    auto rate = [lap](double t) { return 104.0 * (1.0 + 0.015 * std::sin(kTwoPi * 2.0 * t / lap)); };
    // Stretch the pitch a hair so the lap holds a whole, even number of cycles:
    // the saw and its half-rate sub then both meet their own start at the seam.
    double cycles = 0.0;
    for (std::size_t i = 0; i < length; ++i) cycles += rate(double(i) / kRate) / kRate;
    const double stretch = 2.0 * std::round(cycles / 2.0) / cycles;

    Noise noise(0xacc);
    Buffer hiss(length);
    for (double& v : hiss) v = noise.next();
    Biquad f1(Biquad::Kind::BandPass, 420.0, 2.0), f2(Biquad::Kind::BandPass, 780.0, 2.5);
    Biquad f3(Biquad::Kind::BandPass, 1500.0, 2.0), rasp(Biquad::Kind::BandPass, 1200.0, 1.2);
    Biquad top(Biquad::Kind::LowPass, 2400.0, 0.7);
    SpeakerFloor floor(160.0);
    double phase = 0.5;  // mid-ramp, where the saw crosses zero
    Buffer acc = secondLap(length, [&](std::size_t i) {
        if (i == 0) phase = 0.5;
        const double dt = rate(double(i) / kRate) * stretch / kRate;
        const double p = frac(phase);
        const double tone = 0.6 * sawWave(p, dt) + 0.4 * pulseWave(frac(phase / 2.0), dt / 2.0, 0.35);
        const double firing = std::pow(1.0 - p, 5.0);
        const double whine = 0.04 * std::sin(kTwoPi * 8.0 * phase);
        phase += dt;
        const double shaped = 0.9 * tone + 1.6 * f1(tone) + 1.2 * f2(tone) + 0.7 * f3(tone);
        return top(floor(std::tanh(1.4 * (shaped + 0.35 * rasp(hiss[i] * firing) + whine))));
    });
    matchRestartPoints(acc, {1.0, 80.0});
    removeDc(acc);
    return acc;
}

// ---- Effects --------------------------------------------------------------------

/// Shared ending of every effect: no DC and a tail faded to exact zero. The
/// level comes from the mix table.
Buffer finishEffect(Buffer x, double fade) {
    Biquad dc(Biquad::Kind::HighPass, 25.0, 0.7);
    for (double& v : x) v = dc(v);
    fadeOut(x, fade);
    normalise(x, -1.0);
    return x;
}

/// A low blast: noise through a closing low-pass, a rumble and a sub thump.
Buffer explode() {
    Buffer x(samplesFor(0.8));
    Noise noise(0xb0b);
    Biquad blast(Biquad::Kind::LowPass, 3600.0, 0.9), rumble(Biquad::Kind::LowPass, 120.0, 0.7);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        if (i % 16 == 0) blast.tune(150.0 + 3500.0 * std::exp(-t / 0.12), 0.9);
        phase = frac(phase + (38.0 + 70.0 * std::exp(-t / 0.06)) / kRate);
        const double n = noise.next();
        const double s = 0.9 * blast(n) * hit(t, 0.003, 0.25) + 1.6 * rumble(n) * hit(t, 0.01, 0.35) +
                         1.0 * std::sin(kTwoPi * phase) * hit(t, 0.002, 0.22);
        x[i] = std::tanh(1.4 * s);
    }
    return finishEffect(std::move(x), 0.12);
}
/// A bright pickup chime: three quick rising bell notes and a few sparkles.
Buffer collect() {
    Buffer x(samplesFor(0.35), 0.0);
    struct Chime {
        double at, hz, tau;
    };
    constexpr std::array<Chime, 3> kChimes = {{{0.0, 1318.5, 0.07}, {0.055, 1568.0, 0.07}, {0.11, 2093.0, 0.12}}};
    for (const Chime& c : kChimes)
        for (std::size_t i = samplesFor(c.at); i < x.size(); ++i) {
            const double t = double(i) / kRate - c.at;
            const double w = kTwoPi * c.hz * t;
            const double bell =
                std::sin(w) + 0.35 * std::sin(2.0 * w) + 0.12 * std::sin(3.0 * w) + 0.08 * std::sin(4.2 * w);
            const double chip = 0.15 * pulseWave(frac(c.hz * t), c.hz / kRate, 0.5);
            x[i] += (bell + chip) * hit(t, 0.0015, c.tau);
        }
    Noise noise(0xc01);
    for (int s = 0; s < 10; ++s) {
        const double at = 0.08 + 0.22 * noise.unit(), hz = 4000.0 + 5000.0 * noise.unit();
        const double level = 0.12 * (1.0 - 0.06 * s);
        for (std::size_t i = samplesFor(at); i < x.size(); ++i) {
            const double t = double(i) / kRate - at;
            x[i] += level * std::sin(kTwoPi * hz * t) * hit(t, 0.001, 0.015);
        }
    }
    return finishEffect(std::move(x), 0.06);
}

/// A punchy cannon shot: a hard click, a falling body thump, a crack and a
/// short smoky tail.
Buffer shootProj() {
    Buffer x(samplesFor(0.35));
    Noise noise(0x5407);
    Biquad click(Biquad::Kind::HighPass, 2000.0, 0.7), crack(Biquad::Kind::BandPass, 1100.0, 0.8);
    Biquad smoke(Biquad::Kind::LowPass, 700.0, 0.7);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        phase = frac(phase + (55.0 + 200.0 * std::exp(-t / 0.025)) / kRate);
        const double n = noise.next();
        const double s = 0.8 * click(n) * hit(t, 0.0003, 0.004) + 1.0 * std::sin(kTwoPi * phase) * hit(t, 0.001, 0.09) +
                         0.6 * crack(n) * hit(t, 0.0005, 0.03) + 0.5 * smoke(n) * hit(t - 0.01, 0.01, 0.12);
        x[i] = std::tanh(2.0 * s);
    }
    return finishEffect(std::move(x), 0.08);
}

/// The truck coming down hard: a dull body thud, the springs' clank and a
/// spray of grit.
Buffer landSound() {
    Buffer x(samplesFor(0.4));
    Noise noise(0x1a4d);
    Biquad grit(Biquad::Kind::BandPass, 1800.0, 0.9), thud(Biquad::Kind::LowPass, 400.0, 0.8);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        phase = frac(phase + (95.0 + 130.0 * std::exp(-t / 0.02)) / kRate);
        const double n = noise.next();
        const double clank = std::sin(kTwoPi * 610.0 * t) + 0.6 * std::sin(kTwoPi * 1470.0 * t);
        const double s = 1.0 * std::sin(kTwoPi * phase) * hit(t, 0.001, 0.07) + 0.8 * thud(n) * hit(t, 0.001, 0.05) +
                         0.22 * clank * hit(t - 0.012, 0.001, 0.06) + 0.35 * grit(n) * hit(t - 0.02, 0.01, 0.09);
        x[i] = std::tanh(1.5 * s);
    }
    return finishEffect(std::move(x), 0.08);
}

/// A hit on the chassis: a metallic clang over a short crunch.
Buffer damageSound() {
    Buffer x(samplesFor(0.3));
    Noise noise(0xda7a);
    Biquad crunch(Biquad::Kind::BandPass, 900.0, 1.0);
    constexpr std::array<std::pair<double, double>, 4> kModes = {
        {{523.0, 1.0}, {1187.0, 0.6}, {1763.0, 0.4}, {2470.0, 0.25}}};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double clang = 0.0;
        for (const auto& [hz, level] : kModes)
            clang += level * std::sin(kTwoPi * hz * t) * hit(t, 0.0005, 0.05 + 0.03 * level);
        const double s = 0.7 * clang + 1.2 * crunch(noise.next()) * hit(t, 0.0005, 0.03);
        x[i] = std::tanh(1.6 * s);
    }
    return finishEffect(std::move(x), 0.06);
}

/// The truck blown apart: a long blast with a deep boom, then metal debris
/// rattling down and a hiss of fire.
Buffer truckBlast() {
    Buffer x(samplesFor(1.7));
    Noise noise(0xdead);
    Biquad blast(Biquad::Kind::LowPass, 4000.0, 0.9), rumble(Biquad::Kind::LowPass, 160.0, 0.7);
    Biquad fire(Biquad::Kind::BandPass, 2500.0, 0.8);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        if (i % 16 == 0) blast.tune(200.0 + 3800.0 * std::exp(-t / 0.2), 0.9);
        phase = frac(phase + (42.0 + 90.0 * std::exp(-t / 0.08)) / kRate);
        const double n = noise.next();
        const double s = 1.0 * blast(n) * hit(t, 0.002, 0.4) + 1.5 * rumble(n) * hit(t, 0.01, 0.5) +
                         1.1 * std::sin(kTwoPi * phase) * hit(t, 0.002, 0.3) + 0.25 * fire(n) * hit(t - 0.2, 0.2, 0.6);
        x[i] = std::tanh(1.5 * s);
    }
    // Pieces landing: short metal clinks scattered over the tail.
    Noise scatter(0xdeb);
    for (int k = 0; k < 14; ++k) {
        const double at = 0.35 + 1.0 * scatter.unit(), hz = 900.0 + 2200.0 * scatter.unit();
        const double level = 0.18 * (1.0 - 0.04 * k);
        for (std::size_t i = samplesFor(at); i < x.size(); ++i) {
            const double t = double(i) / kRate - at;
            x[i] += level * (std::sin(kTwoPi * hz * t) + 0.5 * std::sin(kTwoPi * 2.76 * hz * t)) * hit(t, 0.0005, 0.03);
        }
    }
    return finishEffect(std::move(x), 0.25);
}

/// A chip-tune phrase: notes of (start in sixteenths, length, MIDI) on a
/// pulse lead with a triangle an octave below.
Buffer jingle(double seconds, double stepSeconds, std::initializer_list<std::array<int, 3>> notes, double duty,
              double slide) {
    Buffer x(samplesFor(seconds), 0.0);
    for (const auto& n : notes) {
        const double start = n[0] * stepSeconds, held = n[1] * stepSeconds * 0.9;
        const double hz = midiHz(n[2]);
        double phase = 0.0, sub = 0.0;
        for (std::size_t i = samplesFor(start); i < x.size(); ++i) {
            const double t = double(i) / kRate - start;
            if (t > held + 0.08) break;
            const double bend = 1.0 + slide * std::min(t, held) / std::max(held, 1e-3);
            const double dt = hz * bend / kRate;
            phase = frac(phase + dt);
            sub = frac(sub + dt / 2.0);
            const double release = t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / 0.08);
            const double env = std::min(1.0, t / 0.004) * (0.7 + 0.3 * std::exp(-t / 0.1)) * release;
            x[i] += env * (0.5 * pulseWave(phase, dt, duty) + 0.45 * steppedTriangle(sub));
        }
    }
    return x;
}

/// Won: a rising fanfare that lands on a bright held chord.
Buffer winJingle() {
    const double s = 0.09;
    Buffer x = jingle(1.7, s,
                      {{{0, 1, 72}},
                       {{1, 1, 76}},
                       {{2, 1, 79}},
                       {{3, 2, 84}},
                       {{5, 1, 79}},
                       {{6, 8, 84}},
                       {{6, 8, 88}},
                       {{6, 8, 91}}},
                      0.25, 0.0);
    Noise noise(0x717);
    Biquad hp(Biquad::Kind::HighPass, 6000.0, 0.7);
    for (std::size_t i = samplesFor(6 * s); i < x.size(); ++i) {
        const double t = double(i) / kRate - 6 * s;
        x[i] += 0.25 * hp(noise.next()) * hit(t, 0.001, 0.3);  // a cymbal on the chord
    }
    return finishEffect(std::move(x), 0.3);
}

/// Lost: three falling notes that sag, then a low one that droops away.
Buffer loseJingle() {
    return finishEffect(jingle(1.7, 0.16, {{{0, 2, 67}}, {{2, 2, 66}}, {{4, 2, 65}}, {{6, 4, 64}}}, 0.5, -0.03), 0.35);
}

/// A button tap: a short, soft wooden pop.
Buffer tapSound() {
    Buffer x(samplesFor(0.08));
    Noise noise(0x7a9);
    Biquad body(Biquad::Kind::BandPass, 1400.0, 3.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        const double pitch = 900.0 + 700.0 * std::exp(-t / 0.006);
        x[i] = std::sin(kTwoPi * pitch * t) * hit(t, 0.0008, 0.012) + 0.8 * body(noise.next()) * hit(t, 0.0003, 0.006);
    }
    return finishEffect(std::move(x), 0.03);
}

// ---- Output ---------------------------------------------------------------------

/// Writes 16-bit mono PCM at kRate; false when the file cannot be written.
bool writeWav(const std::filesystem::path& path, const Buffer& x) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto dataSize = static_cast<std::uint32_t>(2 * x.size());
    bytes += "RIFF";
    put(36 + dataSize, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    put(2 * kRate, 4);  // bytes a second
    put(2, 2);          // bytes a frame
    put(16, 2);
    bytes += "data";
    put(dataSize, 4);
    for (double v : x) {
        const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put(static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))), 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

/// Every sound the game plays: its file, the volume the game plays it at
/// and where its RMS then sits in the mix (dBFS). The music sits under the
/// effects; the accelerate loop over the idle one; a blast over a shot. In
/// the band a phone speaker plays (150 Hz to 2 kHz), full throttle (the
/// accelerate loop at 0.15 over the idle loop ducked to 0.01) sits 6.7 dB
/// over idling and both over the level music, which keeps its bass and
/// sparkle outside that band.
struct Output {
    const char* file;
    Buffer (*make)();
    double playVolume;
    double mixRmsDb;
    bool loop;
};

constexpr std::array<Output, 13> kOutputs = {{
    {"Music.wav", music, 0.4, -20.0, true},
    {"MusicLevel.wav", musicLevel, 0.4, -21.5, true},
    {"idleSound.wav", idleSound, 0.7, -27.0, true},
    {"acc.wav", accSound, 0.15, -20.0, true},
    {"explode.wav", explode, 0.3, -18.0, false},
    {"Colect.wav", collect, 0.3, -23.0, false},
    {"shootProjSound.wav", shootProj, 1.0, -22.0, false},
    {"landSound.wav", landSound, 0.6, -24.0, false},
    {"damageSound.wav", damageSound, 0.6, -23.0, false},
    {"truckBlast.wav", truckBlast, 1.0, -15.0, false},
    {"winJingle.wav", winJingle, 0.7, -18.0, false},
    {"loseJingle.wav", loseJingle, 0.7, -20.0, false},
    {"tapSound.wav", tapSound, 0.5, -26.0, false},
}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kb_soundgen <outdir>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "kb_soundgen: cannot create %s: %s\n", dir.string().c_str(), error.message().c_str());
        return 1;
    }
    try {
        for (const Output& o : kOutputs) {
            Buffer x = o.make();
            levelForMix(x, o.playVolume, o.mixRmsDb, o.loop);
            if (!writeWav(dir / o.file, x)) {
                std::fprintf(stderr, "kb_soundgen: cannot write %s\n", (dir / o.file).string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kb_soundgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
