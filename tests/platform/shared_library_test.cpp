// Libraries opened at run time: what opens, and what a missing library or
// function is reported as.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/SharedLibrary.h"

namespace kb {
namespace {

TEST(SharedLibrary, OpensTheFirstThatLoadsAndNamesWhatIsMissing) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool opens;
    };
    const Case cases[] = {
        {"present", {"libm.so.6"}, true},
        {"a missing one first", {"libkb-no-such-library.so.1", "libm.so.6"}, true},
        {"none present", {"libkb-no-such-library.so.1", "libkb-nor-this.so.2"}, false},
        {"no names", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        void* library = openSharedLibrary(c.names, &error);
        EXPECT_EQ(library != nullptr, c.opens);
        // The message is only checked for failures; what `error` holds after a success is left
        // open.
        if (c.opens) continue;
        // Every name tried is in the message, with why it did not open.
        EXPECT_FALSE(error.empty());
        // With no names this loop checks nothing, and only the non-empty message above counts.
        for (const std::string& name : c.names) EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(SharedLibrary, FindsFunctionsByNameAndNamesAMissingOne) {
    std::string error;
    void* libm = openSharedLibrary({"libm.so.6"}, &error);
    ASSERT_NE(libm, nullptr) << error;
    // The symbol comes back untyped, so the compiler cannot check this signature; it has to match
    // C's cos by hand.
    auto* cosine = reinterpret_cast<double (*)(double)>(sharedLibrarySymbol(libm, "cos", &error));
    ASSERT_NE(cosine, nullptr) << error;
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    // Cleared so that the name found below comes from this call and not from an earlier one.
    error.clear();
    EXPECT_EQ(sharedLibrarySymbol(libm, "kb_no_such_function", &error), nullptr);
    EXPECT_NE(error.find("kb_no_such_function"), std::string::npos) << error;
    error.clear();
    // glibc's dlsym takes a null handle as its default search, which could well find cos. Here
    // null must be an error that names the function.
    EXPECT_EQ(sharedLibrarySymbol(nullptr, "cos", &error), nullptr);
    EXPECT_NE(error.find("cos"), std::string::npos) << error;
}

}  // namespace
}  // namespace kb
