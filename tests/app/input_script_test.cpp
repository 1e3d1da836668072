/*
 * Checks the text form of input events in both directions, through a throwaway harness of
 * in-memory scripts and hand-built events. Text goes in through parse() and must come out as typed
 * events in file order, or as an InputError whose message is compared word for word. Events set up
 * field by field then go out through formatInputEvent and back through parseInputLine, and must
 * return unchanged. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/InputScript.h"

namespace kb {
namespace {

using Type = InputEvent::Type;

// Feeds the text through a string stream, so no file is needed. The name "in.jsonl" is there for
// error messages, and the error test below expects it at the front of each one.
std::vector<InputEvent> parse(const std::string& text) {
    std::istringstream in(text);
    return parseInputScript(in, "in.jsonl");
}

// One line for each event type, with click in both its forms. The variations between lines matter
// as well: the blank line yields no event, the unknown "note" field is ignored, and the line
// ending in \r\n reads like the others.
TEST(InputScript, ReadsEveryTypeInFileOrder) {
    const auto events = parse(
        "{\"frame\": 400, \"type\": \"key_down\", \"code\": 38}\n"
        "\n"
        "{\"frame\": 401, \"type\": \"key_up\", \"code\": 38, \"note\": \"extra fields are ignored\"}\n"
        "{\"frame\": 402, \"type\": \"touch_begin\", \"id\": 2, \"x\": 10.5, \"y\": -3}\r\n"
        "{\"frame\": 403, \"type\": \"touch_end\", \"id\": 2, \"x\": 10.5, \"y\": -3}\n"
        "{\"frame\": 404, \"type\": \"click\", \"target\": \"playTitle\"}\n"
        "{\"frame\": 405, \"type\": \"click\", \"x\": 350, \"y\": 262.5}\n"
        "{\"frame\": 406, \"type\": \"back\"}\n"
        "{\"frame\": 407, \"type\": \"deactivate\"}\n"
        "{\"frame\": 408, \"type\": \"activate\"}\n"
        "{\"frame\": 409, \"type\": \"network_change\"}\n"
        "{\"frame\": 3, \"type\": \"quit\"}\n"
        "{\"frame\": 410, \"type\": \"pad_down\", \"button\": \"a\"}\n"
        "{\"frame\": 411, \"type\": \"pad_up\", \"id\": 2, \"button\": \"rightshoulder\"}\n"
        "{\"frame\": 412, \"type\": \"pad_axis\", \"id\": 2, \"axis\": \"lefty\", \"value\": -32768}\n"
        "{\"frame\": 413, \"type\": \"pad_added\", \"id\": 3}\n"
        "{\"frame\": 414, \"type\": \"pad_removed\", \"id\": 3}\n"
        "{\"frame\": 415, \"type\": \"resize\", \"width\": 1080, \"height\": 1920}\n"
        "{\"frame\": 1, \"type\": \"seed\", \"seed\": 18446744073709551615}\n");
    // Nineteen lines with one blank give 18 events. This is an ASSERT because the checks below
    // index up to events[17], which would read past the end of a shorter list.
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[0].type, Type::KeyDown);
    EXPECT_EQ(events[0].code, 38);
    EXPECT_EQ(events[0].frame, 400);
    EXPECT_EQ(events[1].type, Type::KeyUp);
    EXPECT_EQ(events[2].type, Type::TouchBegin);
    EXPECT_EQ(events[2].id, 2);
    EXPECT_EQ(events[2].x, 10.5);
    // Coordinates may be negative, and a whole number such as -3 is taken as readily as 10.5;
    // "frame", by contrast, refuses 1.5 in the error table.
    EXPECT_EQ(events[2].y, -3);
    EXPECT_EQ(events[3].type, Type::TouchEnd);
    EXPECT_EQ(events[4].target, "playTitle");
    // A click by position leaves the target empty, which sets it apart from a click by name. The
    // two can't be confused, since a script that gives "target" as an empty string is refused.
    EXPECT_EQ(events[5].target, "");
    EXPECT_EQ(events[5].y, 262.5);
    EXPECT_EQ(events[6].type, Type::Back);
    EXPECT_EQ(events[7].type, Type::Deactivate);
    EXPECT_EQ(events[8].type, Type::Activate);
    EXPECT_EQ(events[9].type, Type::NetworkChange);
    EXPECT_EQ(events[10].type, Type::Quit);
    EXPECT_EQ(events[10].frame, 3);  // kept where it stands; the runner orders by frame
    EXPECT_EQ(events[11].type, Type::PadDown);
    EXPECT_EQ(events[11].button, PadButton::A);
    EXPECT_EQ(events[11].id, 1) << "a pad event without an id is the first pad's";
    EXPECT_EQ(events[12].type, Type::PadUp);
    EXPECT_EQ(events[12].button, PadButton::RightShoulder);
    EXPECT_EQ(events[12].id, 2);
    EXPECT_EQ(events[13].type, Type::PadAxis);
    EXPECT_EQ(events[13].axis, PadAxis::LeftY);
    EXPECT_EQ(events[13].value, -32768);
    EXPECT_EQ(events[14].type, Type::PadAdded);
    EXPECT_EQ(events[14].id, 3);
    EXPECT_EQ(events[15].type, Type::PadRemoved);
    EXPECT_EQ(events[16].type, Type::Resize);
    EXPECT_EQ(events[16].width, 1080);
    EXPECT_EQ(events[16].height, 1920);
    EXPECT_EQ(events[17].type, Type::Seed);
    // The largest 64-bit seed must arrive exactly. Read as a signed number it would not fit, and
    // read as a double it would round up to 18446744073709551616.
    EXPECT_EQ(events[17].seed, UINT64_MAX);
}

TEST(InputScript, ErrorsNameTheFileTheLineAndTheProblem) {
    struct Case {
        const char* line;
        // The full text expected after the file and line prefix, so rewording a parser message
        // means changing it here too.
        const char* problem;
    };
    // Several cases come in near pairs that pin down which message wins. A click with nothing else
    // is told of both forms, but one with "x" alone is told that "y" is missing. A null "y" counts
    // as the wrong kind of value, not as missing. The limits are probed one step outside: 32768
    // and -32769 fail for a pad axis, while the -32768 used in the other tests passes. A pad
    // button may omit "id", but "pad_added" may not.
    const Case cases[] = {
        {"{\"frame\": 1, \"type\": \"key_down\"", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"type\": \"back\"}", "missing \"frame\""},
        {"{\"frame\": \"400\", \"type\": \"back\"}", "\"frame\" must be a whole number"},
        {"{\"frame\": 1.5, \"type\": \"back\"}", "\"frame\" must be a whole number"},
        {"{\"frame\": 0, \"type\": \"back\"}", "\"frame\" must be at least 1"},
        {"{\"frame\": 4}", "missing \"type\""},
        {"{\"frame\": 4, \"type\": 7}", "\"type\" must be a string"},
        {"{\"frame\": 4, \"type\": \"jump\"}", "unknown type \"jump\""},
        {"{\"frame\": 4, \"type\": \"key_down\"}", "missing \"code\""},
        {"{\"frame\": 4, \"type\": \"key_up\", \"code\": \"Up\"}", "\"code\" must be a whole number"},
        {"{\"frame\": 4, \"type\": \"touch_begin\", \"x\": 1, \"y\": 2}", "missing \"id\""},
        {"{\"frame\": 4, \"type\": \"touch_end\", \"id\": 0, \"x\": 1, \"y\": 2}", "\"id\" must be at least 1"},
        {"{\"frame\": 4, \"type\": \"touch_begin\", \"id\": 1, \"y\": 2}", "missing \"x\""},
        {"{\"frame\": 4, \"type\": \"touch_begin\", \"id\": 1, \"x\": 1, \"y\": null}", "\"y\" must be a number"},
        {"{\"frame\": 4, \"type\": \"click\"}", "a click needs \"target\" or \"x\" and \"y\""},
        {"{\"frame\": 4, \"type\": \"click\", \"target\": \"\"}", "\"target\" must be the name of a display object"},
        {"{\"frame\": 4, \"type\": \"click\", \"x\": 3}", "missing \"y\""},
        {"{\"frame\": 4, \"type\": \"key_down\", \"code\": 99999999999}", "\"code\" is too large"},
        {"{\"frame\": 4, \"type\": \"pad_down\"}", "missing \"button\""},
        {"{\"frame\": 4, \"type\": \"pad_up\", \"button\": \"guide\"}", "unknown pad button \"guide\""},
        {"{\"frame\": 4, \"type\": \"pad_down\", \"button\": 0}", "\"button\" must be a string"},
        {"{\"frame\": 4, \"type\": \"pad_down\", \"id\": 0, \"button\": \"a\"}", "\"id\" must be at least 1"},
        {"{\"frame\": 4, \"type\": \"pad_axis\", \"axis\": \"lefty\"}", "missing \"value\""},
        {"{\"frame\": 4, \"type\": \"pad_axis\", \"axis\": \"lefttrigger\", \"value\": 1}",
         "unknown pad axis \"lefttrigger\""},
        {"{\"frame\": 4, \"type\": \"pad_axis\", \"axis\": \"leftx\", \"value\": 32768}", "\"value\" is too large"},
        {"{\"frame\": 4, \"type\": \"pad_axis\", \"axis\": \"leftx\", \"value\": -32769}",
         "\"value\" must be at least -32768"},
        {"{\"frame\": 4, \"type\": \"pad_added\"}", "missing \"id\""},
        {"{\"frame\": 4, \"type\": \"resize\", \"width\": 800}", "missing \"height\""},
        {"{\"frame\": 4, \"type\": \"resize\", \"width\": 0, \"height\": 600}", "\"width\" must be at least 1"},
        {"{\"frame\": 4, \"type\": \"resize\", \"width\": 800, \"height\": 99999}", "\"height\" is too large"},
        {"{\"frame\": 1, \"type\": \"seed\"}", "missing \"seed\""},
        {"{\"frame\": 1, \"type\": \"seed\", \"seed\": -3}", "\"seed\" must be a whole number from 0 up"},
        {"{\"frame\": 1, \"type\": \"seed\", \"seed\": 1.5}", "\"seed\" must be a whole number from 0 up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Two good lines and a blank one first: the bad one is line 4.
        const std::string text =
            std::string("{\"frame\": 1, \"type\": \"back\"}\n\n{\"frame\": 2, \"type\": \"back\"}\n") + c.line +
            "\n{\"frame\": 9, \"type\": \"back\"}\n";
        // Only InputError is caught. If the JSON library's own exception got out of the parser, it
        // would skip this handler and fail the test, so the parser has to turn such errors into
        // InputError.
        try {
            parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("in.jsonl: line 4: ") + c.problem) << e.what();
        }
    }
}

// A script that can't be opened raises the same exception type as a malformed one, so a caller can
// handle both in one place, and it isn't mistaken for an empty script.
TEST(InputScript, AnUnreadableFileIsAnInputError) {
    EXPECT_THROW(loadInputScript("/nonexistent/krellbound/input.jsonl"), InputError);
}

// Guards the recorder's side: what formatInputEvent writes must be readable by the parser with no
// loss. The values are picked to expose narrowing or rounding on the way.
TEST(InputScript, RecordedLinesReadBackAsTheSameEvents) {
    InputEvent touch;
    touch.frame = 12;
    touch.type = Type::TouchBegin;
    touch.id = 1;
    // It takes 17 significant digits to bring this value back; a stream's default six would write
    // 123.457.
    touch.x = 123.45678901234567;  // window points map to arbitrary stage fractions
    touch.y = -0.1;
    InputEvent click;
    click.frame = 13;
    click.type = Type::Click;
    click.target = "yesBtn";
    InputEvent key;
    key.frame = 14;
    key.type = Type::KeyDown;
    // Too large for 16 bits, so a key code squeezed into a short would come back changed.
    key.code = 16777238;
    InputEvent quit;
    quit.frame = 15;
    quit.type = Type::Quit;
    InputEvent resize;
    resize.frame = 19;
    resize.type = Type::Resize;
    resize.width = 1280;
    resize.height = 540;
    InputEvent padDown;
    padDown.frame = 16;
    padDown.type = Type::PadDown;
    padDown.id = 2;
    padDown.button = PadButton::DpLeft;
    InputEvent padAxis;
    padAxis.frame = 17;
    padAxis.type = Type::PadAxis;
    padAxis.id = 1;
    padAxis.axis = PadAxis::TriggerRight;
    padAxis.value = -32768;
    InputEvent padRemoved;
    padRemoved.frame = 18;
    padRemoved.type = Type::PadRemoved;
    padRemoved.id = 3;
    InputEvent seed;
    seed.frame = 1;
    seed.type = Type::Seed;
    // Above the signed 64-bit range and with more significant bits than a double holds, so neither
    // detour would preserve it.
    seed.seed = 0xfedcba9876543210u;

    // Each event is formatted and parsed by itself, so the frames need not rise along the list. A
    // new event type needs an entry here, and a new field needs a comparison below.
    for (const InputEvent& e : {touch, click, key, quit, padDown, padAxis, padRemoved, resize, seed}) {
        const std::string line = formatInputEvent(e);
        SCOPED_TRACE(line);
        // The script format holds one event per line, so a line break inside the text would split
        // the event in two.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const InputEvent back = parseInputLine(line);
        EXPECT_EQ(back.frame, e.frame);
        EXPECT_EQ(back.type, e.type);
        // Every field is compared for every event, including those its type doesn't use. A key
        // event, for instance, must come back with the same default id, target and seed it started
        // with.
        EXPECT_EQ(back.code, e.code);
        EXPECT_EQ(back.id, e.id);
        EXPECT_EQ(back.x, e.x);  // exactly: a replay must hit the same point
        EXPECT_EQ(back.y, e.y);
        EXPECT_EQ(back.target, e.target);
        EXPECT_EQ(back.button, e.button);
        EXPECT_EQ(back.axis, e.axis);
        EXPECT_EQ(back.value, e.value);
        EXPECT_EQ(back.width, e.width);
        EXPECT_EQ(back.height, e.height);
        EXPECT_EQ(back.seed, e.seed);
    }
    // The exact text is fixed as well: keys in alphabetical order, no spaces, and just the fields
    // that belong to the type. The key event below therefore has no "id".
    EXPECT_EQ(formatInputEvent(padDown), "{\"button\":\"dpleft\",\"frame\":16,\"id\":2,\"type\":\"pad_down\"}");
    EXPECT_EQ(formatInputEvent(key), "{\"code\":16777238,\"frame\":14,\"type\":\"key_down\"}");
}

}  // namespace
}  // namespace kb
