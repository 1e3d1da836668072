#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace kb {
namespace {
namespace fs = std::filesystem;

// Two scratch folders of one name, as two runs of the same test at once make
// them (another checkout, the sanitizer build, CI): each gets a folder of its
// own, empty, and one going takes nothing of the other's with it.
TEST(ScratchDir, TwoOfOneNameNeverShareOrClearEachOther) {
    std::optional<test::ScratchDir> first;
    first.emplace("kb_scratch");
    std::ofstream(*first / "save.json") << "first";
    fs::path firstPath = first->path(), secondPath;
    {
        const test::ScratchDir second("kb_scratch");
        secondPath = second.path();
        EXPECT_NE(secondPath, firstPath);
        EXPECT_TRUE(fs::is_empty(secondPath));
        EXPECT_TRUE(fs::exists(firstPath / "save.json"));
        std::ofstream(second / "save.json") << "second";
    }
    EXPECT_FALSE(fs::exists(secondPath));
    EXPECT_TRUE(fs::exists(firstPath / "save.json"));
    first.reset();
    EXPECT_FALSE(fs::exists(firstPath));
}

}  // namespace
}  // namespace kb
