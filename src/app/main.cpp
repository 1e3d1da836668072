/*
 * Turns the command line into a run or a usage text. Help goes to stdout with status 0, a bad
 * argument to stderr with status 2, and otherwise runGame's own status is returned.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Runner.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const kb::ParsedOptions parsed = kb::parseOptions(args);
    switch (parsed.action) {
        case kb::ParsedOptions::Action::Help:
            std::cout << kb::usageText();
            return 0;
        case kb::ParsedOptions::Action::Error:
            std::cerr << "krellbound: " << parsed.error << "\n" << kb::usageText();
            return 2;
        case kb::ParsedOptions::Action::Run:
            break;
    }
    return kb::runGame(parsed.options);
}
