/*
 * Follows one update exchange from the request to the stored result, without a network.
 * UpdateTarget turns a HostEntry, a password and an address into the request target. The end of
 * the exchange, be it a reply, a failure or the loopback address, becomes an UpdateOutcome, which
 * says what to show, which fields to record and what the entry looks like afterwards. Decoded and
 * QueryOf take a target apart again, so the encoding is checked by a round trip as well as against
 * literals.
 */
#include "core/UpdateProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(UpdateProtocol, ExtractsTheTitleOfTheBody)
{
    struct Case {
        // A zero byte has to survive in the last case, where splitting the literal keeps \0 from
        // joining the digits 15 into one octal escape.
        std::string body;
        std::string code;
    };
    const Case cases[] = {
        {"<html><title>1015</title></html>", "1015"},
        {"<HTML><TITLE>1002</TITLE></HTML>", "1002"},
        {"<TiTlE>1014</tItLe>", "1014"},
        {"<title> 1015</title>", " 1015"},                      // untrimmed
        {"<title>\r\n1015\r\n</title>", "\r\n1015\r\n"},
        {"<title>code abc</title>", "CODE ABC"},                 // the code is upper-cased too
        {"<title>1015", "1015"},                                 // no closing tag: to the end
        {"<title>1015</body></html>", "1015</BODY></HTML>"},
        {"<title></title>", ""},
        {"<title>1025</title><title>1015</title>", "1025"},      // the first title only
        {"</title><title>1002</title>", "1002"},                 // a close before the open is skipped
        {"<title>a<title>b</title>", "A<TITLE>B"},
        {"no title here 1015", ""},                              // no "<TITLE>": no code
        {"</TITLE>1015", ""},
        {"<title 1015</title>", ""},
        {"", ""},
        {"<title>10\0" "15</title>"s, "10\0" "15"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractReplyCode(c.body), c.code) << c.body;
    }
}

TEST(UpdateProtocol, MessagesByExactCodeAndStatusByContainment)
{
    struct Case {
        const char* code;
        std::optional<std::string> message;
        // True when 1015 occurs anywhere in the code: 10151 counts, 101 does not. The message
        // beside it needs the exact code, so the two columns can disagree.
        bool updated;
    };
    const Case cases[] = {
        {"1002", "Incorrect Password", false},
        {"1014", "Invalid Hostname", false},
        {"1015", "Host Now Points To 10.1.2.3", true},
        {"1025", "Account Not Yet Activated", false},
        {" 1015", std::nullopt, true},
        {"1015 ", std::nullopt, true},
        {"X1015X", std::nullopt, true},
        {"10151", std::nullopt, true},
        {"101", std::nullopt, false},
        {"1002 ", std::nullopt, false},
        {"", std::nullopt, false},
        {"9999", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageForCode(c.code, "10.1.2.3"), c.message) << '"' << c.code << '"';
        EXPECT_EQ(CodeMeansUpdated(c.code), c.updated) << '"' << c.code << '"';
    }
    EXPECT_EQ(MessageForCode("1015", ""), "Host Now Points To ");
}

