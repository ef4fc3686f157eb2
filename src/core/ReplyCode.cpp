/*
 * Pulls a code out of a reply page's title, words a message for it and tells whether it means
 * success; the functions share no state.
 */
#include "core/ReplyCode.h"

#include "core/Ascii.h"

std::string ExtractReplyCode(const std::string& body)
{
    static const std::string open = "<TITLE>";
    static const std::string close = "</TITLE>";
    // Only a-z become A-Z, so the body's other bytes are never reinterpreted.
    const std::string upper = ascii::ToUpper(body);
    const size_t start = upper.find(open);
    if (start == std::string::npos) return {};
    const size_t from = start + open.size();
    const size_t end = upper.find(close, from);
    // For "<title>1015 ok</title>" this gives "1015 OK": the slice comes from the upper-cased
    // copy, so the code's own letters are upper case too.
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
