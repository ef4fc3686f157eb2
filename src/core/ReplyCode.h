#pragma once
// The reply code that the service puts into the title of its page, and what it means.
#include <optional>
#include <string>

// The upper-cased text between the first "<TITLE>" and the next "</TITLE>" (to the end of the
// body when no "</TITLE>" follows), untrimmed. A body without "<TITLE>" carries no code and gives
// an empty one: the message then stays as it was and the host is not counted as updated.
std::string ExtractReplyCode(const std::string& body);

// The message of a known code, by exact equality; nullopt leaves the message unchanged.
std::optional<std::string> MessageForCode(const std::string& code, const std::string& currentAddress);

// The host counts as updated when "1015" occurs anywhere in the code.
bool CodeMeansUpdated(const std::string& code);
