// The winning replays played with a game controller instead of the keys:
// every key event turned into the pad event bound to the same control gives
// the same trace, byte for byte, so the pad drives exactly as the keys do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using Type = InputEvent::Type;

/// The pad's version of a key replay. D fires on its release and A on its
/// press, so a D release becomes a tap of A in the same tick.
std::vector<InputEvent> onThePad(const std::vector<InputEvent>& keys) {
    std::vector<InputEvent> out;
    auto pad = [&](const InputEvent& from, Type type, PadButton button) {
        InputEvent e;
        e.frame = from.frame;
        e.type = type;
        e.id = 1;
        e.button = button;
        out.push_back(e);
    };
    for (const InputEvent& e : keys) {
        if (e.type != Type::KeyDown && e.type != Type::KeyUp) {
            out.push_back(e);
            continue;
        }
        const Type type = e.type == Type::KeyDown ? Type::PadDown : Type::PadUp;
        switch (e.code) {
            case 38:
                pad(e, type, PadButton::DpUp);
                break;
            case 40:
                pad(e, type, PadButton::DpDown);
                break;
            case 37:
                pad(e, type, PadButton::DpLeft);
                break;
            case 39:
                pad(e, type, PadButton::DpRight);
                break;
            case 87:
                pad(e, type, PadButton::RightShoulder);
                break;
            case 83:
                pad(e, type, PadButton::LeftShoulder);
                break;
            case 68:
                if (e.type == Type::KeyUp) {
                    pad(e, Type::PadDown, PadButton::A);
                    pad(e, Type::PadUp, PadButton::A);
                }
                break;
            default:
                ADD_FAILURE() << "no pad control for key " << e.code;
                break;
        }
    }
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PadReplayTest : public ::testing::TestWithParam<int> {};

TEST_P(PadReplayTest, ThePadPlaysTheKeyReplayToTheSameTrace) {
    const std::string n = std::to_string(GetParam());
    const fs::path replay = fs::path(KB_TESTS_DIR) / "replays" / ("level" + n + ".jsonl");
    const auto keys = loadInputScript(replay.string());
    int64_t lastFrame = 0;
    for (const auto& e : keys) lastFrame = std::max(lastFrame, e.frame);

    test::ScratchDir dir("kb_pad_replay");
    const fs::path padReplay = dir.path() / "pad.jsonl";
    {
        std::ofstream out(padReplay);
        for (const auto& e : onThePad(keys)) out << formatInputEvent(e) << "\n";
    }
    auto play = [&](const fs::path& input, const fs::path& trace) {
        ParsedOptions parsed = parseOptions({"--headless", "--level", n, "--frames", std::to_string(lastFrame + 30),
                                             "--input", input.string(), "--trace", trace.string()});
        ASSERT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
        ASSERT_EQ(runGame(parsed.options), 0);
    };
    play(replay, dir.path() / "keys.trace");
    play(padReplay, dir.path() / "pad.trace");
    const std::string keyTrace = readAll(dir.path() / "keys.trace");
    ASSERT_NE(keyTrace.find("\"result\":\"win\""), std::string::npos);
    EXPECT_TRUE(keyTrace == readAll(dir.path() / "pad.trace")) << "level " << n;
}

INSTANTIATE_TEST_SUITE_P(Levels, PadReplayTest, ::testing::Range(1, 11),
                         [](const auto& param) { return "level" + std::to_string(param.param); });

}  // namespace
}  // namespace kb
