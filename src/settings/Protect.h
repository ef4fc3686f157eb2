#pragma once
// The password at rest: encrypted for the current user with the platform's data protection and
// stored as "dpapi:" followed by the base64 of the blob. A value without that mark is a plain
// password (or the default "none") and is used as it stands.
#include <string>

std::string ProtectPassword(const std::string& plain);
// Throws Exception("The stored password cannot be read") when a protected value does not decode
// or decrypt (damaged, or written by another user or machine).
std::string UnprotectPassword(const std::string& stored);
bool IsProtected(const std::string& stored);
