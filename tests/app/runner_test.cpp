/*
 * Steps a Runner over a headless platform and a small stage, feeding it scripted input events and
 * checking what reaches the stage and in what order. Handlers on the stage and its buttons append
 * to one list of strings, so input, replies and frames can be compared as a single sequence. The
 * other results are the recorded input, the trace, the screenshots and the list of problems. Each
 * test sets up input, streams and limits first, then advances with step or run.
 */
#include "app/Runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/InputScript.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using Type = InputEvent::Type;

// The outline starts at the shape's own origin, and x and y then place it in the parent. It is
// filled, which gives the buttons built from it a solid face.
std::shared_ptr<Shape> box(const std::string& name, double x, double y, double w, double h) {
    auto s = std::make_shared<Shape>();
    s->name = name;
    s->x = x;
    s->y = y;
    Path p;
    p.points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    p.filled = true;
    s->paths.push_back(p);
    return s;
}

// Fills in only the frame and the type. That is enough for events such as Back or Quit, and the
// helpers below add the rest.
InputEvent event(int64_t frame, Type type) {
    InputEvent e;
    e.frame = frame;
    e.type = type;
    return e;
}
InputEvent keyDown(int64_t frame, int code) {
    InputEvent e = event(frame, Type::KeyDown);
    e.code = code;
    return e;
}
InputEvent touch(int64_t frame, Type type, int id, double x, double y) {
    InputEvent e = event(frame, type);
    e.id = id;
    e.x = x;
    e.y = y;
    return e;
}
// Names the object to click and leaves the position alone: the runner has to find the object on
// the stage.
InputEvent clickOn(int64_t frame, const std::string& target) {
    InputEvent e = event(frame, Type::Click);
    e.target = target;
    return e;
}

/// A stage with a few named objects, a runner over the headless platform,
/// and a log of what reached the stage.
class RunnerTest : public ::testing::Test {
protected:
    RunnerTest() : runner(platform, stage) {
        // Logs the platform's tick, not a count of frames, so ticks that ran without a frame show
        // up as a gap in the numbers.
        stage.onEnterFrame.connect([this] { log.push_back("frame " + std::to_string(platform.tick())); });
        stage.onKeyDown.connect([this](int c) { log.push_back("key " + std::to_string(c)); });
        stage.onTouchBegin.connect([this](const TouchEvent& t) { log.push_back("touch " + std::to_string(t.id)); });
        stage.onDeactivate.connect([this] { log.push_back("deactivate"); });
        stage.onActivate.connect([this] { log.push_back("activate"); });
        stage.onNetworkChange.connect([this] { log.push_back("network"); });
    }

    /// A button: a container around a box, logging its clicks.
    std::shared_ptr<Container> button(const std::string& name, double x, double y, Container& parent) {
        auto b = std::make_shared<Container>();
        b->name = name;
        b->x = x;
        b->y = y;
        // The face is 100 by 40, so a button at (100, 100) covers x 100 to 200 and y 100 to 140,
        // and a touch at (150, 120) lands in its middle.
        b->addChild(box("face", 0, 0, 100, 40));
        // The handler is stored in the button itself, so it holds a raw pointer: a shared one
        // would make the button keep itself alive. The logged x tells buttons of the same name
        // apart.
        b->onClick.connect([this, name, raw = b.get()](DisplayObject&) {
            log.push_back("click " + name + " at " + std::to_string(static_cast<int>(raw->x)));
        });
        parent.addChild(b);
        return b;
    }

    // Ignores the result of step, which is false once the run has ended, so asking for more ticks
    // than the run has goes unnoticed here.
    void runTicks(int n) {
        for (int i = 0; i < n; ++i) runner.step();
    }

    // The runner is built from the platform and the stage, so both have to be declared before it.
    HeadlessPlatform platform{{}, std::make_unique<OfflineHttp>()};
    Stage stage;
    Runner runner;
    std::vector<std::string> log;
};

TEST_F(RunnerTest, InputArrivesBeforeItsFrameInFileOrderAfterTheDevicesReplies) {
    platform.http().get("http://example.com/feed", [this](const HttpResponse&) { log.push_back("reply"); });
    // The script is not sorted by frame: the event for frame 3 comes first. Both frame 2 keys
    // still arrive before frame 2, and the two frame 3 events keep their order, key 40 and then
    // the network change.
    runner.setInput({keyDown(3, 40), keyDown(2, 38), keyDown(2, 39), event(3, Type::NetworkChange)});
    runTicks(3);
    EXPECT_EQ(log, (std::vector<std::string>{"reply", "frame 1", "key 38", "key 39", "frame 2", "key 40", "network",
                                             "frame 3"}));
    EXPECT_EQ(runner.tick(), 3);
    // Three ticks of a thirtieth of a second make 100 ms.
    EXPECT_EQ(stage.now(), 100);  // the frame event carries the clock
}

