/*
 * Splits literal command lines into words, hands them to parseOptions and checks what comes back:
 * the options of a run, the text of an error, or a request for help. Parsed options then go on to
 * runSeed and progressFolder, which settle the seed and the place of the progress store. The usage
 * text is held against the option names and against the README. The table-driven tests loop over
 * rows of a command line and its expected result, and print the line on failure so that the bad
 * row can be found.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace kb {
namespace {

// Splits on runs of whitespace with no quoting, so an argument in these tables cannot contain a
// space. "--frames 400" gives two words and "" gives none. No program name is put in front:
// parseOptions gets the arguments alone.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(Options, GoodCommandLines) {
    struct Case {
        const char* line;
        // A function instead of a whole expected Options, so each row looks only at the fields its
        // line is about.
        std::function<void(const Options&)> check;
    };
    const Case cases[] = {
        {"",
         [](const Options& o) {
             EXPECT_FALSE(o.headless);
             EXPECT_FALSE(o.frames);
             EXPECT_FALSE(o.screenWidth);
             // The device has a default, while frames, screen size, seed and level stay unset when
             // not given.
             EXPECT_EQ(o.device, "android");
             EXPECT_FALSE(o.seed);
             EXPECT_FALSE(o.level);
             EXPECT_TRUE(o.screenshots.empty());
         }},
        {"--headless --frames 400",
         [](const Options& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.frames, 400);
         }},
        {"--screen 1920x1080",
         [](const Options& o) {
             EXPECT_EQ(o.screenWidth, 1920);
             EXPECT_EQ(o.screenHeight, 1080);
         }},
        {"--screen=720x1280 --device=ios",
         [](const Options& o) {
             // The joined form with "=" must give the same result as the spaced form in the row
             // above.
             EXPECT_EQ(o.screenWidth, 720);
             EXPECT_EQ(o.screenHeight, 1280);
             EXPECT_EQ(o.device, "ios");
         }},
        {"--data-dir /tmp/d --config c.json --level 3 --level-file l.json",
         [](const Options& o) {
             EXPECT_EQ(o.dataDir, "/tmp/d");
             EXPECT_EQ(o.configFile, "c.json");
             EXPECT_EQ(o.level, 3);
             EXPECT_EQ(o.levelFile, "l.json");
         }},
        {"--input in.jsonl --record out.jsonl --trace t.jsonl",
         [](const Options& o) {
             EXPECT_EQ(o.inputFile, "in.jsonl");
             EXPECT_EQ(o.recordFile, "out.jsonl");
             EXPECT_EQ(o.traceFile, "t.jsonl");
         }},
        {"--screenshot 399:title.png --screenshot 1000:C:/shots/a:b.png",
         [](const Options& o) {
             // A repeated --screenshot adds an entry in the order given, unlike --frames below,
             // where a later value replaces the earlier one.
             ASSERT_EQ(o.screenshots.size(), 2u);
             EXPECT_EQ(o.screenshots[0].frame, 399);
             EXPECT_EQ(o.screenshots[0].path, "title.png");
             EXPECT_EQ(o.screenshots[1].frame, 1000);
             EXPECT_EQ(o.screenshots[1].path, "C:/shots/a:b.png");  // only the first colon splits
         }},
        {"--seed 0", [](const Options& o) { EXPECT_EQ(o.seed, 0u); }},
        {"--seed 18446744073709551615", [](const Options& o) { EXPECT_EQ(o.seed, UINT64_MAX); }},
        {"--frames 5 --frames 7", [](const Options& o) { EXPECT_EQ(o.frames, 7); }},  // the last one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedOptions p = parseOptions(words(c.line));
        // Fatal, because the options of a failed parse are not worth checking. It ends the whole
        // test, so the rows after a failing one do not run.
        ASSERT_EQ(p.action, ParsedOptions::Action::Run) << p.error;
        c.check(p.options);
    }
}

TEST(Options, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        // A piece of text the error must contain, often the offending word itself. The rest of the
        // message can be reworded without touching the table.
        const char* mentions;
    };
    // Some rows sit right at a limit. 18446744073709551616 is one more than UINT64_MAX and must be
    // refused, not wrapped to 0. "0x720" is a width of zero, and "12abc" must not pass as 12.
    // Switches such as --headless refuse a value, and --trace-detail and --virtual-pad are errors
    // only because of what they are, or are not, combined with.
    const Case cases[] = {
        {"--frobnicate", "--frobnicate"},
        {"level.json", "level.json"},  // no positional arguments
        {"-x", "-x"},
        {"--frames", "--frames needs a value"},
        {"--frames ten", "ten"},
        {"--frames 0", "--frames"},
        {"--frames -3", "-3"},
        {"--frames 12abc", "12abc"},
        {"--frames=", "--frames needs a value"},
        {"--screen 1280", "1280"},
        {"--screen 1280x", "1280x"},
        {"--screen x720", "x720"},
        {"--screen 0x720", "0x720"},
        {"--screen 1280X720", "1280X720"},
        {"--screen 99999x99999", "99999x99999"},
        {"--device windows", "windows"},
        {"--level 0", "--level"},
        {"--level one", "one"},
        {"--screenshot title.png", "title.png"},
        {"--screenshot 400:", "400:"},
        {"--screenshot :a.png", ":a.png"},
        {"--screenshot 0:a.png", "0:a.png"},
        {"--seed -1", "-1"},
        {"--seed 18446744073709551616", "18446744073709551616"},
        {"--headless=yes", "--headless"},
        {"--help=1", "--help"},
        {"--trace", "--trace needs a value"},
        {"--trace t.jsonl --trace-detail=yes", "--trace-detail takes no value"},
        {"--headless --trace-detail", "--trace-detail needs --trace FILE"},
        {"--virtual-pad=1", "--virtual-pad"},
        {"--headless --virtual-pad", "needs a window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedOptions p = parseOptions(words(c.line));
        // Neither check is fatal, so one wrong row does not hide the others.
        EXPECT_EQ(p.action, ParsedOptions::Action::Error);
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(Options, HelpWinsAndTheUsageListsEveryOption) {
    EXPECT_EQ(parseOptions({"--help"}).action, ParsedOptions::Action::Help);
    // Once --help has been seen, the unknown option after it no longer makes the line an error.
    EXPECT_EQ(parseOptions({"--headless", "--help", "--bogus"}).action, ParsedOptions::Action::Help);
    for (const char* option :
         {"--headless", "--frames", "--screen", "--device", "--data-dir", "--config", "--level", "--level-file",
          "--input", "--record", "--trace", "--trace-detail", "--screenshot", "--seed"})
        EXPECT_NE(usageText().find(option), std::string::npos) << option;
}

TEST(Options, TheReadmeListsTheOptionsAsTheUsageTextDoes) {
    std::ifstream in(std::string(KB_TESTS_DIR) + "/../README.md");
    ASSERT_TRUE(in);
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string head = "build/krellbound [options]\n";
    const auto from = readme.find(head);
    ASSERT_NE(from, std::string::npos);
    // Searched from the command line onwards, so this is the fence that closes its block and not
    // one from an earlier block.
    const auto to = readme.find("```", from);
    // The text strictly between the command line and the fence: the length leaves out the head,
    // which the start position has already skipped.
    const std::string block = readme.substr(from + head.size(), to - from - head.size());

    std::string usage = usageText();
    usage = usage.substr(usage.find('\n') + 1);        // past "usage: ..."
    // The cut drops the --help entry and everything after it, so an option listed below --help
    // would fall out of the comparison.
    usage = usage.substr(0, usage.find("  --help "));  // --help is the program's own
    EXPECT_EQ(block, usage);
}

TEST(Options, TheSeedIsGivenElseRecordedElseOneHeadlessAndTheClockInAWindow) {
    struct Case {
        const char* line;
        std::optional<uint64_t> recorded;
        uint64_t seed;
    };
    // The time is an argument of runSeed, so the expected seed of the window rows is known in
    // advance.
    const uint64_t clock = 1767430000123456789u;
    const Case cases[] = {
        {"--headless", std::nullopt, 1},
        {"", std::nullopt, clock},
        {"--headless --seed 5", std::nullopt, 5},
        {"--seed 5", std::nullopt, 5},
        {"--headless", 99, 99},
        {"", 99, 99},
        {"--seed 0", 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.recorded ? " recorded " + std::to_string(*c.recorded) : ""));
        EXPECT_EQ(runSeed(parseOptions(words(c.line)).options, c.recorded, clock), c.seed);
    }
}

// --level-file outranks --data-dir, which outranks --headless. With "--headless --data-dir /tmp/d"
// the folder is /tmp/d, but adding a level file to the same --data-dir gives "".
TEST(Options, WhereTheProgressStoreLives) {
    struct Case {
        const char* line;
        std::optional<std::string> folder;  ///< "" memory, nullopt the per-user folder
    } cases[] = {
        {"", std::nullopt},
        {"--data-dir /tmp/d", "/tmp/d"},
        {"--headless", ""},
        {"--headless --data-dir /tmp/d", "/tmp/d"},
        // A designer's level file never touches the player's progress.
        {"--level-file l.json", ""},
        {"--level-file l.json --data-dir /tmp/d", ""},
        {"--headless --level-file l.json --level 3", ""},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = parseOptions(words(c.line));
        ASSERT_EQ(p.action, ParsedOptions::Action::Run) << c.line;
        // An empty string and nullopt compare as different, so keeping progress in memory cannot
        // be mistaken for the per-user folder.
        EXPECT_EQ(progressFolder(p.options), c.folder) << c.line;
    }
}

}  // namespace
}  // namespace kb
