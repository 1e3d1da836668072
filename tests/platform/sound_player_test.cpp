/*
 * Checks how a WAV's length is read from its header, and a sound player that times its sounds by a
 * clock the test supplies. The wav() helper builds file images in memory for the length tests,
 * which also damage them. The player tests set lengths by hand, move `now` and call poll(), since
 * that is where sounds end and their handlers run; moving the clock alone delivers nothing. The
 * last test joins the two halves: the player takes its lengths from WAV files on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/RecordingSoundPlayer.h"
#include "platform/host/Wav.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

/// A PCM WAV file image: `frames` frames at `rate` Hz, 16-bit, `channels`.
std::string wav(int rate, int channels, int frames, const std::string& extraChunk = "") {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::string fmt = "fmt " + u32(16) + u16(1) + u16(static_cast<uint16_t>(channels)) + u32(rate) +
                      u32(rate * channels * 2) + u16(static_cast<uint16_t>(channels * 2)) + u16(16);
    // The samples are all silence; only their number matters to the length.
    std::string data = "data" + u32(dataBytes) + std::string(dataBytes, '\0');
    std::string body = "WAVE" + fmt + extraChunk + data;
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

TEST(WavDuration, ReadsTheLengthFromTheHeader) {
    EXPECT_DOUBLE_EQ(*wavDurationMs(wav(44100, 2, 44100)), 1000.0);
    EXPECT_DOUBLE_EQ(*wavDurationMs(wav(22050, 1, 11025)), 500.0);
    // A LIST chunk of odd size (padded) before the data.
    EXPECT_DOUBLE_EQ(*wavDurationMs(wav(8000, 1, 800, std::string("LIST\x03\0\0\0abc\0", 12))), 100.0);

    // A data size left unpatched by a streaming writer: what the file holds counts.
    std::string streamed = wav(1000, 1, 250);
    // The 4 bytes after the "data" id are the chunk's size. The 500 bytes really there, at 2000
    // bytes a second, give 250 ms.
    streamed.replace(streamed.find("data") + 4, 4, "\xff\xff\xff\xff");
    EXPECT_DOUBLE_EQ(*wavDurationMs(streamed), 250.0);
    // A file cut off halfway through its samples.
    std::string cut = wav(1000, 1, 1000);
    // 1000 of the 2000 sample bytes go, leaving 500 frames, while the header still claims them
    // all.
    cut.resize(cut.size() - 1000);
    EXPECT_DOUBLE_EQ(*wavDurationMs(cut), 500.0);
}

TEST(WavDuration, RejectsWhatIsNotAWavFile) {
    const std::string good = wav(44100, 2, 100);
    std::string noFmt = good;
    // Byte 12 is the first chunk's id, after "RIFF", the size and "WAVE". Renamed, it leaves the
    // data with no rate to divide by.
    noFmt.replace(12, 4, "junk");
    // In turn: nothing, a bare id, another container, another RIFF form, no format chunk, and a
    // cut at byte 30, inside the format chunk that runs from 20 to 36.
    for (const std::string& bad : {std::string(), std::string("RIFF"), std::string("OggS") + good.substr(4),
                                   good.substr(0, 8) + "AVI " + good.substr(12), noFmt, good.substr(0, 30)}) {
        EXPECT_FALSE(wavDurationMs(bad)) << bad.size();
    }
}

TEST(WavDuration, ReadsFilesByTheirHeader) {
    const test::ScratchDir scratch("kb_wav");
    const auto path = scratch / "three-seconds.wav";
    std::ofstream(path, std::ios::binary) << wav(44100, 2, 44100 * 3);
    EXPECT_DOUBLE_EQ(*wavFileDurationMs(path.string()), 3000.0);
    std::filesystem::remove(path);
    EXPECT_FALSE(wavFileDurationMs(path.string()));
}

/// The recording player on a clock the test moves.
class RecordingPlayerTest : public ::testing::Test {
protected:
    // The clock is read through `this` at each call, so a change to `now` is seen at once. `now`
    // is declared before `player` and so is set before the player is built.
    RecordingPlayerTest() : player([this] { return now; }) {
        player.setLength("Music", 10000);
        player.setLength("idleSound", 1000);
        player.setLength("Colect", 300);
    }
    void at(int64_t ms) {
        now = ms;
        player.poll();
    }

    int64_t now = 0;
    RecordingSoundPlayer player;
};

TEST_F(RecordingPlayerTest, RecordsEveryStartOnceAndRefusesUnknownSounds) {
    player.play("Music", 0, 1, 0.4);
    player.play("idleSound", 10, 99999, 0.7);
    EXPECT_EQ(player.play("noSuchSound", 0, 1, 1), nullptr);
    const auto started = player.takeStarted();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].name, "Music");
    EXPECT_EQ(started[0].volume, 0.4);
    EXPECT_EQ(started[0].offsetMs, 0);
    EXPECT_EQ(started[1].name, "idleSound");
    EXPECT_EQ(started[1].offsetMs, 10);
    EXPECT_EQ(started[1].loops, 99999);
    // takeStarted() hands over the list and empties it, so a start is reported once.
    EXPECT_TRUE(player.takeStarted().empty());
}

TEST_F(RecordingPlayerTest, PositionRunsFromTheOffsetAndEachRepeatStartsThereAgain) {
    now = 1000;
    auto idle = player.play("idleSound", 80, 3, 0.7);  // plays 920 ms, three times
    struct Case {
        int64_t at;
        double position;
        bool playing;
    };
    // Rounds of 920 ms from 1000 begin at 1920 and 2840, each back at 80, and the third is over at
    // 3760. From then on the position rests at the full length, 1000.
    for (Case c : {Case{1000, 80, true}, Case{1500, 580, true}, Case{1919, 999, true}, Case{1920, 80, true},
                   Case{3759, 999, true}, Case{3760, 1000, false}, Case{9000, 1000, false}}) {
        at(c.at);
        EXPECT_DOUBLE_EQ(idle->position(), c.position) << "at " << c.at;
        EXPECT_EQ(idle->playing(), c.playing) << "at " << c.at;
    }
}

TEST_F(RecordingPlayerTest, EndsOnceWhenItsTimeHasPassedAndItsHandlerMayStartAnother) {
    int ended = 0;
    auto music = player.play("Music", 2500, 1, 0.4);
    // The handler starts a sound from inside poll(), so the player's set of sounds grows while it
    // is being gone through.
    music->onComplete.connect([&] {
        ++ended;
        player.play("Music", 0, 1, 0.4);  // the music starts over
    });
    at(10000 - 2500 - 1);
    EXPECT_EQ(ended, 0);
    // Drops the record of the first start, so the count below is only of what the handler started.
    player.takeStarted();
    at(7500);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(music->playing());
    ASSERT_EQ(player.takeStarted().size(), 1u);
    EXPECT_EQ(player.playingCount(), 1);
    // The second music, begun at 7500, is over at 17500. It has no handler of its own, so the
    // count stays.
    at(20000);
    EXPECT_EQ(ended, 1);
}

TEST_F(RecordingPlayerTest, StoppedSoundsKeepTheirPositionAndNeverComplete) {
    int ended = 0;
    auto music = player.play("Music", 0, 1, 0.4);
    auto effect = player.play("Colect", 0, 1, 1);
    music->onComplete.connect([&] { ++ended; });
    effect->onComplete.connect([&] { ++ended; });
    at(1234);
    music->stop();
    EXPECT_DOUBLE_EQ(music->position(), 1234);
    at(5000);
    EXPECT_DOUBLE_EQ(music->position(), 1234);
    EXPECT_EQ(ended, 1);  // the effect ended by itself at 300 ms

    // A stopped sound is resumed by starting a new one at the position the old channel kept.
    auto again = player.play("Music", music->position(), 1, 0.4);
    auto idle = player.play("idleSound", 10, 99999, 0.7);
    idle->onComplete.connect([&] { ++ended; });
    again->onComplete.connect([&] { ++ended; });
    player.stopAll();
    EXPECT_FALSE(again->playing());
    EXPECT_FALSE(idle->playing());
    at(1000000);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(player.playingCount(), 0);
}

// Both sounds are due in the same poll, and the first handler stops the second before its turn.
// The player must therefore look again at each sound just before it tells of its end.
TEST_F(RecordingPlayerTest, AnEndHandlerThatStopsEverythingSilencesSoundsEndingTogether) {
    auto a = player.play("Colect", 0, 1, 1);
    auto b = player.play("Colect", 0, 1, 1);
    int ended = 0;
    a->onComplete.connect([&] {
        ++ended;
        player.stopAll();
    });
    b->onComplete.connect([&] { ++ended; });
    at(300);
    EXPECT_EQ(ended, 1);
}

TEST_F(RecordingPlayerTest, VolumesAreKeptPerChannelWithinZeroToOne) {
    auto idle = player.play("idleSound", 10, 99999, 0.7);
    auto acc = player.play("idleSound", 1, 99999, 0.15);
    idle->setVolume(0.01);
    EXPECT_DOUBLE_EQ(idle->volume(), 0.01);
    EXPECT_DOUBLE_EQ(acc->volume(), 0.15);
    // Values outside 0 to 1 are moved to the nearer limit rather than refused.
    idle->setVolume(3);
    EXPECT_DOUBLE_EQ(idle->volume(), 1);
    idle->setVolume(-1);
    EXPECT_DOUBLE_EQ(idle->volume(), 0);
}

TEST_F(RecordingPlayerTest, AnOffsetPastTheEndEndsOnTheNextPoll) {
    int ended = 0;
    auto c = player.play("Colect", 5000, 1, 1);
    ASSERT_NE(c, nullptr);
    c->onComplete.connect([&] { ++ended; });
    // The offset is cut to the sound's length, 300 ms, and the start is recorded that way.
    EXPECT_EQ(player.takeStarted()[0].offsetMs, 300);
    // The clock has not moved; the poll alone ends it. play() does not complete the sound itself,
    // which leaves time to connect the handler.
    at(0);
    EXPECT_EQ(ended, 1);
}

TEST_F(RecordingPlayerTest, NoMoreThanThirtyTwoSoundsAtOnce) {
    std::vector<std::shared_ptr<SoundChannel>> held;
    for (int i = 0; i < 32; ++i) held.push_back(player.play("Music", 0, 1, 1));
    EXPECT_EQ(player.play("Colect", 0, 1, 1), nullptr);
    // Stopping frees a place at once, with no poll in between.
    held[5]->stop();
    EXPECT_NE(player.play("Colect", 0, 1, 1), nullptr);
    at(10000);  // all of them ended
    EXPECT_EQ(player.playingCount(), 0);
    EXPECT_NE(player.play("Colect", 0, 1, 1), nullptr);
}

TEST(RecordingPlayer, LearnsLengthsFromTheSoundFolder) {
    const test::ScratchDir dir("kb_sound_lib");
    std::ofstream(dir / "a.wav", std::ios::binary) << wav(1000, 1, 500);
    std::ofstream(dir / "broken.wav", std::ios::binary) << "not a wav";
    int64_t now = 0;
    RecordingSoundPlayer player([&] { return now; });
    player.setLibrary({{"a", (dir / "a.wav").string()},
                       {"broken", (dir / "broken.wav").string()},
                       {"missing", (dir / "missing.wav").string()}});
    auto a = player.play("a", 0, 2, 1);
    ASSERT_NE(a, nullptr);
    // A file that cannot be read as WAV gives no length, and its sound is refused just like one
    // whose file is missing.
    EXPECT_EQ(player.play("broken", 0, 1, 1), nullptr);
    EXPECT_EQ(player.play("missing", 0, 1, 1), nullptr);
    // Two rounds of 500 ms: 999 is the last millisecond still playing, and at 1000 the sound is
    // over.
    now = 999;
    player.poll();
    EXPECT_TRUE(a->playing());
    now = 1000;
    player.poll();
    EXPECT_FALSE(a->playing());
}

}  // namespace
}  // namespace kb