TEST_F(RunnerTest, TouchOneIsAlsoThePointerOtherTouchesAreNot) {
    button("go", 100, 100, stage.root());
    // Touch 2 presses and releases on the button but yields only its touch entry. Touch 1 does the
    // same in frame 2 and also clicks. The click is logged after the touch because it comes with
    // the release.
    runner.setInput({touch(1, Type::TouchBegin, 2, 150, 120), touch(1, Type::TouchEnd, 2, 150, 120),
                     touch(2, Type::TouchBegin, 1, 150, 120), touch(2, Type::TouchEnd, 1, 150, 120),
                     // pressed on the button, released off it: no click
                     touch(3, Type::TouchBegin, 1, 150, 120), touch(3, Type::TouchEnd, 1, 400, 400)});
    runTicks(3);
    EXPECT_EQ(log, (std::vector<std::string>{"touch 2", "frame 1", "touch 1", "click go at 100", "frame 2", "touch 1",
                                             "frame 3"}));
}

TEST_F(RunnerTest, ClickTargetsAreTheTopmostShownObjectOfThatName) {
    auto& root = stage.root();
    button("btn", 0, 0, root);
    button("btn", 200, 0, root);                   // on top of the first
    button("btn", 400, 0, root)->visible = false;  // hidden: never the target
    auto hiddenParent = std::make_shared<Container>();
    hiddenParent->visible = false;
    button("only", 0, 200, *hiddenParent);
    root.addChild(hiddenParent);
    auto clip = std::make_shared<Clip>();
    clip->setTotalFrames(2);
    auto onFrame2 = button("onFrame2", 0, 300, *clip);
    // Shown on the clip's second frame only, and the clip starts on its first.
    onFrame2->frameFrom = onFrame2->frameTo = 2;
    root.addChild(clip);

    // The children are 0, 1 and 2 from bottom to top. The top one is hidden, so the one at x 200
    // is found.
    EXPECT_EQ(findShownObject(root, "btn"), root.getChildAt(1).get());
    EXPECT_EQ(findShownObject(root, "only"), nullptr);
    EXPECT_EQ(findShownObject(root, "onFrame2"), nullptr);
    clip->gotoAndStop(2);
    EXPECT_EQ(findShownObject(root, "onFrame2"), onFrame2.get());
    // Back to the first frame, so that the click on onFrame2 below finds nothing.
    clip->gotoAndStop(1);

    std::ostringstream record;
    runner.setRecord(&record);
    runner.setInput({clickOn(1, "btn"), clickOn(1, "only"), clickOn(2, "nothing"), clickOn(2, "onFrame2")});
    runTicks(2);
    EXPECT_EQ(log, (std::vector<std::string>{"click btn at 200", "frame 1", "frame 2"}));
    // One problem each for "only", "nothing" and "onFrame2". A name that cannot be clicked is
    // reported and the run goes on.
    ASSERT_EQ(runner.problems().size(), 3u);
    EXPECT_NE(runner.problems()[0].find("'only'"), std::string::npos);
    EXPECT_NE(runner.problems()[1].find("frame 2"), std::string::npos);
    // Only what was delivered is recorded.
    EXPECT_EQ(record.str(), "{\"frame\":1,\"target\":\"btn\",\"type\":\"click\"}\n");
}

TEST_F(RunnerTest, ClicksByNameReachOnlyWhatTheScreenShows) {
    // A wide screen shows the stage from -116 to 817.
    stage.shownArea = Rect::of(-116, 0, 933, 525);
    // With faces 100 wide, the second btn covers -300 to -200 and "away" covers 850 to 950, both
    // outside the shown area. The lower btn therefore gets the click although another lies on top
    // of it.
    button("btn", 300, 100, stage.root());
    button("btn", -300, 100, stage.root());   // on top, but off the screen
    button("edge", -150, 200, stage.root());  // its right two thirds on the screen
    button("away", 850, 300, stage.root());
    runner.setInput({clickOn(1, "btn"), clickOn(1, "edge"), clickOn(1, "away")});
    runTicks(1);
    EXPECT_EQ(log, (std::vector<std::string>{"click btn at 300", "click edge at -150", "frame 1"}));
    ASSERT_EQ(runner.problems().size(), 1u);
    EXPECT_NE(runner.problems()[0].find("'away'"), std::string::npos);
    // The click goes to the middle of the part on the screen.
    Rect at;
    ASSERT_TRUE(findClickTarget(stage, "edge", &at));
    EXPECT_DOUBLE_EQ(at.x, -116);
    // The button covers -150 to -50 and the screen starts at -116, which leaves -116 to -50, or 66
    // units.
    EXPECT_DOUBLE_EQ(at.width, 66);
}

