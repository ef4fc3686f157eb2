// The settings unit reads every file as the Windows profile functions read it: each case's bytes
// go through TIniFile and through GetPrivateProfileStringA / GetPrivateProfileSectionNamesA, for
// every section and key that the profile functions list and for the probes of the case.
#include "settings/IniFiles.h"
#include "platform/WideText.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbu::test;

namespace {

std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

// A zero-separated list as the profile functions return it.
std::vector<std::string> SplitList(const std::string& buf, DWORD got)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < got) {
        size_t end = buf.find('\0', start);
        if (end == std::string::npos || end > got) end = got;
        if (end == start) break;
        out.push_back(buf.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

constexpr DWORD kBuffer = 1u << 20;  // nothing of the cases comes near: nothing is cut
const char kDefault[] = "\x01(default)";

struct Oracle {
    std::string file;
    std::vector<std::string> Sections() const
    {
        std::string buf(kBuffer, '\0');
        DWORD got = GetPrivateProfileSectionNamesA(buf.data(), kBuffer, file.c_str());
        return SplitList(buf, got);
    }
    std::vector<std::string> Keys(const std::string& section) const
    {
        std::string buf(kBuffer, '\0');
        DWORD got = GetPrivateProfileStringA(section.c_str(), nullptr, "", buf.data(), kBuffer, file.c_str());
        return SplitList(buf, got);
    }
    std::string Value(const std::string& section, const std::string& key) const
    {
        std::string buf(kBuffer, '\0');
        DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault, buf.data(), kBuffer, file.c_str());
        return buf.substr(0, got);
    }
};

struct Probe {
    const char* section;
    const char* key;
};

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Probe> probes;  // beyond every listed section and key
};

TEST(ProfileOracle, TheSettingsUnitReadsEveryFileAsTheProfileFunctions)
{
    const std::string longValue(70000, 'v');
    const Case cases[] = {
        {"empty file", "", {{"s", "k"}}},
        {"plain, CR LF", "[config]\r\nfrmwidth=500\r\n[h.example]\r\nip=10.0.0.1\r\n", {{"h.example", "none"}}},
        {"comment lines", "; top\r\n[s]\r\n; k=commented\r\nk=v\r\n# hash=1\r\n", {{"s", "; k"}, {"s", ";k"}}},
        {"comment line that looks like a key", "[s]\r\n;k=v\r\n", {{"s", ";k"}, {"s", "k"}}},
        {"inline text after a value", "[s]\r\nk=v ; note\r\nq=\"v\" ; note\r\n", {}},
        {"blanks around names and values", "  [s]  \r\n \t k \t = \t v  w \t \r\n", {{" s ", " k "}}},
        {"blanks inside brackets", "[ s ]\r\nk=v\r\n[t ]\r\nk=w\r\n", {{"s", "k"}, {" s ", "k"}, {"t", "k"}}},
        {"text after the bracket", "[s] tail\r\nk=v\r\n[a]b]c\r\nk=w\r\n", {{"s", "k"}, {"a]b", "k"}, {"a", "k"}}},
        {"a [ line without ]", "[s]\r\n[k=v\r\n[t\r\nx=1\r\n", {{"s", "[k"}, {"t", "x"}, {"s", "x"}}},
        {"quotes", "[s]\r\nd=\"  q  \"\r\ns='q'\r\nm=\"q'\r\no=\"\r\ne=\"\"\r\nn=\"\"q\"\"\r\ni=a\"b\"\r\n", {}},
        {"duplicated sections", "[s]\r\na=1\r\n[t]\r\n[S]\r\na=2\r\nb=3\r\n", {{"s", "b"}, {"S", "a"}}},
        {"duplicated keys", "[s]\r\nk=1\r\nK=2\r\nk=3\r\n", {}},
        {"case of names", "[MiXeD.Example]\r\nUpDaTeD=1\r\n", {{"mixed.example", "updated"}, {"MIXED.EXAMPLE", "UPDATED"}}},
        {"8-bit case of names", "[\xC9t\xC9]\r\n\xC4k=1\r\n", {{"\xE9t\xE9", "\xE4k"}, {"\xC9T\xC9", "\xC4K"}}},
        {"missing final newline", "[s]\r\nk=v", {}},
        {"LF only", "[s]\nk=v\n\n[t]\nk=w\n", {}},
        {"CR only", "[s]\rk=v\r\r[t]\rk=w\r", {}},
        {"mixed and doubled line ends", "[s]\n\rk=v\r\r\n\n[t]\r\nk=w", {}},
        {"very long line", "[s]\r\nk=" + longValue + "\r\n[" + std::string(5000, 'n') + "]\r\nk=1\r\n", {}},
        {"NUL bytes", Bytes("[s]\r\nk=a\0b\r\nn\0x=2\r\n[t\0u]\r\nk=3\r\n", 31), {{"s", "n"}, {"t", "k"}}},
        {"NUL at a name's start", Bytes("[\0s]\r\nk=1\r\n[s]\r\n\0k=2\r\nk=3\r\n", 25), {{"s", "k"}}},
        {"8-bit bytes", "[s\xE9]\r\nk=\xFF\x80\x81\x9D\xA0x\r\n", {}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", {}},
        {"control characters as blanks", "[s]\r\n\x1Ak\x1A=\x1Av\x1A\x0B\r\n\x0C[t]\r\n", {}},
        {"non-breaking space is no blank", "[s]\r\nk=\xA0v\xA0\r\n", {}},
        {"keys before any section", "k=v\r\n[s]\r\nx=1\r\n", {{"", "k"}, {"s", "k"}}},
        {"empty section name", "[]\r\nk=v\r\n[s]\r\n", {{"", "k"}}},
        {"key lines without =", "[s]\r\nalone\r\nk=v\r\n=novalue\r\n", {{"s", "alone"}, {"s", ""}}},
        {"= inside values", "[s]\r\nk==v=w\r\n", {}},
        {"only blank lines", "\r\n\r\n  \r\n", {{"s", "k"}}},
        {"a section without keys", "[s]\r\n[t]\r\nk=1\r\n", {{"s", "k"}}},
    };
    TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own per case: the profile functions keep files they have read in a cache.
        const std::string file = folder.File("case" + std::to_string(++n) + ".ini");
        WriteBytes(file, c.bytes);
        const Oracle oracle{file};
        const TIniFile ini(WideFromAnsi(file));

        const std::vector<std::string> sections = oracle.Sections();
        EXPECT_EQ(ini.ReadSections(), sections);
        std::vector<Probe> probes = c.probes;
        std::vector<std::string> names;  // kept alive for the probes' pointers
        names.reserve(4096);
        for (const std::string& s : sections) {
            names.push_back(s);
            const char* section = names.back().c_str();
            probes.push_back({section, "nokey"});
            for (const std::string& k : oracle.Keys(s)) {
                names.push_back(k);
                probes.push_back({section, names.back().c_str()});
            }
        }
        for (const Probe& p : probes) {
            EXPECT_EQ(ini.ReadString(p.section, p.key, kDefault), oracle.Value(p.section, p.key))
                << "[" << p.section << "] " << p.key;
        }
    }
}

