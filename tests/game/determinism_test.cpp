// The same build with the same input gives the same trace, byte for byte.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace kb {
namespace {

std::string traceOf(const std::vector<InputEvent>& input, int frames) {
    PlatformOptions o;
    o.screen = {1920, 1080};
    GameSettings s;
    s.startLevel = 1;
    return testing::runnerTrace(s, input, frames, o);
}

InputEvent key(int64_t frame, InputEvent::Type type, int code) {
    InputEvent e;
    e.frame = frame;
    e.type = type;
    e.code = code;
    return e;
}

TEST(Determinism, SameInputSameTraceByteForByte) {
    using T = InputEvent::Type;
    const std::vector<InputEvent> input{key(350, T::KeyDown, 38), key(380, T::KeyDown, 39), key(395, T::KeyUp, 39),
                                        key(400, T::KeyDown, 87), key(410, T::KeyUp, 87),   key(420, T::KeyDown, 68),
                                        key(421, T::KeyUp, 68),   key(470, T::KeyUp, 38),   key(480, T::KeyDown, 40),
                                        key(520, T::KeyUp, 40)};
    const std::string a = traceOf(input, 560);
    const std::string b = traceOf(input, 560);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // And the input mattered: driving moved the truck away from an idle run.
    EXPECT_NE(a, traceOf({}, 560));
}

}  // namespace
}  // namespace kb