// The query decoded as a server decodes it: %XX back to its byte.
std::string Decoded(const std::string& encoded)
{
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Asks for two characters after the percent sign: in "%41", 0 + 2 is below 3 and the
        // escape is read. With fewer left the sign is copied as it stands.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            // Base 16 turns E9 into 233, and the cast makes it the byte 0xE9. When no number can
            // be read, stoi throws, so a stray percent sign before other text fails the test.
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            // Passes the two digits; the step of the loop passes the percent sign.
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// name=value pairs of a target's query, in order, values decoded.
std::vector<std::pair<std::string, std::string>> QueryOf(const std::string& target)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Without a question mark find returns npos, and adding 1 wraps it to 0, so the whole target
    // would be taken for the query.
    std::string query = target.substr(target.find('?') + 1);
    size_t from = 0;
    for (;;) {
        const size_t amp = query.find('&', from);
        // Splitting comes before decoding. An encoded %26 or %3D is still plain text here, while a
        // bare & inside a value would show up as an extra pair.
        const std::string item = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        const size_t eq = item.find('=');
        // The marker tells a name without its equals sign from one with an empty value. It matches
        // no expected value, so a lost sign fails the comparison.
        pairs.emplace_back(item.substr(0, eq), eq == std::string::npos ? "<no =>" : Decoded(item.substr(eq + 1)));
        // Tested after the item is stored, so the last one is not lost, and a query ending in &
        // gives one more pair with an empty name.
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return pairs;
}

HostEntry Entry(std::string account, std::string stored, std::string hostname, std::string domain)
{
    // Address, time, message and flag stay at their defaults. Designated initializers must follow
    // the order in which HostEntry declares its members.
    return {.account = std::move(account),
            .password = std::move(stored),
            .hostname = std::move(hostname),
            .domain = std::move(domain)};
}

TEST(UpdateProtocol, TargetIsThePathAndTheFiveParametersEncoded)
{
    // The section's host name and domain are sent, not the halves of its key; the password given
    // is sent, not the stored form.
    const HostEntry entry = Entry("me@home", "dpapi:stored form", "home", "dns.example");
    // A blank becomes %20 and not a plus sign, and the byte 0xE9 is encoded as it stands, without
    // a conversion to UTF-8. Dots stay as they are.
    EXPECT_EQ(UpdateTarget(entry, "a&b=c#d e\\f\xE9", "10.0.0.1"),
              "/cgi-bin/cgi_updateip.exe?accountname=me%40home&password=a%26b%3Dc%23d%20e%5Cf%E9"
              "&hostname=home&domainname=dns.example&ipaddress=10.0.0.1");
    // The defaults of a section without keys, and an empty address: every key and its equals
    // sign are still sent.
    EXPECT_EQ(UpdateTarget(HostEntry{}, "none", ""),
              "/cgi-bin/cgi_updateip.exe?accountname=none&password=none&hostname=none&domainname=none&ipaddress=");
}

TEST(UpdateProtocol, EveryValueDecodesBackToItsBytes)
{
    // Whatever a value holds, it can neither end its parameter nor add one.
    const std::string awkward[] = {"a&b", "x=y", "#frag", "sp ace", "back\\slash", "plus+", "%41", "?q",
                                   "\xE9\xFF\x01", std::string("nul\0byte", 8), "", "~-._AZaz09"};
    // Among the values, "%41" shows that the percent sign is itself encoded, since sent bare it
    // would come back as A. The one with a zero byte is built with its length of 8, or it would
    // end after "nul".
    for (const std::string& v : awkward) {
        SCOPED_TRACE(v);
        // The entry's own password differs from every v, so sending it in place of the argument
        // would spoil the second pair.
        const std::string target = UpdateTarget(Entry(v, "stored", v, v), v, v);
        // A blank or line break would end the target within the request line, and # would start a
        // fragment.
        EXPECT_EQ(target.find_first_of(" #\r\n"), std::string::npos);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"accountname", v}, {"password", v}, {"hostname", v}, {"domainname", v}, {"ipaddress", v}};
        EXPECT_EQ(QueryOf(target), expected);
    }
}

TEST(UpdateProtocol, OnlyTheLoopbackPlaceholderSendsNothing)
{
    EXPECT_FALSE(SendsRequest("127.0.0.1"));
    // The match is exact: a blank on either side, a neighbouring address or an empty one still
    // sends a request.
    for (const char* address : {"", "10.0.0.1", "127.0.0.2", "127.0.0.1 ", " 127.0.0.1", "127.0.0.10"})
        EXPECT_TRUE(SendsRequest(address)) << '"' << address << '"';
}

// What one exchange leaves for a host whose message was "previous", current address 10.0.0.1.
TEST(UpdateProtocol, OutcomeOfEachCase)
{
    using Kind = UpdateOutcome::Kind;
    const std::string pointed = "Host Now Points To 10.0.0.1";
    struct Case {
        const char* name;
        UpdateOutcome outcome;
        Kind kind;
        std::string code;
        std::string message;
        bool updated;
    };
    auto reply = [](const std::string& body) { return ReplyOutcome(body, "previous", "10.0.0.1"); };
    // A code without a text of its own keeps the previous message, while the flag depends only on
    // 1015 being somewhere in the code. So "code 1015 here" counts as updated under the old
    // message, and a body of 1015 without a title has no code and does not. The loopback case
    // reports updated although nothing was sent.
    const Case cases[] = {
        {"1015 lower-case tags", reply("<html><title>1015</title></html>"), Kind::Reply, "1015", pointed, true},
        {"1002", reply("<HTML><TITLE>1002</TITLE></HTML>"), Kind::Reply, "1002", "Incorrect Password", false},
        {"1014", reply("<title>1014</title>"), Kind::Reply, "1014", "Invalid Hostname", false},
        {"1025", reply("<title>1025</title>"), Kind::Reply, "1025", "Account Not Yet Activated", false},
        {"blank before 1015", reply("<title> 1015</title>"), Kind::Reply, " 1015", "previous", true},
        {"more beside 1015", reply("<title>X1015X</title>"), Kind::Reply, "X1015X", "previous", true},
        {"no closing tag", reply("<title>code 1015 here"), Kind::Reply, "CODE 1015 HERE", "previous", true},
        {"no title", reply("1015"), Kind::Reply, "", "previous", false},
        {"unknown code", reply("<title>9999</title>"), Kind::Reply, "9999", "previous", false},
        {"empty body", reply(""), Kind::Reply, "", "previous", false},
        {"request failed", FailureOutcome(UpdateFailure::Request, "previous"), Kind::Failed, "",
         "Error Connecting To Server", false},
        {"updatehost invalid", FailureOutcome(UpdateFailure::UpdateHostInvalid, "previous"), Kind::Failed, "",
         "Update host setting is invalid - check updatehost in ORBU.INI", false},
        {"password unreadable", FailureOutcome(UpdateFailure::PasswordUnreadable, "previous"), Kind::Failed, "",
         "Password cannot be read on this account - edit the host and enter the password again", false},
        {"loopback", LoopbackOutcome("previous"), Kind::Loopback, "", "previous", true},
        {"abandoned", FailureOutcome(UpdateFailure::Abandoned, "previous"), Kind::Abandoned, "", "previous", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome.kind, c.kind);
        EXPECT_EQ(c.outcome.code, c.code);
        EXPECT_EQ(c.outcome.message, c.message);
        // An abandoned exchange records nothing, so its flag has no effect and is left open; the
        // false in that row is not compared.
        if (c.kind != Kind::Abandoned) {
            EXPECT_EQ(c.outcome.updated, c.updated);
        }
        // Loopback and Abandoned show nothing, although both carry a message.
        EXPECT_EQ(c.outcome.ShowsResult(), c.kind == Kind::Reply || c.kind == Kind::Failed);
    }
}

