/*
 * Writes a small ORBU.INI for each table row, reads it back through one of the two endpoint
 * getters and compares text, validity and parsed endpoint with the row. All rows share one path in
 * one temporary folder, and each opens its own TIniFile after the write. The getter is a function
 * pointer in the row, so update and echo cases run through the same loop.
 */
#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

#include "TempFolder.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

using namespace orbu::test;

namespace {

// The two endpoints as the settings give them: the blank-means-default rule, each one's own
// default port, and a value that names no endpoint kept as text for the message that names it.
TEST(ServiceEndpoints, ParsedOnceFromTheirSettings) {
    using Get = settings::EndpointSetting (*)(const TIniFile&);
    struct C {
        const char* name;
        const char* line;   // the config section's line, none when null
        Get get;
        // The default host when the key is missing or blank, else the value without its outer
        // blanks, even if it names no endpoint.
        const char* text;
        bool ok;
        bool secure;
        const char* host;
        // Not compared, like secure and host, in rows where ok is false.
        unsigned port;
    } cases[] = {
        {"update missing", nullptr, settings::UpdateEndpoint, "dyn.orbu.example", true, false, "dyn.orbu.example", 80},
        {"echo missing", nullptr, settings::EchoEndpoint, "dyn.orbu.example", true, false, "dyn.orbu.example", 81},
        {"update blank", "updatehost=   ", settings::UpdateEndpoint, "dyn.orbu.example", true, false, "dyn.orbu.example", 80},
        {"echo blank", "echohost=", settings::EchoEndpoint, "dyn.orbu.example", true, false, "dyn.orbu.example", 81},
        {"update host", "updatehost= dyn.test ", settings::UpdateEndpoint, "dyn.test", true, false, "dyn.test", 80},
        {"echo host", "echohost=echo.test", settings::EchoEndpoint, "echo.test", true, false, "echo.test", 81},
        {"echo port", "echohost=127.0.0.1:8081", settings::EchoEndpoint, "127.0.0.1:8081", true, false, "127.0.0.1", 8081},
        {"update https", "updatehost=https://dyn.test", settings::UpdateEndpoint, "https://dyn.test", true, true, "dyn.test", 443},
        {"echo https", "echohost=https://echo.test:4443/", settings::EchoEndpoint, "https://echo.test:4443/", true, true,
         "echo.test", 4443},
        {"update no endpoint", "updatehost=dyn example", settings::UpdateEndpoint, "dyn example", false, false, "", 0},
        {"echo no endpoint", "echohost=127.0.0.1:notaport", settings::EchoEndpoint, "127.0.0.1:notaport", false, false,
         "", 0},
        {"the other key does not count", "echohost=echo.test", settings::UpdateEndpoint, "dyn.orbu.example", true, false,
         "dyn.orbu.example", 80},
    };
    TempFolder folder;
    const std::string path = folder.File("ORBU.INI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null line leaves a bare [config] section, so a missing key and an empty one
        // ("echohost=") are separate cases.
        WriteBytes(path, std::string("[config]\r\n") + (c.line ? std::string(c.line) + "\r\n" : ""));
        const TIniFile ini(WideFromAnsi(path));
        const settings::EndpointSetting got = c.get(ini);
        EXPECT_EQ(got.text, c.text);
        // A mismatch ends the test with the later rows unrun. Past it, has_value() equals ok, and
        // rows without an endpoint stop at the continue, before the dereference.
        ASSERT_EQ(got.endpoint.has_value(), c.ok);
        if (!got.endpoint) continue;
        EXPECT_EQ(*got.endpoint, (http::Endpoint{c.secure, c.host, c.port}));
    }
}

}  // namespace
