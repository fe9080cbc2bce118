/*
 * Tests the update path from parsing to installation: semantic-version ordering, RFC 3339 dates,
 * manifest parsing and platform-entry choice, minisign verification, and the periodic update task
 * run end to end. MinisignVectors calls the minisign command-line tool once per suite to create
 * keys and signed files in a per-process temporary directory, which its tests read. UpdateTask
 * inherits that setup and adds, for each test, a fresh site directory served over loopback by the
 * program's own local server. run_task starts the task on a separate runtime, waits for a set
 * number of rounds, and keeps the outcomes, the install count and the captured stderr for the
 * assertions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "tarvine/server/local_server.hpp"
#include "support/test_server.hpp"
#include "tarvine/update/manifest.hpp"
#include "tarvine/update/minisign.hpp"
#include "tarvine/update/semver.hpp"
#include "tarvine/update/updater.hpp"

namespace tarvine {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before any later read.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string base64(const std::string& bytes) {
    // sodium_base64_encoded_len leaves room for the NUL that sodium_bin2base64 writes. For
    // example, 3 input bytes give 5: four characters plus the NUL, which the resize below trims.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// expected is the sign of a compared with b. Numeric parts compare as numbers, so 0.17.1 sorts
// below 0.17.10. A prerelease sorts below its release, and build metadata after "+" does not
// affect the order.
TEST(SemanticVersion, OrdersByPrecedence) {
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {"0.17.1", "0.17.1", 0},
        {"0.17.2", "0.17.1", 1},
        {"0.18.0", "0.17.9", 1},
        {"1.0.0", "0.99.99", 1},
        {"0.17.1", "0.17.10", -1},
        {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha", 1},
        {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
        {"1.0.0-beta.11", "1.0.0-beta.2", 1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1},
        {"1.0.0+build.5", "1.0.0", 0},
    };
    for (const auto& c : cases) {
        const auto a = SemanticVersion::parse(c.a);
        const auto b = SemanticVersion::parse(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(compare(*a, *b), c.expected) << c.a << " vs " << c.b;
        // Reversing the pair must negate the result, which checks that compare is antisymmetric
        // for every case.
        EXPECT_EQ(compare(*b, *a), -c.expected) << c.b << " vs " << c.a;
    }
    // Rejected: too few or too many core parts, leading zeros in a core or numeric prerelease
    // part, an empty prerelease or build, an empty identifier between dots, and surrounding
    // whitespace.
    for (const std::string bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-",
                                  "1.2.3-01", "1.2.3+", "1.2.3-a..b", " 1.2.3"}) {
        EXPECT_FALSE(SemanticVersion::parse(bad).has_value()) << bad;
    }
}

// Lowercase t and z, a leap second of 60, fractional seconds, a numeric offset and a space
// separator are all accepted. A date alone, a missing offset, month 13, Feb 29 in 2025, hour 24,
// an empty fraction, a one-digit offset hour and trailing text are all refused.
TEST(Rfc3339, AcceptsOnlyFullDateTimes) {
    for (const std::string good :
         {"2026-12-01T08:30:00Z", "2026-12-01t08:30:00z", "2024-02-29T23:59:60Z",
          "2026-12-01T08:30:00.123456+02:00", "2026-12-01 08:30:00-05:30"}) {
        EXPECT_TRUE(is_rfc3339(good)) << good;
    }
    for (const std::string bad :
         {"2026-12-01", "2026-12-01T08:30:00", "2026-13-01T08:30:00Z", "2025-02-29T08:30:00Z",
          "2026-12-01T24:00:00Z", "2026-12-01T08:30:00.Z", "2026-12-01T08:30:00+2:00", "yesterday",
          "2026-12-01T08:30:00Zjunk"}) {
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
    }
}

// The current version is 0.17.1, and only a strictly newer manifest version produces a pending
// update. A typed key such as "linux-x86_64-deb" wins over the generic "linux-x86_64". A typed key
// for a different package type is not used. A top-level url and signature serve as the flat form.
TEST(UpdateManifest, DecidesWhetherAndWhatToInstall) {
    const SemanticVersion current = *SemanticVersion::parse("0.17.1");
    const std::string entry = R"({"url":"https://dl/x","signature":"sig"})";
    struct Case {
        std::string name;
        std::string manifest;
        PackageType type;
        std::string expect;  // "none", "error", or the url chosen
    };
    const Case cases[] = {
        {"equal version", R"({"version":"0.17.1","platforms":{"linux-x86_64":)" + entry + "}}",
         PackageType::AppImage, "none"},
        {"lower version", R"({"version":"0.16.9","platforms":{"linux-x86_64":)" + entry + "}}",
         PackageType::AppImage, "none"},
        {"newer, generic key", R"({"version":"0.18.0","platforms":{"linux-x86_64":)" + entry + "}}",
         PackageType::Deb, "https://dl/x"},
        {"newer, typed key first",
         R"({"version":"0.18.0","platforms":{"linux-x86_64":)" + entry +
             R"(,"linux-x86_64-deb":{"url":"https://dl/deb","signature":"s"}}})",
         PackageType::Deb, "https://dl/deb"},
        {"newer, other type only",
         R"({"version":"0.18.0","platforms":{"linux-x86_64-rpm":)" + entry + "}}", PackageType::Deb,
         "error"},
        {"newer, no linux entry",
         R"({"version":"0.18.0","platforms":{"darwin-aarch64":)" + entry + "}}",
         PackageType::AppImage, "error"},
        {"flat form", R"({"version":"0.18.0","url":"https://dl/flat","signature":"s"})",
         PackageType::AppImage, "https://dl/flat"},
        {"leading v", R"({"version":"v0.18.0","url":"https://dl/v","signature":"s"})",
         PackageType::AppImage, "https://dl/v"},
        {"good pub_date",
         R"({"version":"0.18.0","pub_date":"2026-12-01T08:00:00Z","url":"u","signature":"s"})",
         PackageType::AppImage, "u"},
        {"bad pub_date", R"({"version":"0.18.0","pub_date":"December","url":"u","signature":"s"})",
         PackageType::AppImage, "error"},
        {"not semver", R"({"version":"latest","url":"u","signature":"s"})", PackageType::AppImage,
         "error"},
        {"no entry at all", R"({"version":"0.18.0"})", PackageType::AppImage, "error"},
        {"platform without signature",
         R"({"version":"0.18.0","platforms":{"linux-x86_64":{"url":"u"}}})", PackageType::AppImage,
         "error"},
        {"not json", "<html>", PackageType::AppImage, "error"},
    };
    for (const auto& c : cases) {
        auto manifest = parse_manifest(c.manifest);
        // A case expecting "error" may be refused by either parse_manifest or pending_update, so
        // the test does not pin down which stage rejects it.
        if (!manifest) {
            EXPECT_EQ(c.expect, "error") << c.name << ": " << manifest.error();
            continue;
        }
        // A successful result can still hold no entry; that empty value means there is nothing to
        // install.
        auto pending = pending_update(manifest.value(), current, c.type);
        if (!pending) {
            EXPECT_EQ(c.expect, "error") << c.name << ": " << pending.error();
        } else if (!pending.value()) {
            EXPECT_EQ(c.expect, "none") << c.name;
        } else {
            EXPECT_EQ(pending.value()->url, c.expect) << c.name;
        }
    }
}

// Keys and signatures made at test time with Debian's minisign tool.
class MinisignVectors : public testing::Test {
  protected:
    // UpdateTask inherits this static hook, so it runs again for that suite and regenerates the
    // files in the same directory. -W makes keys without a password, -t sets the trusted comment,
    // and -l makes a legacy signature over the raw file instead of its hash.
    static void SetUpTestSuite() {
        // The process id in the name keeps concurrent test processes out of each other's files.
        s_dir = fs::temp_directory_path() / ("tarvine-minisign-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        ASSERT_EQ(sh("minisign -G -W -p key.pub -s key.sec"), 0);
        ASSERT_EQ(sh("minisign -G -W -p other.pub -s other.sec"), 0);
        write_file(s_dir / "package", "the new program\n");
        ASSERT_EQ(sh("minisign -S -s key.sec -m package -x good.minisig -t 'release 0.18.0'"), 0);
        ASSERT_EQ(sh("minisign -S -s other.sec -m package -x other.minisig -t 'release 0.18.0'"),
                  0);
        ASSERT_EQ(sh("minisign -S -l -s key.sec -m package -x legacy.minisig -t 'release 0.18.0'"),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // Every command runs inside s_dir with its output discarded; the result is std::system's
    // status, which is 0 on success.
    static int sh(const std::string& command) {
        return std::system(
            ("cd '" + s_dir.string() + "' && " + command + " >/dev/null 2>&1").c_str());
    }
    static MinisignPublicKey key() {
        return parse_minisign_public_key(read_file(s_dir / "key.pub")).value();
    }
    static std::string signature(const std::string& name) { return read_file(s_dir / name); }

    static fs::path s_dir;
};
fs::path MinisignVectors::s_dir;

TEST_F(MinisignVectors, AcceptsOnlyAGoodPrehashedSignatureByTheKey) {
    const std::string good = signature("good.minisig");
    std::string tampered_comment = good;
    // "release 0.18.0" is exactly 14 characters, so only the trusted comment changes. The global
    // signature that covers it should then fail.
    tampered_comment.replace(tampered_comment.find("release 0.18.0"), 14, "release 9.99.9");
    // Swap the key id inside the signature line for another one.
    std::string wrong_id = good;
    {
        // The base64 signature is the second line of the .minisig file, right after the untrusted
        // comment.
        const std::size_t start = wrong_id.find('\n') + 1;
        const std::size_t end = wrong_id.find('\n', start);
        // A decoded minisign signature is 74 bytes: a 2-byte algorithm tag, an 8-byte key id and a
        // 64-byte Ed25519 signature. raw[2] is therefore the first byte of the key id.
        std::string raw(74, '\0');
        std::size_t length = 0;
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(),
                                    wrong_id.data() + start, end - start, nullptr, &length, nullptr,
                                    sodium_base64_VARIANT_ORIGINAL),
                  0);
        // XOR with 0x5A changes that id byte while leaving the signature bytes intact, so only the
        // key-id check can reject this case.
        raw[2] = static_cast<char>(raw[2] ^ 0x5A);
        wrong_id.replace(start, end - start, base64(raw));
    }
    std::string truncated = good;
    // Removes 10 characters starting 19 characters into the signature line, so the base64 no
    // longer decodes to a full signature.
    truncated.erase(truncated.find('\n') + 20, 10);

    struct Case {
        std::string name;
        std::string signature;
        std::string data;
        bool ok;
    };
    const std::string data = "the new program\n";
    // The verifier also accepts the whole .minisig file wrapped in base64. The legacy case is
    // refused because verify_minisign_digest is given a BLAKE2b-512 digest, not the raw data.
    const Case cases[] = {
        {"good", good, data, true},
        {"good, base64 of the file", base64(good), data, true},
        {"another key", signature("other.minisig"), data, false},
        {"tampered file", good, "the new program!\n", false},
        {"tampered trusted comment", tampered_comment, data, false},
        {"wrong key id", wrong_id, data, false},
        {"legacy signature", signature("legacy.minisig"), data, false},
        {"truncated base64", truncated, data, false},
        {"empty", "", data, false},
    };
    for (const auto& c : cases) {
        const auto result = verify_minisign_digest(key(), c.signature, blake2b_512(c.data));
        EXPECT_EQ(result.ok(), c.ok) << c.name << (result.ok() ? "" : ": " + result.error());
    }
    const auto legacy =
        verify_minisign_digest(key(), signature("legacy.minisig"), blake2b_512(data));
    ASSERT_FALSE(legacy.ok());
    // The refusal of a legacy signature must name it as such, not fail with a generic mismatch.
    EXPECT_NE(legacy.error().find("legacy"), std::string::npos);
}

TEST_F(MinisignVectors, ReadsTheKeyFromItsBase64Form) {
    const std::string file = read_file(s_dir / "key.pub");
    // Base64 of the complete key.pub file, comment line included, must yield the same key bytes as
    // parsing the file directly.
    const auto from_base64 = parse_minisign_public_key_base64(base64(file));
    ASSERT_TRUE(from_base64.ok()) << from_base64.error();
    EXPECT_EQ(from_base64.value().key, key().key);
    EXPECT_FALSE(parse_minisign_public_key_base64("not base64!").ok());
    // "AAAA" decodes to only 3 bytes, too short to hold a key.
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA\n").ok());
}

// The whole task against a manifest served from loopback by the program's own server, with an
// AppImage installed into a temporary file.
class UpdateTask : public MinisignVectors {
  protected:
    // s_round gives each test its own site directory. That directory is served by the server,
    // receives downloads, and holds the installed AppImage the task replaces.
    void SetUp() override {
        m_site = s_dir / ("site-" + std::to_string(s_round++));
        fs::create_directories(m_site);
        write_file(m_site / "new.AppImage", "the new program\n");
        fs::copy_file(s_dir / "good.minisig", m_site / "good.minisig");
        m_installed = m_site / "Tarvine.AppImage";
        write_file(m_installed, "the old program\n");

        LocalServerOptions options;
        options.sources.build_output_dir = m_site;
        // Startup messages from the server are captured and thrown away so they do not mix with
        // the test output.
        testing::internal::CaptureStderr();
        // Port 0 asks for an ephemeral port; the bound port comes back in bound.value().
        auto bound = start_local_server(m_runtime, 0, std::move(options));
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(bound.ok()) << bound.error();
        m_base = "http://127.0.0.1:" + std::to_string(bound.value());
    }

    // The version is 0.17.1, so a published 0.18.0 counts as newer. The key is the fixture's
    // key.pub, so good.minisig verifies and other.minisig does not.
    UpdaterConfig config() const {
        UpdaterConfig c;
        c.manifest_url = m_base + "/latest.json";
        c.public_key_base64 = base64(read_file(s_dir / "key.pub"));
        c.current_version = "0.17.1";
        c.package_type = PackageType::AppImage;
        c.appimage_path = m_installed;
        c.download_dir = m_site;
        return c;
    }

    // The signature field holds the full text of the chosen .minisig file. The platform key
    // defaults to the AppImage-typed entry.
    void publish(const std::string& version, const std::string& package,
                 const std::string& signature_file,
                 const std::string& platform = "linux-x86_64-appimage") {
        publish_url(version, m_base + "/" + package, signature_file, platform);
    }
    void publish_url(const std::string& version, const std::string& url,
                     const std::string& signature_file,
                     const std::string& platform = "linux-x86_64-appimage") {
        nlohmann::json manifest = {
            {"version", version},
            {"pub_date", "2026-12-01T08:00:00Z"},
            {"platforms",
             {{platform, {{"url", url}, {"signature", read_file(s_dir / signature_file)}}}}}};
        write_file(m_site / "latest.json", manifest.dump());
    }

    // Runs the task on a runtime of its own until `rounds` rounds ended, with a period short
    // enough for a test; the runtime's end stops the task.
    std::vector<UpdateOutcome> run_task(int rounds, UpdaterConfig c) {
        Runtime task_runtime(1);
        // These live behind shared pointers because the callbacks are copied into the task and run
        // on its runtime while this function waits on the promise.
        auto done = std::make_shared<std::promise<void>>();
        auto outcomes = std::make_shared<std::vector<UpdateOutcome>>();
        auto installed = std::make_shared<std::atomic<int>>(0);
        UpdateTaskOptions options;
        options.period = std::chrono::milliseconds(20);
        options.on_installed = [installed] { ++*installed; };
        // The promise is released when the round count reaches rounds, or earlier if a round
        // installs. For example, with rounds=1 the first outcome releases it, and with rounds=2 an
        // Installed first round releases it after one round.
        options.on_round = [done, outcomes, rounds](UpdateOutcome outcome) {
            outcomes->push_back(outcome);
            if (static_cast<int>(outcomes->size()) == rounds ||
                (outcome == UpdateOutcome::Installed &&
                 static_cast<int>(outcomes->size()) < rounds)) {
                done->set_value();
            }
        };
        // stderr stays captured for the whole run, so the tests can search m_log for lines such as
        // "update: signature:".
        testing::internal::CaptureStderr();
        start_update_task(
            task_runtime, [c] { return Updater::create(c); }, options);
        const bool finished =
            done->get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Only the first rounds outcomes are returned, because more rounds may be recorded before
        // the runtime stops.
        const std::vector<UpdateOutcome> seen(
            outcomes->begin(),
            outcomes->begin() + std::min<long>(rounds, static_cast<long>(outcomes->size())));
        m_log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(finished) << m_log;
        m_installs = installed->load();
        return seen;
    }

    // Two threads host the local server for the whole life of the fixture, apart from the task's
    // own runtime.
    Runtime m_runtime{2};
    fs::path m_site;
    fs::path m_installed;
    std::string m_base;
    std::string m_log;
    int m_installs = 0;
    static inline int s_round = 0;
};

TEST_F(UpdateTask, InstallsAVerifiedNewerPackageAndAsksForARestart) {
    publish("0.18.0", "new.AppImage", "good.minisig");
    const auto outcomes = run_task(1, config());
    EXPECT_EQ(outcomes, std::vector<UpdateOutcome>{UpdateOutcome::Installed}) << m_log;
    EXPECT_EQ(m_installs, 1);
    EXPECT_EQ(read_file(m_installed), "the new program\n");
    // The replacement must be executable by its owner, and no ".old" copy of the previous program
    // may be left beside it.
    EXPECT_EQ(fs::status(m_installed).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(m_installed.string() + ".old"));
}

TEST_F(UpdateTask, KeepsTheProgramWhenThereIsNothingToInstall) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        UpdateOutcome outcome;
        std::string log;
    };
    const Case cases[] = {
        {"same version", [&] { publish("0.17.1", "new.AppImage", "good.minisig"); },
         UpdateOutcome::NoUpdate, ""},
        {"signed by another key", [&] { publish("0.18.0", "new.AppImage", "other.minisig"); },
         UpdateOutcome::Failed, "update: signature:"},
        {"package missing", [&] { publish("0.18.0", "gone.AppImage", "good.minisig"); },
         UpdateOutcome::Failed, "update: Download request failed with status: 404"},
        {"no manifest", [&] { fs::remove(m_site / "latest.json"); }, UpdateOutcome::Failed,
         "update check: update manifest: the server answered with status 404"},
    };
    for (const auto& c : cases) {
        // The fixture is shared by every case, so each arrange step overwrites latest.json from
        // the last one. "no manifest" comes last because it deletes the file.
        c.arrange();
        // Two rounds: the task goes on after a round that installed nothing.
        const auto outcomes = run_task(2, config());
        EXPECT_EQ(outcomes, (std::vector<UpdateOutcome>{c.outcome, c.outcome})) << c.name << "\n"
                                                                                << m_log;
        EXPECT_EQ(m_installs, 0) << c.name;
        EXPECT_EQ(read_file(m_installed), "the old program\n") << c.name;
        if (!c.log.empty()) {
            EXPECT_NE(m_log.find(c.log), std::string::npos) << c.name << "\n" << m_log;
        }
    }
}

TEST_F(UpdateTask, UnreachableHostLeavesTheProgramRunning) {
    UpdaterConfig c = config();
    // The connection attempt fails, and two Failed rounds show the task goes on after a network
    // error.
    c.manifest_url = "http://127.0.0.1:1/latest.json";  // nothing listens on port 1
    const auto outcomes = run_task(2, c);
    EXPECT_EQ(outcomes, (std::vector<UpdateOutcome>{UpdateOutcome::Failed, UpdateOutcome::Failed}));
    EXPECT_EQ(read_file(m_installed), "the old program\n");
}

// Another local user can create names in the shared temporary directory before the program
// does: the name the package used to be downloaded to was predictable from the process id.
TEST_F(UpdateTask, DownloadsIntoAPrivateDirectoryNotAPreparedName) {
    // shared plays the part of a temporary directory that other users can write to. predictable is
    // the name formed from the process id.
    const fs::path shared = m_site / "shared-tmp";
    fs::create_directories(shared);
    const fs::path predictable =
        shared / ("tarvine-update-" + std::to_string(::getpid()) + "-new.deb");
    const fs::path victim = m_site / "victim";
    write_file(m_site / "new.deb", "the new program\n");

    struct Seen {
        std::vector<std::string> argv;
        std::string package;
        fs::perms directory_mode{};
    };
    struct Case {
        std::string name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a file prepared at the old name",
         [&] { write_file(predictable, "prepared by someone else\n"); }},
        {"a symbolic link at the old name",
         [&] {
             write_file(victim, "a file of the user's\n");
             fs::create_symlink(victim, predictable);
         }},
    };
    for (const auto& c : cases) {
        // Clears whatever the previous case left at that name; for a symbolic link, only the link
        // is removed.
        fs::remove(predictable);
        c.prepare();
        publish("0.18.0", "new.deb", "good.minisig", "linux-x86_64-deb");
        auto seen = std::make_shared<Seen>();
        UpdaterConfig deb = config();
        deb.package_type = PackageType::Deb;
        deb.download_dir = shared;
        // The privilege prompt, standing in for dpkg: what it would install is read right there.
        deb.run_command = [seen](const std::vector<std::string>& argv) {
            seen->argv = argv;
            seen->package = read_file(argv.back());
            seen->directory_mode = fs::status(fs::path(argv.back()).parent_path()).permissions();
            return 0;
        };
        const auto outcomes = run_task(1, deb);
        EXPECT_EQ(outcomes, std::vector<UpdateOutcome>{UpdateOutcome::Installed}) << c.name << "\n"
                                                                                  << m_log;
        // The expected argv is "pkexec", "dpkg", "-i" and the package path, as the InstallDeb test
        // also checks.
        ASSERT_EQ(seen->argv.size(), 4U) << c.name;
        EXPECT_NE(fs::path(seen->argv.back()), predictable) << c.name;
        EXPECT_EQ(seen->package, "the new program\n") << c.name;
        // The download directory must allow its owner full access and grant nothing to group or
        // others, that is mode 0700.
        EXPECT_EQ(seen->directory_mode & fs::perms::all, fs::perms::owner_all) << c.name;
        // What was prepared is left as it was, and the private directory is gone.
        if (fs::is_symlink(predictable)) {
            EXPECT_EQ(read_file(victim), "a file of the user's\n") << c.name;
        } else {
            EXPECT_EQ(read_file(predictable), "prepared by someone else\n") << c.name;
        }
        // After the round, shared must hold only the prepared entry, so the private download
        // directory has been removed.
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(shared)) {
            left.push_back(entry.path());
        }
        EXPECT_EQ(left, std::vector<fs::path>{predictable}) << c.name;
    }
}

TEST_F(UpdateTask, AStalledManifestOrPackageEndsTheRound) {
    // The server accepts each request but never sends a response head. With a 1-second stall
    // limit, the first run stalls on the manifest and the second on the package.
    test::TestServer origin(boost::asio::ip::make_address("127.0.0.1"));
    test::CannedAnswer stall;
    stall.stall = test::Stall::BeforeHead;
    origin.route("/latest.json", stall);
    origin.route("/package", stall);

    UpdaterConfig c = config();
    c.limits.stall = std::chrono::seconds(1);
    c.manifest_url = origin.origin() + "/latest.json";
    EXPECT_EQ(run_task(1, c), std::vector<UpdateOutcome>{UpdateOutcome::Failed});
    EXPECT_NE(m_log.find("update check: update manifest: Timeout was reached"), std::string::npos)
        << m_log;

    publish_url("0.18.0", origin.origin() + "/package", "good.minisig");
    c.manifest_url = m_base + "/latest.json";
    EXPECT_EQ(run_task(1, c), std::vector<UpdateOutcome>{UpdateOutcome::Failed});
    EXPECT_NE(m_log.find("update: Timeout was reached"), std::string::npos) << m_log;
    EXPECT_EQ(read_file(m_installed), "the old program\n");
    // Both stalled connections must be closed by the updater, not left open after the round ends.
    EXPECT_TRUE(origin.wait_for_client_closes(2, std::chrono::seconds(10)));
}

TEST(UpdaterCreate, RefusesConfigurationsItCannotServe) {
    UpdaterConfig c;
    c.public_key_base64 = "not a key";
    c.current_version = "0.17.1";
    c.package_type = PackageType::AppImage;
    c.appimage_path = "/tmp/x.AppImage";
    // A public key that does not parse makes creation fail even when the rest of the configuration
    // is valid.
    EXPECT_FALSE(Updater::create(c).ok());
    c = installed_updater_config();  // a build-directory program: package type "none"
    const auto created = Updater::create(c);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), "this build was not installed from a package it can update");
}

TEST(InstallDeb, GoesThroughThePrivilegePrompt) {
    std::vector<std::string> seen;
    const auto ok = install_deb("/tmp/t.deb", [&](const std::vector<std::string>& argv) {
        seen = argv;
        return 0;
    });
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"pkexec", "dpkg", "-i", "/tmp/t.deb"}));
    // A nonzero exit status from the prompt, such as 126, is reported as a failed install.
    EXPECT_FALSE(
        install_deb("/tmp/t.deb", [](const std::vector<std::string>&) { return 126; }).ok());
}

}  // namespace
}  // namespace tarvine