TEST_F(RunnerTest, ClicksAtAPointGoThroughHitTesting) {
    button("a", 0, 0, stage.root());
    // With no target set, the position decides what is clicked. (50, 20) is the middle of the
    // button.
    InputEvent at = event(1, Type::Click);
    at.x = 50;
    at.y = 20;
    InputEvent miss = event(1, Type::Click);
    miss.x = 500;
    miss.y = 500;
    runner.setInput({at, miss});
    runTicks(1);
    EXPECT_EQ(log, (std::vector<std::string>{"click a at 0", "frame 1"}));
    // A click on an empty spot is ordinary input and no problem, unlike a name that is not found.
    EXPECT_TRUE(runner.problems().empty());
}

TEST_F(RunnerTest, WithTheFrameRateAtZeroTicksGoOnWithoutFrames) {
    std::ostringstream trace;
    runner.setTrace(&trace);
    runner.setTraceSource([](bool) { return nlohmann::json::object(); });
    // Input comes before the frame of its tick, so the rate is already zero when frame 2 is due
    // and that frame is skipped. In the same way Activate in tick 5 restores the rate in time for
    // frame 5.
    stage.onDeactivate.connect([this] { platform.setFrameRate(0); });
    stage.onActivate.connect([this] { platform.setFrameRate(30); });
    runner.setInput({event(2, Type::Deactivate), event(5, Type::Activate)});
    runTicks(6);
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "deactivate", "activate", "frame 5", "frame 6"}));
    // Six ticks at 30 per second are 200 ms, including the three without a frame.
    EXPECT_EQ(stage.now(), 200);  // the clock went on meanwhile
    std::vector<int64_t> frames;
    std::istringstream lines(trace.str());
    for (std::string line; std::getline(lines, line);) frames.push_back(nlohmann::json::parse(line)["frame"]);
    // A trace line belongs to a frame, so ticks 2 to 4 write none.
    EXPECT_EQ(frames, (std::vector<int64_t>{1, 5, 6}));
}

TEST_F(RunnerTest, TraceLinesCarryTheGameStateAndWhatHappenedInTheFrame) {
    platform.recorder().setLength("Colect", 300);
    std::vector<bool> firstLines;
    runner.setTraceSource([&](bool first) {
        firstLines.push_back(first);
        // The source claims frame -1 on purpose: the runner's own number has to replace it.
        return nlohmann::json{{"screens", {"TitleScreen"}}, {"frame", -1}};
    });
    stage.onEnterFrame.connect([this] {
        // Everything happens in the second frame alone, so the empty lists in the first and third
        // lines show that each line covers just its own frame.
        if (platform.tick() == 2) {
            platform.sound().play("Colect", 0, 1, 0.5);
            platform.openUrl("https://example.com/more");
            platform.http().get("http://example.com/reclm/mobilegames.xml?7", nullptr);
        }
    });
    std::ostringstream trace;
    runner.setTrace(&trace);
    runTicks(3);
    // The source is called once for each line and told only the first time that it is the first.
    EXPECT_EQ(firstLines, (std::vector<bool>{true, false, false}));

    std::vector<nlohmann::json> lines;
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["frame"], 1);  // the runner's tick, not the game's
    EXPECT_EQ(lines[0]["screens"], nlohmann::json({"TitleScreen"}));
    EXPECT_EQ(lines[0]["sounds"], nlohmann::json::array());
    EXPECT_EQ(lines[0]["urls"], nlohmann::json::array());
    EXPECT_EQ(lines[0]["http"], nlohmann::json::array());
    EXPECT_EQ(lines[1]["sounds"], nlohmann::json::parse(R"([{"name":"Colect","volume":0.5,"offset":0.0}])"));
    EXPECT_EQ(lines[1]["urls"], nlohmann::json({"https://example.com/more"}));
    EXPECT_EQ(lines[1]["http"], nlohmann::json({"http://example.com/reclm/mobilegames.xml?7"}));
    EXPECT_EQ(lines[2]["sounds"], nlohmann::json::array());
    // Keys sorted: the same state always prints the same bytes.
    EXPECT_EQ(trace.str().substr(0, 9), "{\"frame\":");
}

