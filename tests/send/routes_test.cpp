/*
 * Checks how a request target is sorted into a route, how routes are named for the log and how
 * secrets are compared. pathsOf builds the three accepted targets from a token and a file name,
 * and routeOf holds a raw target against them. The functions are called directly with strings,
 * without a server.
 */
#include "send/routes.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

TEST(Routes, EachAddressHasOneSpellingAndAWrongTokenIsAGuess) {
    // Both tokens have 22 characters and differ in the last, v against w, so the wrong one has the
    // right length and counts as a guess.
    const std::string token = "AbCdEfGhIjKlMnOpQrStUv";
    const std::string wrong = "AbCdEfGhIjKlMnOpQrStUw";
    const Paths paths = pathsOf(token, reinterpret_cast<const char*>(u8"铃 声.mp3"));
    // The space becomes %20 and the UTF-8 bytes become upper-case hex. The same bytes in
    // lower-case hex are a different target and give notFound.
    const std::string name = "%E9%93%83%20%E5%A3%B0.mp3";
    EXPECT_EQ(paths.page, "/" + token + "/");
    EXPECT_EQ(paths.download, "/" + token + "/" + name);
    EXPECT_EQ(paths.play, "/" + token + "/play/" + name);
    struct Case {
        std::string uri;
        bool getOrHead;
        Route route;
    };
    // A wrong token of full length gives wrongToken even without its slash or with another method.
    // token.substr(1) has 21 characters, so it is plain notFound.
    const Case cases[] = {
        {"/" + token + "/", true, Route::page},
        {"/" + token + "/" + name, true, Route::download},
        {"/" + token + "/play/" + name, true, Route::play},
        {"/" + token + "/", false, Route::notFound},
        {"/" + token + "/" + name, false, Route::notFound},
        {"/" + token, true, Route::notFound},
        {"/" + token + "/play/", true, Route::notFound},
        {"/" + token + "/play/" + name + "/", true, Route::notFound},
        {"/" + token + "/PLAY/" + name, true, Route::notFound},
        {"/" + token + "/%E9%93%83%20%e5%a3%b0.mp3", true, Route::notFound},
        {"/" + token + "/" + name + "?x", true, Route::notFound},
        {"//" + token + "/", true, Route::notFound},
        {"/" + wrong + "/", true, Route::wrongToken},
        {"/" + wrong + "/play/" + name, true, Route::wrongToken},
        {"/" + wrong, false, Route::wrongToken},
        {"/" + token.substr(1) + "/", true, Route::notFound},
        {"/favicon.ico", true, Route::notFound},
        {"/", true, Route::notFound},
        {"", true, Route::notFound},
        {"*", true, Route::notFound},
    };
    for (const auto& c : cases) EXPECT_EQ(routeOf(c.uri, c.getOrHead, paths), c.route) << c.uri;
}

TEST(Routes, TheLogNamesARouteNeverItsPath) {
    const std::pair<Route, std::string> names[] = {{Route::page, "page"},
                                                   {Route::download, "file"},
                                                   {Route::play, "play"},
                                                   {Route::wrongToken, "wrong-token"},
                                                   {Route::notFound, "not-found"}};
    for (const auto& [route, name] : names) EXPECT_EQ(routeName(route), name);
}

TEST(Routes, SecretsAreEqualOnlyByteForByte) {
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    EXPECT_FALSE(sameSecret("abc", "ab"));
    // The length 3 keeps the NUL and the c in the view. Without it the view would end at "a", and
    // the line would test unequal lengths again.
    EXPECT_FALSE(sameSecret(std::string_view("a\0c", 3), "abc"));
    EXPECT_TRUE(sameSecret("", ""));
}

}  // namespace
}  // namespace sending
