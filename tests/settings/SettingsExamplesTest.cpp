// The settings examples of the documentation, loaded through the settings unit. A fenced block
// whose info string is "ini" (```ini) in README.md or in a Markdown file of docs/ is a settings
// example, and only such a block: copied into ORBU.INI as it stands, each of its values must read
// back as the text that the example writes after its "=", belong to a key the program knows in
// that section, and mean what a value of that key can mean (an endpoint, a flag, a number, a
// list of domains). A block that looks like settings without the marker is reported too.
#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

#include "TempFolder.h"
#include "core/Ascii.h"
#include "core/ValueText.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orbu::test;

namespace {

// A block between its fences; where goes in front of each problem reported for it, so that a
// failure names the place.
struct Example {
    std::string where;   // file and line of the opening fence
    std::string text;    // the lines between the fences, each ended by "\n"
};

// Tells whether the line is a fence and gives its trimmed info string: "```ini" yields "ini", a
// bare "```" an empty one. info views the caller's line, so it is good only until that line
// changes, and it is left as it was when the result is false.
bool IsFence(std::string_view line, std::string_view& info) {
    line = ascii::TrimLeft(line);
    if (line.substr(0, 3) != "```") return false;
    info = ascii::Trim(line.substr(3));
    return true;
}

// The size is tested first because front() and back() are undefined on an empty view. "[]" passes
// and names an empty section.
bool IsSectionHeader(std::string_view line) {
    line = ascii::Trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The settings examples of one Markdown text; unmarked blocks that look like settings go to
// problems.
std::vector<Example> SettingsExamples(const std::string& markdown, const std::string& file,
                                      std::vector<std::string>& problems) {
    std::vector<Example> examples;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    // marked is set at the opening fence and read at the closing one; a block is judged only when
    // it closes.
    bool open = false, marked = false;
    Example block;
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the "\r" of a CRLF file on the line. Kept, it would end up in the file as
        // "\r\r\n" once Check adds its own.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view info;
        if (IsFence(line, info)) {
            if (!open) {
                open = true;
                marked = info == "ini";
                block = Example{file + ":" + std::to_string(number), {}};
                continue;
            }
            // Inside a block only a bare fence closes; one with an info string falls through and
            // is kept as text.
            if (info.empty()) {
                open = false;
                // Becomes the first line that is not blank, trimmed. Only a section header there
                // makes an unmarked block a problem, so one starting with "GET / HTTP/1.1" passes.
                std::string first;
                std::istringstream lines(block.text);
                while (first.empty() && std::getline(lines, first)) first = std::string(ascii::Trim(first));
                if (marked)
                    examples.push_back(block);
                else if (IsSectionHeader(first))
                    problems.push_back(block.where + ": settings without the ini marker");
                continue;
            }
        }
        if (open) block.text += line + "\n";
    }
    return examples;
}

// The place counts as well as the name: account is a host key, so looking it up for Config gives
// null, which Check reports as an unknown key.
const settings::KeyInfo* FindKey(settings::KeyPlace place, const std::string& name) {
    for (const settings::KeyInfo& key : settings::KeyTable())
        if (key.place == place && ascii::SameText(key.name, name)) return &key;
    return nullptr;
}

// What loading the example through the settings unit shows that a reader would not expect.
std::vector<std::string> Check(const Example& example, const TempFolder& folder) {
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& what) { problems.push_back(example.where + ": " + what); };
    const std::string path = folder.File("ORBU.INI");
    std::string crlf;
    // The text has bare "\n" line ends, so each becomes exactly one "\r\n" in the file.
    for (char c : example.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteBytes(path, crlf);
    const TIniFile ini(WideFromAnsi(path));

    // Goes through the same text by hand, as a reader would, and compares each line with what ini
    // returns. section holds from its header to the next one.
    std::istringstream lines(example.text);
    std::string line, section;
    while (std::getline(lines, line)) {
        const std::string_view trimmed = ascii::Trim(line);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (IsSectionHeader(trimmed)) {
            section = std::string(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        // The first '=' divides the line, so a value may contain more of them: "a=b=c" is key a
        // with "b=c".
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) {
            problem("\"" + std::string(trimmed) + "\" is no key=value line");
            continue;
        }
        const std::string key(ascii::Trim(trimmed.substr(0, equals)));
        const std::string meant(ascii::Trim(trimmed.substr(equals + 1)));
        // The default is a single NUL character, which differs from an empty string. A key that
        // the file does not yield is thus told apart from one the example leaves empty.
        const std::string read = ini.ReadString(section, key, std::string(1, '\0'));
        // Quotes show up here: for "dyn.test" written in quotes, read comes without them while
        // meant still has them.
        if (read != meant) problem(key + " reads as \"" + read + "\", the example writes \"" + meant + "\"");
        if (meant.find(';') != std::string::npos)
            problem(key + ": the ';' and what follows are part of the value (a comment goes on a line of its own)");

        // Any section other than the config one is taken for a host's, and its keys are looked up
        // among the host keys.
        const bool config = ascii::SameText(section, settings::kConfigSection);
        const settings::KeyInfo* info = FindKey(config ? settings::KeyPlace::Config : settings::KeyPlace::Host, key);
        if (!info) {
            problem("the program knows no key " + key + " in section " + section);
            continue;
        }
        // From here on read is judged, not meant, since it is the text that the program gets.
        switch (info->type) {
        case settings::KeyType::Flag:
            if (read != "0" && read != "1") problem(key + "=" + read + " is no flag (0 or 1)");
            break;
        case settings::KeyType::Integer:
            if (!ParseIniInteger(read)) problem(key + "=" + read + " is no number");
            break;
        // No form is tested for these two; the endpoint and domain keys have their own tests
        // below.
        case settings::KeyType::Stamp:
        case settings::KeyType::Text: break;
        }
        if (config && (key == settings::config::UpdateHost.name || key == settings::config::EchoHost.name)) {
            const settings::EndpointSetting endpoint = key == settings::config::UpdateHost.name
                                                           ? settings::UpdateEndpoint(ini)
                                                           : settings::EchoEndpoint(ini);
            // A parsed endpoint is not enough: its host must occur in the value as read. A blank
            // value gives the default host, which the example does not spell, and so is reported
            // as well.
            if (!endpoint.endpoint || read.find(endpoint.endpoint->host) == std::string::npos)
                problem(key + "=" + read + " names no endpoint");
        }
        if (config && key == settings::config::Domains.name) {
            // Counts the parts that are not blank, 2 for "a.test, b.test". ServiceDomains must
            // give as many, which shows up a dropped or merged entry.
            std::size_t items = 0;
            for (std::string_view item : ascii::SplitList(read)) items += ascii::Trim(item).empty() ? 0 : 1;
            const std::vector<std::string> domains = settings::ServiceDomains(ini);
            if (domains.size() != items) problem(key + "=" + read + " gives " + std::to_string(domains.size()) + " domains");
            for (const std::string& domain : domains) {
                // The whole entry must come back as the host, so "b test" fails, and so does an
                // entry that carries a scheme or a port.
                const auto host = http::ParseEndpoint(domain, 80);
                if (!host || host->host != domain) problem("\"" + domain + "\" in " + key + " is no domain");
            }
        }
    }
    return problems;
}

// Returns the problems of unmarked blocks first, then those of each example in order. count
// receives the number of marked blocks and may be null. The examples share one folder, each
// writing ORBU.INI anew before it is read.
std::vector<std::string> CheckMarkdown(const std::string& markdown, const std::string& file, std::size_t* count) {
    std::vector<std::string> problems;
    const std::vector<Example> examples = SettingsExamples(markdown, file, problems);
    if (count) *count = examples.size();
    TempFolder folder;
    for (const Example& example : examples)
        for (std::string& p : Check(example, folder)) problems.push_back(std::move(p));
    return problems;
}

// Puts each problem on a line of its own for the failure message.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Takes README.md and each docs file through CheckMarkdown and collects all problems before
// judging, so that one run shows them together. The count at the end keeps the test from passing
// when hardly any block is marked.
TEST(SettingsExamples, EveryExampleInTheDocumentationLoadsAsItReads) {
    const std::string root = WindowsPath(ORBU_SOURCE_DIR);
    std::vector<std::string> files = {"README.md"};
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root + "\\docs\\*.md").c_str(), &data);
    // FindFirstFile also fails when no name matches, so docs must hold at least one Markdown file.
    // The test ends here rather than read data that was not filled.
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << root;
    // The first call has already filled data, so its name is taken before the next one is asked
    // for.
    do files.push_back(std::string("docs\\") + data.cFileName);
    while (FindNextFileA(find, &data));
    // A search handle is ended with FindClose; CloseHandle is not for it.
    FindClose(find);

