/*
 * Turns the command line into an Options value, or into a request for help or an error message.
 * Options with a value are looked up in a table of readers, each of which checks its text and
 * stores the result; plain switches are handled in the loop itself. Parsing stops at the first
 * problem, and rules that join two options are checked once all arguments are read. Two helpers
 * then settle where progress is kept and which random seed a run gets.
 */
#include "app/Options.h"

#include <charconv>
#include <functional>
#include <map>

namespace kb {
namespace {

// Accepts the text only if all of it is one number within min and max. For \"12x\" from_chars
// stops at the x, so ptr is not end and the result is empty; a leading space or plus sign, or a
// number too big for T, is refused as well.
template <class T>
std::optional<T> parseInteger(const std::string& text, T min, T max) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

constexpr int kMaxScreenSide = 16384;

}  // namespace

// An empty string means progress stays in memory, while no value leaves the choice of the default
// folder to the caller. The order matters: a level file keeps progress in memory even when
// --data-dir is given, and --data-dir in turn wins over --headless.
std::optional<std::string> progressFolder(const Options& o) {
    if (!o.levelFile.empty()) return std::string();
    if (!o.dataDir.empty()) return o.dataDir;
    if (o.headless) return std::string();
    return std::nullopt;
}

// An explicit seed beats the recorded one, which beats the default. The optionals are tested for
// presence, not for their value, so a seed of 0 is honoured.
uint64_t runSeed(const Options& o, std::optional<uint64_t> recorded, uint64_t clock) {
    if (o.seed) return *o.seed;
    if (recorded) return *recorded;
    return o.headless ? 1 : clock;
}

std::string usageText() {
    return "usage: krellbound [options]\n"
           "  --headless             no window, no audio device, no pacing: frame events run back to\n"
           "                         back, each once every HTTP request in flight has ended (a reply\n"
           "                         lands on the tick after its request), and the millisecond clock\n"
           "                         reads ticks x 1000/30, rounded down\n"
           "  --frames N             quit after N ticks (headless without it: 900 ticks, 30 s of play,\n"
           "                         after the last input event or screenshot, said on stderr)\n"
           "  --screen WxH           the device screen in pixels (headless default 1280x720)\n"
           "  --device android|ios   the device family (default android)\n"
           "  --data-dir DIR         the folder of the progress store (default: the per-user data\n"
           "                         folder; headless: kept in memory for the run)\n"
           "  --config FILE          service addresses, ad identifiers and other settings (JSON)\n"
           "  --level N              right after the title entry, start level N (1 to 10)\n"
           "  --level-file FILE      play a level from a level file (for level designers); the\n"
           "                         progress store is kept in memory for the run\n"
           "  --input FILE           frame-stamped input events to play\n"
           "  --record FILE          write this run's input events, in the same format\n"
           "  --ghost FILE           race a replay (an --input file) as a ghost truck on the level it\n"
           "                         plays, played as --input plays it with the same --level\n"
           "  --trace FILE           one JSON object per frame event with the game state\n"
           "  --trace-detail         with --trace: each line also carries `detail` (the truck's wheels\n"
           "                         and slides, turrets, platforms, shots in flight, contacts begun)\n"
           "  --screenshot N:FILE    write a PNG of the display after frame N (repeatable; works headless)\n"
           "  --seed N               the random seed (default: 1 headless, the clock in a window;\n"
           "                         --record keeps it, and --input of a recording takes it)\n"
           "  --virtual-pad          play the --input file's pad events through a virtual game\n"
           "                         controller (SDL's game controller API; a window only)\n"
           "  --help                 this text\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions out;
    Options& o = out.options;

    // Each option with a value: how to read it; returns what is wrong, or "".
    using Reader = std::function<std::string(const std::string&)>;
    // The readers write straight into `o` through references, so the table must not outlive this
    // call. Each return is spelled as a std::string because a lambda's deduced return type has to
    // be the same at every return. An option given twice keeps its last value, except
    // --screenshot, which adds to a list.
    const std::map<std::string, Reader> valued = {
        {"--frames",
         [&](const std::string& v) {
             // Stopping at half of INT64_MAX leaves room to add to a frame number without
             // overflow.
             auto n = parseInteger<int64_t>(v, 1, INT64_MAX / 2);
             if (!n) return std::string("--frames needs a whole number of at least 1, not '" + v + "'");
             o.frames = *n;
             return std::string();
         }},
        {"--screen",
         [&](const std::string& v) {
             const auto x = v.find('x');
             std::optional<int> w, h;
             // The first x splits the text: 1280x720 gives 1280 and 720, while 1280x720x2 fails
             // because its second half is 720x2. Without an x both sides stay empty and the same
             // message is returned.
             if (x != std::string::npos) {
                 w = parseInteger<int>(v.substr(0, x), 1, kMaxScreenSide);
                 h = parseInteger<int>(v.substr(x + 1), 1, kMaxScreenSide);
             }
             if (!w || !h)
                 return std::string("--screen needs WIDTHxHEIGHT in pixels, such as 1280x720, not '" + v + "'");
             o.screenWidth = *w;
             o.screenHeight = *h;
             return std::string();
         }},
        {"--device",
         [&](const std::string& v) {
             if (v != "android" && v != "ios") return std::string("--device is android or ios, not '" + v + "'");
             o.device = v;
             return std::string();
         }},
        {"--data-dir",
         [&](const std::string& v) {
             o.dataDir = v;
             return std::string();
         }},
        {"--config",
         [&](const std::string& v) {
             o.configFile = v;
             return std::string();
         }},
        {"--level",
         [&](const std::string& v) {
             // Only the range is checked here, not whether such a level exists.
             auto n = parseInteger<int>(v, 1, 1000000);
             if (!n) return std::string("--level needs a level number of at least 1, not '" + v + "'");
             o.level = *n;
             return std::string();
         }},
        {"--level-file",
         [&](const std::string& v) {
             o.levelFile = v;
             return std::string();
         }},
        {"--input",
         [&](const std::string& v) {
             o.inputFile = v;
             return std::string();
         }},
        {"--record",
         [&](const std::string& v) {
             o.recordFile = v;
             return std::string();
         }},
        {"--ghost",
         [&](const std::string& v) {
             o.ghostFile = v;
             return std::string();
         }},
        {"--trace",
         [&](const std::string& v) {
             o.traceFile = v;
             return std::string();
         }},
        {"--screenshot",
         [&](const std::string& v) {
             const auto colon = v.find(':');
             std::optional<int64_t> n;
             if (colon != std::string::npos) n = parseInteger<int64_t>(v.substr(0, colon), 1, INT64_MAX / 2);
             // `n` is set only when a colon was found, so colon + 1 is never reached with npos.
             // For \"400:\" the colon is at 3 and the size is 4, so the missing file name is
             // caught. Later colons stay part of the file name.
             if (!n || colon + 1 >= v.size())
                 return std::string("--screenshot needs FRAME:FILE, such as 400:title.png, not '" + v + "'");
             o.screenshots.push_back({*n, v.substr(colon + 1)});
             return std::string();
         }},
        {"--seed",
         [&](const std::string& v) {
             // A minus sign is refused, not wrapped round to a huge seed, because from_chars does
             // not take one for an unsigned type.
             auto n = parseInteger<uint64_t>(v, 0, UINT64_MAX);
             if (!n) return std::string("--seed needs a whole number from 0 up, not '" + v + "'");
             o.seed = *n;
             return std::string();
         }},
    };

    // Returns a copy of `out`, so the caller also gets whatever options were read before the
    // error.
    auto fail = [&](std::string message) {
        out.action = ParsedOptions::Action::Error;
        out.error = std::move(message);
        return out;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only the first equals sign splits, so --config=a=b gives the value a=b. Arguments that
        // do not begin with two dashes are left whole.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Help ends the parse at once: mistakes after it go unreported, while one before it has
        // already returned an error.
        if (name == "--help" || name == "-h") {
            if (inlineValue) return fail("--help takes no value");
            out.action = ParsedOptions::Action::Help;
            return out;
        }
        if (name == "--headless") {
            if (inlineValue) return fail("--headless takes no value");
            o.headless = true;
            continue;
        }
        if (name == "--trace-detail") {
            if (inlineValue) return fail("--trace-detail takes no value");
            o.traceDetail = true;
            continue;
        }
        if (name == "--virtual-pad") {
            if (inlineValue) return fail("--virtual-pad takes no value");
            o.virtualPad = true;
            continue;
        }
        auto reader = valued.find(name);
        // Quotes the argument as typed, with any =value, since `name` has been cut by now.
        if (reader == valued.end()) return fail("unknown option '" + args[i] + "'");
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with dashes, and the index moves past it so that it is not read as an option.
            value = args[++i];
        }
        // Catches both an empty argument and a bare --input=, so an empty string in the options
        // can stand for \"not given\", as the tests on levelFile and dataDir rely on.
        if (value.empty()) return fail(name + " needs a value");
        if (auto problem = reader->second(value); !problem.empty()) return fail(problem);
    }
    // Checked after the loop so that the two options may come in either order.
    if (o.traceDetail && o.traceFile.empty()) return fail("--trace-detail needs --trace FILE");
    if (o.virtualPad && o.headless) return fail("--virtual-pad needs a window; it cannot go with --headless");
    return out;
}

}  // namespace kb
