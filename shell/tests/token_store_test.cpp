#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "tarvine/api/token_store.hpp"
#include "support/temp_dir.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A data directory and a store on it; `restart()` stands for the next run of the program: a
// fresh store that has only the file to go by.
class TokenStore : public testing::Test {
  protected:
    fs::path data_dir() const { return m_root.path() / "io.tarvine.app"; }
    fs::path token_file() const { return data_dir() / "session-token"; }
    SessionTokenStore& store() { return *m_store; }
    void restart() {
        m_store = std::make_unique<SessionTokenStore>(SessionTokenStore::file_in(data_dir()));
    }

    test::TempDir m_root;
    std::unique_ptr<SessionTokenStore> m_store =
        std::make_unique<SessionTokenStore>(SessionTokenStore::file_in(data_dir()));
};

TEST_F(TokenStore, FreshInstallationHasNoToken) {
    EXPECT_EQ(store().read(), std::nullopt);
    EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(TokenStore, KeepsTheTokenAcrossARestartInAnOwnerOnlyFile) {
    store().write(std::string("tok-1"));  // the data directory does not exist yet
    EXPECT_EQ(store().read(), "tok-1");
    EXPECT_EQ(read_file(token_file()), "tok-1");
    EXPECT_EQ(fs::status(token_file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::list_dir(data_dir()), std::vector<std::string>{"session-token"});

    restart();
    EXPECT_EQ(store().read(), "tok-1");
    // Loaded: the file is not consulted again, even when another program changes it.
    write_file(token_file(), "changed-outside");
    EXPECT_EQ(store().read(), "tok-1");
}

// Owner-only means readable and writable by the owner whatever the umask says: a wide umask must
// not open the credential to others, a narrow one must not leave the next write unable to work.
TEST_F(TokenStore, TheTokenFileIsOwnerOnlyWhateverTheUmask) {
    for (const ::mode_t mask : {::mode_t{0}, ::mode_t{0277}}) {
        fs::create_directories(data_dir());
        const ::mode_t previous = ::umask(mask);
        store().write(std::string("tok-") + std::to_string(mask));
        ::umask(previous);
        EXPECT_EQ(fs::status(token_file()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << std::oct << mask;
    }
}

TEST_F(TokenStore, ClearingRemovesTheFileForThisRunAndTheNext) {
    store().write(std::string("tok-1"));
    store().write(std::nullopt);
    EXPECT_EQ(store().read(), std::nullopt);
    EXPECT_FALSE(fs::exists(token_file()));
    restart();
    EXPECT_EQ(store().read(), std::nullopt);
    store().write(std::nullopt);  // nothing to remove: still fine
    EXPECT_EQ(store().read(), std::nullopt);
}

TEST_F(TokenStore, ReadsTheFileAsItIsAndCountsEmptyOrBrokenFilesAsNoToken) {
    struct Case {
        std::string content;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"abc", "abc"},     {"abc\n", "abc\n"},  // the token is opaque: nothing is trimmed
        {" x y ", " x y "}, {"t\xC3\xA9", "t\xC3\xA9"},
        {"", std::nullopt}, {"\xff\xfe", std::nullopt},  // not UTF-8
    };
    fs::create_directories(data_dir());
    for (const Case& c : cases) {
        write_file(token_file(), c.content);
        restart();
        EXPECT_EQ(store().read(), c.token) << c.content;
    }
}

TEST_F(TokenStore, AnEmptyTokenIsATokenUntilTheRestart) {
    store().write(std::string());
    EXPECT_EQ(store().read(), "");
    EXPECT_EQ(read_file(token_file()), "");
    restart();
    EXPECT_EQ(store().read(), std::nullopt);
}

TEST_F(TokenStore, AnUnwritableDataDirectoryKeepsTheTokenInMemory) {
    // A regular file where the data directory's parent should be: nothing below it can be
    // created, whoever runs the test.
    const fs::path blocked = m_root.path() / "not-a-directory";
    write_file(blocked, "x");
    SessionTokenStore unwritable(SessionTokenStore::file_in(blocked / "io.tarvine.app"));
    unwritable.write(std::string("tok-2"));
    EXPECT_EQ(unwritable.read(), "tok-2");
    unwritable.write(std::nullopt);
    EXPECT_EQ(unwritable.read(), std::nullopt);

    // And when the directory exists but refuses new files.
    fs::create_directories(data_dir());
    ::chmod(data_dir().c_str(), 0500);
    store().write(std::string("tok-3"));
    EXPECT_EQ(store().read(), "tok-3");
    ::chmod(data_dir().c_str(), 0700);
}

TEST_F(TokenStore, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    fs::create_directories(data_dir());
    const fs::path elsewhere = m_root.path() / "elsewhere";
    write_file(elsewhere, "untouched");
    fs::create_symlink(elsewhere, token_file());
    store().write(std::string("tok-4"));
    EXPECT_FALSE(fs::is_symlink(token_file()));
    EXPECT_EQ(read_file(token_file()), "tok-4");
    EXPECT_EQ(read_file(elsewhere), "untouched");
}

TEST_F(TokenStore, AStoreWithoutADataDirectoryWorksInMemory) {
    SessionTokenStore memory_only([] { return std::optional<fs::path>(); });
    EXPECT_EQ(memory_only.read(), std::nullopt);
    memory_only.write(std::string("tok-5"));
    EXPECT_EQ(memory_only.read(), "tok-5");
}

}  // namespace
}  // namespace tarvine