TEST_F(RunnerTest, ARecordingReplaysToTheSameEvents) {
    button("go", 0, 0, stage.root());
    std::ostringstream record;
    runner.setRecord(&record);
    // The fraction in 10.25 shows whether positions survive being written as text and read back.
    // Back leaves no log entry, so only the comparison of the parsed events covers it.
    const std::vector<InputEvent> input{keyDown(1, 38),
                                        touch(2, Type::TouchBegin, 1, 10.25, 5),
                                        touch(2, Type::TouchEnd, 1, 10.25, 5),
                                        event(3, Type::Back),
                                        clickOn(3, "go"),
                                        event(4, Type::Quit)};
    runner.setInput(input);
    // Far beyond the last event, so that the quit and not the limit ends the run.
    runner.setFrameLimit(100);
    runner.run();
    EXPECT_EQ(runner.tick(), 4);  // quit ends the run after that tick
    EXPECT_TRUE(platform.quitRequested());
    EXPECT_FALSE(runner.step());
    const auto firstLog = log;

    std::istringstream in(record.str());
    const auto replayed = parseInputScript(in, "record");
    ASSERT_EQ(replayed.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        EXPECT_EQ(replayed[i].frame, input[i].frame);
        EXPECT_EQ(replayed[i].type, input[i].type);
        EXPECT_EQ(replayed[i].x, input[i].x);
    }

    // The first platform has already quit, so the replay gets a fresh one, with a stage wired by
    // hand to log the same entries as the fixture.
    HeadlessPlatform platform2;
    Stage stage2;
    std::vector<std::string> log2;
    stage2.onEnterFrame.connect([&] { log2.push_back("frame " + std::to_string(platform2.tick())); });
    stage2.onKeyDown.connect([&](int c) { log2.push_back("key " + std::to_string(c)); });
    stage2.onTouchBegin.connect([&](const TouchEvent& t) { log2.push_back("touch " + std::to_string(t.id)); });
    auto b = std::make_shared<Container>();
    b->name = "go";
    b->addChild(box("face", 0, 0, 100, 40));
    // The x is written out because this button stays at 0, as the first one did.
    b->onClick.connect([&](DisplayObject&) { log2.push_back("click go at 0"); });
    stage2.root().addChild(b);
    Runner again(platform2, stage2);
    again.setInput(replayed);
    // No frame limit is set here: the run relies on the recorded quit to end.
    again.run();
    EXPECT_EQ(log2, firstLog);
}

TEST_F(RunnerTest, StopsAtTheFrameLimit) {
    runner.setFrameLimit(5);
    runner.run();
    EXPECT_EQ(runner.tick(), 5);
    EXPECT_EQ(log.size(), 5u);
    // Past the limit, step refuses and leaves the tick where it was.
    EXPECT_FALSE(runner.step());
    EXPECT_EQ(runner.tick(), 5);
}

TEST_F(RunnerTest, ScreenshotsAreWrittenAfterTheirFrameAndFailuresAreReported) {
    namespace fs = std::filesystem;
    const test::ScratchDir dir("kb_runner_shots");
    stage.root().addChild(box("sky", 0, 0, 700, 525));
    // One shot that works, one whose folder does not exist, and one for a frame the run never
    // reaches because the limit is 3.
    runner.setScreenshots({{2, (dir / "two.png").string()},
                           {3, (dir / "missing-folder" / "x.png").string()},
                           {50, (dir / "late.png").string()}});
    runner.setFrameLimit(3);
    runner.run();
    std::ifstream png(dir / "two.png", std::ios::binary);
    // Zeroed, so that a missing file fails the comparison instead of reading leftover bytes. A PNG
    // file starts with one non-text byte and then the letters "PNG", hence the comparison from the
    // second byte.
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_FALSE(fs::exists(dir / "late.png"));
    // The failed write is reported at its frame. The shot for frame 50 can only be given up when
    // the run ends, so it comes second.
    ASSERT_EQ(runner.problems().size(), 2u);
    EXPECT_NE(runner.problems()[0].find("x.png"), std::string::npos);
    EXPECT_NE(runner.problems()[1].find("before frame 50"), std::string::npos);
}

}  // namespace
}  // namespace kb
