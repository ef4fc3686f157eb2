#pragma once
// The password at rest: encrypted for the current user with the platform's data protection and
// stored as "dpapi:" followed by the base64 of the blob. A value without that mark is a plain
// password (or the default "none") and is used as it stands.
#include "core/Exception.h"

#include <string>

// A protected value that does not decode or decrypt: damaged, or written for another user or on
// another machine. When the decryption refused it, the system's error is the cause.
class EPasswordUnreadable : public Exception {
public:
    explicit EPasswordUnreadable(ErrorCause cause = {})
        : Exception("The stored password cannot be read", std::move(cause)) {}
};

// Throws Exception("The password cannot be protected"), with the system's cause, when the data
// protection refuses.
std::string ProtectPassword(const std::string& plain);
// Throws EPasswordUnreadable for a protected value that cannot be turned back.
std::string UnprotectPassword(const std::string& stored);
bool IsProtected(const std::string& stored);
