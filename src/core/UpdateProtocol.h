#pragma once
// The update service's protocol, apart from any window or socket: the request for one host, the
// reply code in the title of the page that comes back, and what a reply or a failure means for
// the host: the message its row shows, its status, and which of its values are recorded.
//
//   if (!SendsRequest(address)) outcome = LoopbackOutcome(previous);       // nothing is sent
//   else try { outcome = ReplyOutcome(http.Get(base + UpdateTarget(entry, password, address)),
//                                     previous, address); }
//        catch (...) { outcome = FailureOutcome(UpdateFailure::Request, previous); }
//   record: outcome.Recorded(entry, address, now), the fields outcome.RecordedFields()
#include "core/HostEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kUpdatePath[] = "/cgi-bin/cgi_updateip.exe";

// The messages of failures; the service's own come from the reply code.
inline constexpr char kErrorConnecting[] = "Error Connecting To Server";
// Failures that are not the network's: each says what to do, and nothing is sent.
inline constexpr char kUpdateHostInvalid[] = "Update host setting is invalid - check updatehost in ORBU.INI";
inline constexpr char kPasswordUnreadable[] =
    "Password cannot be read on this account - edit the host and enter the password again";

// The path and the query of the update request: accountname, password, hostname, domainname and
// ipaddress, in this order, each value percent-encoded. The values are the entry's account, host
// name and domain, the password turned back from its stored form, and the current address.
std::string UpdateTarget(const HostEntry& entry, std::string_view password, std::string_view address);

// The loopback placeholder means no address is known: nothing is sent for it.
bool SendsRequest(std::string_view address);

// The upper-cased text between the first "<TITLE>" and the next "</TITLE>" (to the end of the
// body when no "</TITLE>" follows), untrimmed. A body without "<TITLE>" carries no code and gives
// an empty one: the message then stays as it was and the host is not counted as updated.
std::string ExtractReplyCode(const std::string& body);

// The message of a known code, by exact equality; nullopt leaves the message unchanged.
std::optional<std::string> MessageForCode(const std::string& code, const std::string& currentAddress);

// The host counts as updated when "1015" occurs anywhere in the code.
bool CodeMeansUpdated(const std::string& code);

enum class UpdateFailure {
    Request,             // any failure of the request: connecting, sending, the reply's status
    UpdateHostInvalid,   // the updatehost setting names no endpoint; nothing sent
    PasswordUnreadable,  // the stored password cannot be turned back; nothing sent
    Abandoned,           // the program quits while the reply is awaited
};

// What one exchange leaves for its host.
struct UpdateOutcome {
    enum class Kind {
        Loopback,   // nothing sent: the host is only marked updated; its row stays as it was
        Reply,      // the service answered; code holds its reply code
        Failed,     // the request failed or could not be made
        Abandoned,  // nothing is shown and nothing recorded: the host keeps its last record
    };
    Kind kind = Kind::Abandoned;
    std::string code;     // the reply code; empty without a reply
    std::string message;  // the host's message afterwards (the one before when nothing set it)
    bool updated = false;

    // The row takes the status and the message (a reply or a failure).
    bool ShowsResult() const { return kind == Kind::Reply || kind == Kind::Failed; }
    // The values of the host's record this outcome writes, in the order written; none when
    // abandoned.
    std::vector<HostField> RecordedFields() const;
    // The entry with this outcome recorded: the address sent, the time of the try, the message
    // (when a result is shown) and the updated flag; unchanged when abandoned.
    HostEntry Recorded(HostEntry entry, const std::string& address, double now) const;
    bool operator==(const UpdateOutcome&) const = default;
};

// previousMessage: the host's message before the exchange, which stays where nothing sets it.
UpdateOutcome LoopbackOutcome(const std::string& previousMessage);
// A reply with a status from 200 to 299 and this body.
UpdateOutcome ReplyOutcome(const std::string& body, const std::string& previousMessage, const std::string& address);
UpdateOutcome FailureOutcome(UpdateFailure failure, const std::string& previousMessage);