// Which values each kind of outcome records, in the order they are written, and what they become.
TEST(UpdateProtocol, WhatIsRecordedWhen)
{
    using F = HostField;
    HostEntry before = Entry("acct", "dpapi:x", "home", "dns.example");
    // Address and time differ from those passed to Recorded below, so a field left alone can be
    // told from one written.
    before.ip = "10.9.9.9";
    before.lastTry = 45000.25;
    before.message = "previous";
    before.updated = false;
    struct Case {
        const char* name;
        UpdateOutcome outcome;
        std::vector<HostField> fields;
        std::string ip, message;
        double lastTry;
        bool updated;
    };
    const std::vector<HostField> full = {F::Ip, F::LastTry, F::Message, F::Updated};
    // The loopback outcome carries "other text" while the entry holds "previous". Message is not
    // among its recorded fields, so the text of the entry must survive.
    const Case cases[] = {
        {"reply 1015", ReplyOutcome("<title>1015</title>", "previous", "10.0.0.1"), full, "10.0.0.1",
         "Host Now Points To 10.0.0.1", 46000.5, true},
        // The unchanged message is written too.
        {"unknown code", ReplyOutcome("<title>1</title>", "previous", "10.0.0.1"), full, "10.0.0.1", "previous",
         46000.5, false},
        {"failure", FailureOutcome(UpdateFailure::Request, "previous"), full, "10.0.0.1",
         "Error Connecting To Server", 46000.5, false},
        // "updated" first, and no message.
        {"loopback", LoopbackOutcome("other text"), {F::Updated, F::Ip, F::LastTry}, "10.0.0.1", "previous", 46000.5,
         true},
        {"abandoned", FailureOutcome(UpdateFailure::Abandoned, "previous"), {}, "10.9.9.9", "previous", 45000.25,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome.RecordedFields(), c.fields);
        // All cases share the one entry, so Recorded has to return a changed copy and leave its
        // argument as it was.
        HostEntry after = c.outcome.Recorded(before, "10.0.0.1", 46000.5);
        EXPECT_EQ(after.ip, c.ip);
        EXPECT_EQ(after.message, c.message);
        // Exact comparison works here because quarters and halves have an exact form in a double.
        EXPECT_EQ(after.lastTry, c.lastTry);
        EXPECT_EQ(after.updated, c.updated);
        // What the exchange never writes stays.
        EXPECT_EQ(after.account, before.account);
        EXPECT_EQ(after.password, before.password);
        EXPECT_EQ(after.hostname, before.hostname);
        EXPECT_EQ(after.domain, before.domain);
    }
}

TEST(UpdateProtocol, AnEntryStartsAtTheDefaultsOfAMissingKey)
{
    // The four names are the word none, not empty, and UpdateTarget sends them like any other
    // value. The default address is the one for which SendsRequest says no.
    const HostEntry e;
    EXPECT_EQ(e.account, "none");
    EXPECT_EQ(e.password, "none");
    EXPECT_EQ(e.hostname, "none");
    EXPECT_EQ(e.domain, "none");
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_EQ(e.lastTry, 0.0);
    EXPECT_EQ(e.message, "");
    EXPECT_FALSE(e.updated);
}

} // namespace