// The profile functions read a UTF-16 file and give its text through the ANSI code page; so does
// the settings unit. (Under Wine the code page is 1252: what it cannot hold reads as "?".)
TEST(ProfileOracle, UnicodeFilesReadAsTheProfileFunctionsReadThem)
{
    const Case cases[] = {
        {"plain, CR LF", Utf16Bytes(L"[config]\r\nrbnmodem=0\r\nrbnlan=1\r\n[h.example]\r\nip=10.0.0.1\r\n"),
         {{"h.example", "none"}, {"CONFIG", "RBNLAN"}}},
        {"characters of the code page", Utf16Bytes(L"[\u00C9t\u00E9]\r\nk\u00FC=\u00E9\u20AC\u00FF\r\n"),
         {{"\xC9t\xE9", "k\xFC"}, {"\xE9t\xE9", "k\xFC"}, {"\xC9T\xC9", "K\xDC"}}},
        // Only in values: a name the code page cannot hold lists as "?", which the profile
        // functions then match to no name, while the settings unit matches it.
        {"characters beyond it", Utf16Bytes(L"[s]\r\nk=\u65E5\u672C \U0001F600 x\r\n;\u4E2D\r\n"),
         {{"??", "k"}}},
        {"comments, quotes and blanks", Utf16Bytes(L"; \u00E9 note\r\n[s]\r\n  k  =  \"  v  \"  \r\nq='w'\r\n"), {}},
        {"LF and CR line ends", Utf16Bytes(L"[s]\nk=v\n\r[t]\rk=w"), {}},
        {"empty after the mark", Utf16Bytes(L""), {{"s", "k"}}},
    };
    TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder.File("unicode" + std::to_string(++n) + ".ini");
        WriteBytes(file, c.bytes);
        const Oracle oracle{file};
        const TIniFile ini(WideFromAnsi(file));
        EXPECT_FALSE(ini.Unreadable());
        EXPECT_TRUE(ini.Utf16());
        const std::vector<std::string> sections = oracle.Sections();
        EXPECT_EQ(ini.ReadSections(), sections);
        for (const Probe& p : c.probes)
            EXPECT_EQ(ini.ReadString(p.section, p.key, kDefault), oracle.Value(p.section, p.key))
                << "[" << p.section << "] " << p.key;
        for (const std::string& s : sections)
            for (const std::string& k : oracle.Keys(s))
                EXPECT_EQ(ini.ReadString(s, k, kDefault), oracle.Value(s, k)) << "[" << s << "] " << k;
    }
    // An odd last byte: Wine's profile functions read it with whatever byte follows it in their
    // buffer (seen as "vx" and as "v?" from run to run), so they are no oracle for it. The settings
    // unit reads it as a character of its own, the missing half zero, as the file's other bytes.
    const std::string odd = folder.File("unicode-odd.ini");
    WriteBytes(odd, Utf16Bytes(L"[s]\r\nk=v") + "x");
    const TIniFile ini(WideFromAnsi(odd));
    EXPECT_FALSE(ini.Unreadable());
    EXPECT_TRUE(ini.Utf16());
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"s"});
    EXPECT_EQ(ini.ReadString("s", "k", kDefault), "vx");
}

}  // namespace
