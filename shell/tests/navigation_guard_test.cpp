#include <gtest/gtest.h>

#include "tarvine/app/navigation_guard.hpp"
#include "tarvine/app/page_dispatch.hpp"
#include "tarvine/app/url_parts.hpp"

namespace tarvine {
namespace {

// Production-like hosts, independent of the configuration this build was made with.
NavigationHosts test_hosts() {
    NavigationHosts hosts;
    hosts.exact = {"localhost",
                   "127.0.0.1",
                   "tarvine.app",
                   "dev.tarvine.app",
                   "www.tiktok.com",
                   "player.vimeo.com",
                   "open.spotify.com",
                   "w.soundcloud.com",
                   "embed.music.apple.com",
                   "www.youtube-nocookie.com",
                   "challenges.cloudflare.com"};
    return hosts;
}

TEST(NavigationGuard, DecidesEveryKindOfAddress) {
    struct Case {
        const char* address;
        Navigation expected;
    };
    const Case cases[] = {
        // The program's own pages, on any port and path.
        {"http://localhost:39871/", Navigation::Allow},
        {"http://localhost:39871/inbox?x=1#top", Navigation::Allow},
        {"http://127.0.0.1:5/", Navigation::Allow},
        {"https://tarvine.app/unfurl/x", Navigation::Allow},
        {"https://dev.tarvine.app/", Navigation::Allow},
        // Embedded players and the bot challenge.
        {"https://player.vimeo.com/video/1", Navigation::Allow},
        {"https://www.youtube-nocookie.com/embed/x", Navigation::Allow},
        {"https://challenges.cloudflare.com/cdn-cgi/challenge", Navigation::Allow},
        {"https://w.soundcloud.com/player/", Navigation::Allow},
        // The player host only, not its siblings or the public site.
        {"https://vimeo.com/1", Navigation::Deny},
        {"https://www.youtube.com/watch?v=x", Navigation::Deny},
        {"https://example.com/", Navigation::Deny},
        // Subdomains of localhost with any port; the suffix needs its dot.
        {"http://app.localhost:1234/", Navigation::Allow},
        {"http://evil-localhost/", Navigation::Deny},
        {"http://localhost.evil.example/", Navigation::Deny},
        // Look-alikes that merely end with or contain an allowed name.
        {"https://notplayer.vimeo.com.evil.example/", Navigation::Deny},
        {"https://evilplayer.vimeo.com/", Navigation::Deny},
        {"https://player.vimeo.com.evil.example/", Navigation::Deny},
        {"https://tarvine.app.evil.example/", Navigation::Deny},
        {"http://127.0.0.1.nip.io/", Navigation::Deny},
        // User-info is not the host.
        {"http://localhost@evil.example/", Navigation::Deny},
        {"http://localhost:39871@evil.example/", Navigation::Deny},
        {"http://evil.example@localhost:39871/", Navigation::Allow},
        {"http://a@b@evil.example/", Navigation::Deny},
        // A backslash ends the authority as it does in the browser.
        {"http://evil.example\\@localhost/", Navigation::Deny},
        // Normalised as the address parser would: case, escapes, stray tabs.
        {"HTTP://LOCALHOST:39871/", Navigation::Allow},
        {"http://local%68ost/", Navigation::Allow},
        {"http://local\thost/", Navigation::Allow},
        {"http://loc%00alhost/", Navigation::Deny},
        // No host.
        {"http:///path", Navigation::Deny},
        {"https://", Navigation::Deny},
        {"http:", Navigation::Deny},
        // The framework's host prefixes count only under .localhost: a public host that merely
        // begins with them is a look-alike.
        {"http://bootstrapper.localhost/", Navigation::Allow},
        {"http://bootstrapper.app.localhost:8/", Navigation::Allow},
        {"http://tarvine-shell.localhost/", Navigation::Allow},
        {"http://bootstrapper/", Navigation::Deny},
        {"http://bootstrapper.x/", Navigation::Deny},
        {"https://bootstrapper.evil.example/", Navigation::Deny},
        {"https://tarvine-shell.evil.example/", Navigation::Deny},
        {"http://tarvine-shell.app/", Navigation::Deny},
        {"http://bootstrapper.localhost.evil.example/", Navigation::Deny},
        {"http://tarvine-shell.localhost.evil.example/", Navigation::Deny},
        {"http://evil.example/bootstrapper.localhost/", Navigation::Deny},
        {"http://bootstrapper.localhost@evil.example/", Navigation::Deny},
        {"http://BOOTSTRAPPER.EVIL.EXAMPLE/", Navigation::Deny},
        {"http://bootstrapper%2Eevil.example/", Navigation::Deny},
        {"http://evil.example%2Elocalhost/", Navigation::Allow},
        {"http://app.localhost.evil.example/", Navigation::Deny},
        {"http://localhostevil.example/", Navigation::Deny},
        {"http://evillocalhost/", Navigation::Deny},
        // Schemes.
        {"about:blank", Navigation::Allow},
        {"about:srcdoc", Navigation::Allow},
        {"tarvine://auth/callback?token=x", Navigation::Allow},
        {"io.tarvine.app://x", Navigation::Allow},
        {"bootstrapper://x", Navigation::Allow},
        {"tarvine-shell://localhost/x", Navigation::Allow},
        {"mailto:someone@example.com", Navigation::Deny},
        {"javascript:alert(1)", Navigation::Deny},
        {"java\nscript:alert(1)", Navigation::Deny},
        {"data:text/html,<script>alert(1)</script>", Navigation::Deny},
        {"file:///etc/passwd", Navigation::Deny},
        {"blob:http://localhost:39871/uuid", Navigation::Deny},
        {"ftp://localhost/", Navigation::Deny},
        {"", Navigation::Deny},
        {"localhost:39871", Navigation::Deny},
        {"/inbox", Navigation::Deny},
        {"//localhost/", Navigation::Deny},
    };
    const NavigationHosts hosts = test_hosts();
    for (const auto& c : cases) {
        EXPECT_EQ(decide_navigation(c.address, hosts), c.expected) << c.address;
    }
}

TEST(NavigationGuard, DefaultHostsHoldTheSevenOutsideHostsAndTheServiceHosts) {
    const NavigationHosts hosts = default_navigation_hosts();
    for (const char* host : {"localhost", "127.0.0.1", "www.tiktok.com", "player.vimeo.com",
                             "open.spotify.com", "w.soundcloud.com", "embed.music.apple.com",
                             "www.youtube-nocookie.com", "challenges.cloudflare.com"}) {
        EXPECT_EQ(decide_navigation(std::string("https://") + host + "/x", hosts),
                  Navigation::Allow)
            << host;
    }
}

TEST(PageCapability, AdmitsOnlyTheProgramsOrigins) {
    Capability capability;
    capability.origins = {"http://localhost:39871", "https://tarvine.app",
                          "https://dev.tarvine.app"};
    capability.http_hosts_any_port = {"localhost", "127.0.0.1"};
    struct Case {
        const char* origin;
        bool allowed;
    };
    const Case cases[] = {
        {"http://localhost:39871", true},
        {"http://localhost:3000", true},
        {"http://localhost", true},
        {"http://127.0.0.1:8080", true},
        {"https://tarvine.app", true},
        {"https://dev.tarvine.app", true},
        {"https://localhost:39871", false},
        {"http://tarvine.app", false},
        {"https://tarvine.app:8443", false},
        {"http://localhost.evil.example", false},
        {"http://app.localhost:39871", false},
        {"https://player.vimeo.com", false},
        {"https://www.youtube-nocookie.com", false},
        {"http://localhost:39871/", false},
        {"http://user@localhost:39871", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(origin_allowed(capability, c.origin), c.allowed) << c.origin;
    }
}

TEST(UrlParts, OriginDropsDefaultPortsAndEverythingAfterTheHost) {
    EXPECT_EQ(url_origin("http://localhost:39871/inbox?x#y"), "http://localhost:39871");
    EXPECT_EQ(url_origin("http://localhost:80/"), "http://localhost");
    EXPECT_EQ(url_origin("https://Tarvine.App:443/x"), "https://tarvine.app");
    EXPECT_EQ(url_origin("about:blank"), std::nullopt);
    EXPECT_EQ(url_origin("http://localhost:99999/"), std::nullopt);
    EXPECT_EQ(url_origin("http://localhost:8x/"), std::nullopt);
}

TEST(UrlParts, PathIsWhatFollowsTheAuthorityUpToQueryOrFragment) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://localhost:39871/_image/abc?x=/unfurl/#f", "/_image/abc"},
        {"http://localhost:39871", "/"},
        {"http://localhost:39871?q", "/"},
        {"http://localhost:39871#/_image/x", "/"},
        {"http://localhost\\unfurl\\x", "/unfurl/x"},
        {"http://user@localhost/_image/x", "/_image/x"},
    };
    for (const auto& [address, path] : cases) {
        const auto parts = parse_url(address);
        ASSERT_TRUE(parts) << address;
        EXPECT_EQ(parts->path, path) << address;
    }
}

}  // namespace
}  // namespace tarvine
