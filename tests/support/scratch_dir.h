#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace kb::test {

/// A fresh, empty folder in the system's temp directory for the running test,
/// removed again when it goes. mkdtemp makes it under a name no other folder
/// has, so tests run at once (ctest runs several, and other checkouts, the
/// sanitizer build and CI may share the temp directory) never write into, or
/// clear, each other's files. The name starts with `prefix` and the test's
/// suite and name, to tell whose a leftover folder is.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "kb") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix;
        if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';                // parameterised tests carry "Prefix/Suite" and "Name/3"
        if (name.size() > 180) name.resize(180);  // a file name holds 255 bytes
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

}  // namespace kb::test