    std::size_t examples = 0;
    std::vector<std::string> problems;
    for (const std::string& file : files) {
        std::size_t count = 0;
        for (std::string& p : CheckMarkdown(ReadBytes(root + "\\" + file), file, &count)) problems.push_back(std::move(p));
        examples += count;
    }
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    // The README's two: the service keys, and HTTPS.
    EXPECT_GE(examples, 2u);
}

// The check itself, on examples that would mislead a reader, and on ones that would not.
TEST(SettingsExamples, TheCheckFindsWhatAReaderWouldNotExpect) {
    struct C {
        const char* name;
        const char* markdown;
        // Marked blocks only: the row without the marker expects 0 examples and still one problem.
        std::size_t examples;
        std::vector<const char*> problems;   // each found in one problem, in order
    } cases[] = {
        {"the service keys", "```ini\n[config]\nupdatehost=dyn.test\nechohost=dyn.test:8081\ndomains=a.test, b.test\n"
                             "updatelog=1\n```\n", 1, {}},
        {"https with the comment on a line of its own",
         "```ini\n[config]\n; port 443 when absent\nupdatehost=https://dyn.test\n```\n", 1, {}},
        {"a host section", "```ini\n[h.dns.test]\naccount=me\nupdated=0\n```\n", 1, {}},
        {"a comment after the value",
         "```ini\n[config]\nupdatehost=https://dyn.test        ; port 443 when absent\n```\n", 1,
         {"part of the value", "names no endpoint"}},
        {"an unknown key", "```ini\n[config]\nupdatehots=dyn.test\n```\n", 1, {"no key updatehots"}},
        {"a host key in config", "```ini\n[config]\naccount=me\n```\n", 1, {"no key account"}},
        {"no flag", "```ini\n[config]\nupdatelog=yes\n```\n", 1, {"no flag"}},
        {"no number", "```ini\n[config]\nfrmwidth=wide\n```\n", 1, {"no number"}},
        {"no domain", "```ini\n[config]\ndomains=a.test,b test\n```\n", 1, {"no domain"}},
        {"quotes that the file drops", "```ini\n[config]\nupdatehost=\"dyn.test\"\n```\n", 1, {"reads as"}},
        {"no key=value", "```ini\n[config]\nupdatehost\n```\n", 1, {"no key=value"}},
        {"settings without the marker", "```\n[config]\nupdatehost=dyn.test\n```\n", 0, {"without the ini marker"}},
        {"other blocks", "```sh\nmake try\n```\n\n```\nGET / HTTP/1.1\n```\n", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t count = 0;
        const std::vector<std::string> problems = CheckMarkdown(c.markdown, "x.md", &count);
        EXPECT_EQ(count, c.examples);
        // The loop indexes both lists by i, so their sizes must agree first. Order matters too:
        // for a comment after the value, Check reports the ';' before the endpoint.
        ASSERT_EQ(problems.size(), c.problems.size()) << Joined(problems);
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
}

}  // namespace
