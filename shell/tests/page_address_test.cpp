// The one form of a picture's address that both the page and the keeper ask the image relay for.
// The expected forms are what a browser's URL parser writes for each address (its `href`, less
// the click-tracking parameters the page strips): a mismatch means a picture kept ahead of time is
// not found when the page asks for it offline.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tarvine/image_relays/page_address.hpp"

namespace tarvine {
namespace {

TEST(PageFormOfAddress, WritesAnAddressAsThePageAsksForIt) {
    struct Case {
        const char* written;
        const char* page_form;
    };
    const Case cases[] = {
        {"HTTPS://Img.Example.COM/a.png", "https://img.example.com/a.png"},
        {"https://img.example:443/a.png", "https://img.example/a.png"},
        {"http://img.example:80/a.png", "http://img.example/a.png"},
        {"http://img.example:8080/a.png", "http://img.example:8080/a.png"},
        {"https://img.example:0443/a.png", "https://img.example/a.png"},
        {"https://bare.example", "https://bare.example/"},
        {"https://bare.example?x=1", "https://bare.example/?x=1"},
        {"https://img.example/a/./b/../c.png", "https://img.example/a/c.png"},
        {"https://img.example/a/%2E%2e/c.png", "https://img.example/c.png"},
        {"https://img.example/a/..", "https://img.example/"},
        {"https://img.example/my photo.png", "https://img.example/my%20photo.png"},
        {"https://img.example/caf\xC3\xA9.png", "https://img.example/caf%C3%A9.png"},
        {"https://img.example/a\"b<c>`{}.png", "https://img.example/a%22b%3Cc%3E%60%7B%7D.png"},
        {"https://img.example/q?a=b c&d='e'\"", "https://img.example/q?a=b%20c&d=%27e%27%22"},
        {"https://img.example/already%20escaped%zz.png",
         "https://img.example/already%20escaped%zz.png"},
        {"  https://img.example/trim.png\n", "https://img.example/trim.png"},
        {"https://img.exa\tmple/ta\nb.png", "https://img.example/tab.png"},
        {"https:\\\\img.example\\back\\slash.png", "https://img.example/back/slash.png"},
        {"https:/img.example/one-slash.png", "https://img.example/one-slash.png"},
        {"https://img.example/p.png#frag ment`", "https://img.example/p.png#frag%20ment%60"},
        {"https://img.example/p.png?utm_source=news&w=800", "https://img.example/p.png?w=800"},
        {"https://img.example/p.png?UTM_Medium=x", "https://img.example/p.png"},
        {"https://img.example/p.png?w=800&fbclid=abc&h=a+b%21&q=%7E",
         "https://img.example/p.png?w=800&h=a+b%21&q=%7E"},
        {"https://img.example/p.png?", "https://img.example/p.png?"},
        {"https://img.example/p.png?a=1&&b", "https://img.example/p.png?a=1&&b"},
        {"https://user:pw@img.example/p.png", "https://user:pw@img.example/p.png"},
        {"https://IMG.example./p.png", "https://img.example./p.png"},
        {"https://[2001:DB8::1]:8443/p.png", "https://[2001:db8::1]:8443/p.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(page_form_of_address(c.written), std::optional<std::string>(c.page_form));
        // The page's form is its own form: asking again changes nothing.
        EXPECT_EQ(page_form_of_address(c.page_form), std::optional<std::string>(c.page_form));
    }
}

TEST(PageFormOfAddress, RefusesWhatIsNoAbsoluteWebAddress) {
    for (const char* text :
         {"ftp://x.example/a.png", "data:image/png;base64,AA", "/relative.png", "https://",
          "https://:80/x", "https://a b/x", "https://host:99999/x", "https://host:8a/x", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(page_form_of_address(text), std::nullopt);
    }
}

}  // namespace
}  // namespace tarvine
