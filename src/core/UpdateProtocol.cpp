/*
 * Builds the query that reports an address for one host and turns what came back, or the lack of
 * it, into an UpdateOutcome. A reply body goes through ExtractReplyCode, whose result feeds both
 * the message lookup and the updated test; the loopback case and failures get their outcomes
 * without a body. The outcome's kind then decides which fields of the host entry change. All
 * functions work on their arguments alone, so the caller supplies the previous message, the
 * address and the time.
 */
#include "core/UpdateProtocol.h"

#include "core/Address.h"
#include "core/Ascii.h"
#include "core/Url.h"

std::string UpdateTarget(const HostEntry& entry, std::string_view password, std::string_view address)
{
    // The stored names and the query's differ for the account and the domain.
    return std::string(kUpdatePath) + "?accountname=" + http::PercentEncodeQueryComponent(entry.account) +
           "&password=" + http::PercentEncodeQueryComponent(password) +
           "&hostname=" + http::PercentEncodeQueryComponent(entry.hostname) +
           "&domainname=" + http::PercentEncodeQueryComponent(entry.domain) +
           "&ipaddress=" + http::PercentEncodeQueryComponent(address);
}

bool SendsRequest(std::string_view address) { return address != kLoopbackPlaceholder; }

std::string ExtractReplyCode(const std::string& body)
{
    static const std::string open = "<TITLE>";
    static const std::string close = "</TITLE>";
    // Only a-z become A-Z, so the body's other bytes are never reinterpreted.
    const std::string upper = ascii::ToUpper(body);
    const size_t start = upper.find(open);
    if (start == std::string::npos) return {};
    const size_t from = start + open.size();
    // The search starts behind the opening tag, so a stray closing tag earlier in the body cannot
    // end the code.
    const size_t end = upper.find(close, from);
    return upper.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::optional<std::string> MessageForCode(const std::string& code, const std::string& currentAddress)
{
    if (code == "1002") return "Incorrect Password";
    if (code == "1014") return "Invalid Hostname";
    if (code == "1015") return "Host Now Points To " + currentAddress;
    if (code == "1025") return "Account Not Yet Activated";
    return std::nullopt;
}

bool CodeMeansUpdated(const std::string& code) { return code.find("1015") != std::string::npos; }

std::vector<HostField> UpdateOutcome::RecordedFields() const
{
    switch (kind) {
    case Kind::Loopback:
        // Message is left out because a loopback outcome only carries the previous one along.
        return {HostField::Updated, HostField::Ip, HostField::LastTry};
    case Kind::Reply:
    case Kind::Failed:
        return {HostField::Ip, HostField::LastTry, HostField::Message, HostField::Updated};
    case Kind::Abandoned:
        break;
    }
    return {};
}

HostEntry UpdateOutcome::Recorded(HostEntry entry, const std::string& address, double now) const
{
    // Must agree with RecordedFields: a field changed here but not listed there would differ
    // between the entry and its record.
    if (kind == Kind::Abandoned) return entry;
    entry.ip = address;
    entry.lastTry = now;
    if (ShowsResult()) entry.message = message;
    entry.updated = updated;
    return entry;
}

UpdateOutcome LoopbackOutcome(const std::string& previousMessage)
{
    return {UpdateOutcome::Kind::Loopback, {}, previousMessage, true};
}

UpdateOutcome ReplyOutcome(const std::string& body, const std::string& previousMessage, const std::string& address)
{
    // The message by equality with a known code, the status by containment: a code with more
    // around the number updates the host and leaves its message as it was.
    std::string code = ExtractReplyCode(body);
    std::string message = MessageForCode(code, address).value_or(previousMessage);
    // Taken before the next line moves code away; a moved-from string has no dependable content.
    const bool updated = CodeMeansUpdated(code);
    return {UpdateOutcome::Kind::Reply, std::move(code), std::move(message), updated};
}

UpdateOutcome FailureOutcome(UpdateFailure failure, const std::string& previousMessage)
{
    switch (failure) {
    case UpdateFailure::Request:
        return {UpdateOutcome::Kind::Failed, {}, kErrorConnecting, false};
    case UpdateFailure::UpdateHostInvalid:
        return {UpdateOutcome::Kind::Failed, {}, kUpdateHostInvalid, false};
    case UpdateFailure::PasswordUnreadable:
        return {UpdateOutcome::Kind::Failed, {}, kPasswordUnreadable, false};
    case UpdateFailure::Abandoned:
        break;
    }
    // The false flag never reaches an entry, since Recorded returns early for this kind.
    return {UpdateOutcome::Kind::Abandoned, {}, previousMessage, false};
}
