/*
 * Exercises the number store that keeps its values in a JSON file, and the lock on the data
 * folder, against real files in a scratch folder. The fixture gives each test a folder path and
 * collects the store's messages, so a test can plant a damaged or foreign file, open a store on
 * it, then compare values, messages and the folder's listing. Files that a store should meet on
 * opening are written before it is constructed; set changes memory and flush writes. The
 * unreadable file and the held lock need a second process, so those tests fork and learn the
 * outcome from an exit status or a pipe.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/host/FileStore.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {
namespace fs = std::filesystem;

class FileStoreTest : public ::testing::Test {
protected:
    // The store's folder does not exist yet: the store makes it.
    void SetUp() override {
        scratch = std::make_unique<test::ScratchDir>("kb_store");
        dir = scratch->path() / "store";
    }
    void TearDown() override { scratch.reset(); }

    // Parent folders are made first because a store may not have created dir yet. The temporary
    // stream closes at the end of its statement, so the bytes are in the file before a store opens
    // it.
    void writeFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with an empty text does
    // not show that the file exists; check that separately.
    std::string readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Directory order is unspecified, hence the sort: expected lists must be written in byte
    // order. Folders are listed by name like files, without their contents, and a missing dir
    // gives an empty list.
    std::vector<std::string> filesIn() {
        std::vector<std::string> names;
        if (fs::exists(dir))
            for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// A store that says its problems into `said` instead of standard error.
    FileStore open(const std::string& name = "p") {
        // The callback captures the fixture, so the store must not outlive the test.
        return FileStore(dir.string(), name, [this](const std::string& m) { said.push_back(m); });
    }

    std::unique_ptr<test::ScratchDir> scratch;
    fs::path dir;
    // Messages pile up over all the stores one test opens, in the order they were said.
    std::vector<std::string> said;
};

// The inner block destroys the first store before the second opens, so the values read back can
// only have come from the file.
TEST_F(FileStoreTest, ValuesSurviveReopeningAndOnlyTheStoreFileRemains) {
    {
        FileStore store(dir.string(), "KrellboundProgress");
        EXPECT_FALSE(store.get("selectableLevel"));  // missing file reads as empty
        store.set("selectableLevel", 4);
        store.set("currentLevel", 3.5);
        ASSERT_TRUE(store.flush()) << store.lastError();
    }
    FileStore again(dir.string(), "KrellboundProgress");
    EXPECT_EQ(again.get("selectableLevel"), 4.0);
    EXPECT_EQ(again.get("currentLevel"), 3.5);
    // The temporary file was renamed into place, not left beside it.
    EXPECT_EQ(filesIn(), std::vector<std::string>{"KrellboundProgress.json"});
    // Compared as parsed JSON, so neither the layout of the file nor writing 4 as 4.0 matters.
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "KrellboundProgress.json"))["selectableLevel"], 4);
}

TEST_F(FileStoreTest, UnflushedChangesDoNotTouchTheFile) {
    FileStore store(dir.string(), "p");
    store.set("a", 1);
    ASSERT_TRUE(store.flush());
    const std::string before = readFile(dir / "p.json");
    store.set("a", 2);
    EXPECT_EQ(readFile(dir / "p.json"), before);
}

TEST_F(FileStoreTest, StoreNamesAreReducedToSafeFileNames) {
    EXPECT_EQ(FileStore::sanitise("Krellbound-Progress_2"), "Krellbound-Progress_2");
    // Each character outside the accepted set becomes one underscore: "../../" gives six, and the
    // slash before passwd gives one more. An empty name becomes "_", so there is always a file
    // name to use.
    EXPECT_EQ(FileStore::sanitise("../../etc/passwd"), "______etc_passwd");
    EXPECT_EQ(FileStore::sanitise("a b.c"), "a_b_c");
    EXPECT_EQ(FileStore::sanitise(""), "_");

    FileStore store(dir.string(), "../escape");
    store.set("x", 1);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(filesIn(), std::vector<std::string>{"___escape.json"});
    // The parent of dir is where "../escape" would have landed had the name been used as a path.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.json"));
}

TEST_F(FileStoreTest, CorruptFilesAreSetAsideNotOverwritten) {
    // Four kinds of damage: an object cut short, valid JSON that is not an object, bytes that are
    // not JSON, and an empty file, which counts as damaged rather than missing.
    for (const std::string corrupt : {"{\"selectableLevel\": 3", "[1, 2]", "\x89PNG garbage", ""}) {
        SCOPED_TRACE(corrupt);
        // Each round needs the name p.json.bad free; with the last round's copy still there, the
        // new one would get a numbered name.
        fs::remove_all(dir);
        writeFile(dir / "p.json", corrupt);
        FileStore store = open();
        EXPECT_FALSE(store.get("selectableLevel"));
        ASSERT_TRUE(fs::exists(dir / "p.json.bad"));
        EXPECT_EQ(readFile(dir / "p.json.bad"), corrupt);
        store.set("selectableLevel", 2);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(readFile(dir / "p.json.bad"), corrupt);
        EXPECT_EQ(FileStore(dir.string(), "p").get("selectableLevel"), 2.0);
    }
}

// Every round puts damaged text over the good file the round before saved. The copies must then
// take p.json.bad, p.json.bad.1 and p.json.bad.2 in turn, with one message each.
TEST_F(FileStoreTest, EverySetAsideCopyIsKept) {
    const std::vector<std::string> corrupt = {"first", "second", "third"};
    for (const auto& text : corrupt) {
        writeFile(dir / "p.json", text);
        FileStore store = open();
        // Once the damaged text is kept under another name the store may write again, unlike a
        // store whose file could not be read or moved.
        ASSERT_TRUE(store.writable());
        store.set("a", 1);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(readFile(dir / "p.json.bad"), "first");
    EXPECT_EQ(readFile(dir / "p.json.bad.1"), "second");
    EXPECT_EQ(readFile(dir / "p.json.bad.2"), "third");
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[1].find((dir / "p.json.bad.1").string()), std::string::npos) << said[1];
}

// The two files that go have this store's name and six letters or digits after "tmp-". One with
// another store's name, or with a longer suffix containing a dot, must stay.
TEST_F(FileStoreTest, StaleTemporariesAreRemovedOnOpening) {
    writeFile(dir / "p.json", R"({"a": 7})");
    writeFile(dir / "p.json.tmp-Ab12Cd", "{\"a\": 1");  // a write cut short
    writeFile(dir / "p.json.tmp-Zz99Yy", "");
    writeFile(dir / "other.json.tmp-Ab12Cd", "not ours");
    writeFile(dir / "p.json.tmp-notes.txt", "not a temporary either");
    FileStore store = open();
    EXPECT_EQ(store.get("a"), 7.0);
    EXPECT_EQ(filesIn(), (std::vector<std::string>{"other.json.tmp-Ab12Cd", "p.json", "p.json.tmp-notes.txt"}));
}

TEST_F(FileStoreTest, AFolderInThePlaceOfTheFileIsLeftAloneAndNamed) {
    fs::create_directories(dir / "p.json" / "inside");
    FileStore store = open();
    EXPECT_FALSE(store.writable());
    store.set("selectableLevel", 2);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.get("selectableLevel"), 2.0);  // kept in memory for the run
    EXPECT_TRUE(fs::is_directory(dir / "p.json" / "inside"));
    ASSERT_EQ(said.size(), 1u);  // said once, naming the file
    EXPECT_NE(said[0].find((dir / "p.json").string()), std::string::npos) << said[0];
}

// Root reads every file whatever its mode, so the unreadable file is opened by
// a child process that has given up root.
TEST_F(FileStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const std::string progress = R"({"currentLevel": 7, "selectableLevel": 7})";
    writeFile(dir / "p.json", progress);
    ::chmod((dir / "p.json").c_str(), 0);
    ::chmod(dir.c_str(), 0777);
    // The folder's mode lets the child write there, so a refusal has to come from the unreadable
    // file and not from the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up first, since a process that has dropped its root user may no
        // longer change group. Exit code 3 tells this failure apart from a failed check, which is
        // 1. Leaving by _exit keeps the child from running the fixture's teardown on the shared
        // folder.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::vector<std::string> messages;
        FileStore store(dir.string(), "p", [&](const std::string& m) { messages.push_back(m); });
        store.set("currentLevel", 2);
        store.set("selectableLevel", 2);
        const bool refused = !store.writable() && !store.flush();
        const bool named = messages.size() == 1 && messages[0].find("p.json") != std::string::npos;
        ::_exit(refused && named ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code means something only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod((dir / "p.json").c_str(), 0600);
    EXPECT_EQ(readFile(dir / "p.json"), progress);
    EXPECT_EQ(filesIn(), std::vector<std::string>{"p.json"});
}

TEST_F(FileStoreTest, AFailedFlushIsSaidOnceAndRetriedAtTheNextFlush) {
    FileStore store = open("q");
    // The folder appears after the store has opened, so opening finds nothing wrong and the
    // trouble first shows in flush.
    fs::create_directories(dir / "q.json" / "child");  // the rename cannot replace a folder
    store.set("a", 2);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(said.size(), 1u);
    fs::remove_all(dir / "q.json");
    // The value set before the failures is still waiting, so a flush succeeds once the obstacle is
    // gone, without another set.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(FileStore(dir.string(), "q").get("a"), 2.0);
}

TEST_F(FileStoreTest, NonNumericEntriesAreIgnoredAndTheFileAsItWasIsKept) {
    const std::string text = R"({"selectableLevel": 5, "name": "x", "nested": {"a": 1}, "flag": true})";
    writeFile(dir / "p.json", text);
    FileStore store = open();
    EXPECT_EQ(store.get("selectableLevel"), 5.0);
    EXPECT_FALSE(store.get("name"));
    EXPECT_FALSE(store.get("nested"));
    EXPECT_FALSE(store.get("flag"));
    // The next save writes over the file: what was not read is kept beside it.
    ASSERT_EQ(said.size(), 1u);
    // The names come out in alphabetical order, not the file's, because the JSON library keeps
    // object keys sorted.
    EXPECT_EQ(said[0], (dir / "p.json").string() + ": values that are not numbers were not read (flag, name, nested)" +
                           "; the file as it was is kept as " + (dir / "p.json.bad").string());
    EXPECT_EQ(readFile(dir / "p.json.bad"), text);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(dir / "p.json.bad"), text);
}

TEST_F(FileStoreTest, ACopyKeptForRepairedValuesTakesTheNextFreeNumber) {
    writeFile(dir / "p.json", R"({"selectableLevel": 11})");
    writeFile(dir / "p.json.bad", "an earlier copy");
    FileStore store = open();
    store.keepCopy("out of range, clamped: selectableLevel 11 read as 10");
    store.keepCopy("said again, but copied once");
    EXPECT_EQ(readFile(dir / "p.json.bad"), "an earlier copy");
    EXPECT_EQ(readFile(dir / "p.json.bad.1"), R"({"selectableLevel": 11})");
    EXPECT_FALSE(fs::exists(dir / "p.json.bad.2"));
    // Both reasons are reported, though only the first call makes a copy.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], (dir / "p.json").string() +
                           ": out of range, clamped: selectableLevel 11 read as 10; the file as it was is kept as " +
                           (dir / "p.json.bad.1").string());
    // A store in memory has no file to keep.
    FileStore memory("", "p");
    memory.keepCopy("anything");
}

// Read-only access changes nothing on disk: the temporary stays, the damaged q.json is not set
// aside, and flush and keepCopy have no effect. It is silent too, even about the entry that is not
// a number.
TEST_F(FileStoreTest, AStoreOfAFolderInUseReadsAndLeavesEveryFileAlone) {
    const std::string text = R"({"selectableLevel": 4, "name": "x"})";
    writeFile(dir / "p.json", text);
    writeFile(dir / "p.json.tmp-Ab12Cd", "the other game's save in progress");
    writeFile(dir / "q.json", "not json");
    FileStore store(
        dir.string(), "p", [this](const std::string& m) { said.push_back(m); }, FileStore::Access::ReadOnly);
    EXPECT_EQ(store.get("selectableLevel"), 4.0);
    store.set("selectableLevel", 5);
    EXPECT_EQ(store.get("selectableLevel"), 5.0);  // kept in memory
    EXPECT_FALSE(store.flush());
    store.keepCopy("out of range");
    FileStore damaged(
        dir.string(), "q", [this](const std::string& m) { said.push_back(m); }, FileStore::Access::ReadOnly);
    EXPECT_FALSE(damaged.get("selectableLevel"));
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(filesIn(), (std::vector<std::string>{"p.json", "p.json.tmp-Ab12Cd", "q.json"}));
    EXPECT_EQ(readFile(dir / "p.json"), text);
}

TEST_F(FileStoreTest, AFailedWriteReportsFailureAndKeepsTheOldFile) {
    {
        FileStore store(dir.string(), "p");
        store.set("a", 1);
        ASSERT_TRUE(store.flush());
    }
    // The store's own path taken by a folder: the rename cannot replace it.
    FileStore store = open("q");
    fs::create_directories(dir / "q.json" / "child");
    store.set("a", 2);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.lastError().empty());
    EXPECT_EQ(filesIn(), (std::vector<std::string>{"p.json", "q.json"}));  // no temporary left behind
}

TEST_F(FileStoreTest, AnEmptyFolderKeepsValuesInMemoryOnly) {
    FileStore store("", "p");
    store.set("a", 1);
    // With no folder there is nothing to write, and that counts as success, so callers need no
    // special case.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.get("a"), 1.0);
    EXPECT_EQ(store.path(), "");
}

}  // namespace
}  // namespace kb

namespace kb {
namespace {

TEST(DataFolderLock, OneGameHoldsAFolderAndAKilledOneLetsTheNextIn) {
    const test::ScratchDir scratch("kb_lock");
    const fs::path dir = scratch / "data";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first game: takes the folder, says so, and waits to be killed.
        auto lock = DataFolderLock::take(dir.string());
        // Either answer is sent, so a lock that could not be taken shows up as a wrong letter
        // instead of leaving the parent waiting.
        const char c = lock ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    // This read blocks until the child has tried for the lock; without it the parent could get
    // there first.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(c, 'y');

    std::string holder;
    EXPECT_FALSE(DataFolderLock::take(dir.string(), &holder));
    EXPECT_EQ(holder, std::to_string(first));

    // Killed with its lock held: the lock goes with it, the file stays.
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    // The wait above comes first so that the child is gone, and its lock with it, before the
    // folder is tried again.
    auto second = DataFolderLock::take(dir.string(), &holder);
    EXPECT_TRUE(second);
    EXPECT_TRUE(fs::exists(dir / DataFolderLock::kFileName));
    // Two games in one process are two games as well.
    EXPECT_FALSE(DataFolderLock::take(dir.string()));
    // Dropping the lock object gives the folder back, as the next take shows.
    second.reset();
    EXPECT_TRUE(DataFolderLock::take(dir.string()));
}

}  // namespace
}  // namespace kb
