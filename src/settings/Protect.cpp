/*
 * Turns a password into marked base64 text with CryptProtectData and back with CryptUnprotectData.
 * ProtectPassword encrypts, encodes and puts the mark in front; UnprotectPassword looks for the
 * mark first and hands back unchanged a value without it. Both take their function from the one
 * library object and receive the result in a CryptBlob, whose destructor frees it on every way
 * out, a throw included.
 */
#include "settings/Protect.h"

#include "core/Base64.h"
#include "core/Exception.h"
#include "platform/SystemError.h"
#include "platform/SystemLibrary.h"
#include "platform/Win.h"

#include <wincrypt.h>

#include <optional>

namespace {

const char kMark[] = "dpapi:";
// Less the closing zero that sizeof counts: 6, the offset at which the base64 begins.
constexpr size_t kMarkLength = sizeof kMark - 1;

// crypt32 is loaded the first time a password is protected or read back, not at the start.
TSystemLibrary gCrypt32(L"crypt32.dll");

decltype(&CryptProtectData) ProtectFunction() {
    // Looked up once; a null result is kept as well, so a failed lookup is not tried again.
    static const auto protect = gCrypt32.Function<decltype(&CryptProtectData)>("CryptProtectData");
    return protect;
}

decltype(&CryptUnprotectData) UnprotectFunction() {
    static const auto unprotect = gCrypt32.Function<decltype(&CryptUnprotectData)>("CryptUnprotectData");
    return unprotect;
}

// The output blob of the Crypt functions, freed with LocalFree; wiped first when it holds a secret.
class CryptBlob {
public:
    explicit CryptBlob(bool secret) : FSecret(secret) {}
    CryptBlob(const CryptBlob&) = delete;
    CryptBlob& operator=(const CryptBlob&) = delete;
    ~CryptBlob()
    {
        // Null when no call has filled the blob, as when the lookup failed and the caller throws.
        if (!FBlob.pbData) return;
        if (FSecret) SecureZeroMemory(FBlob.pbData, FBlob.cbData);
        LocalFree(FBlob.pbData);
    }
    DATA_BLOB* Out() { return &FBlob; }
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(FBlob.pbData), FBlob.cbData); }

private:
    DATA_BLOB FBlob{0, nullptr};
    bool FSecret;
};

} // namespace

// A value shorter than the mark compares unequal and does not throw.
bool IsProtected(const std::string& stored) { return stored.compare(0, kMarkLength, kMark) == 0; }

std::string ProtectPassword(const std::string& plain)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    CryptBlob out(false);
    const auto protect = ProtectFunction();
    if (!protect) throw Exception("The password cannot be protected", gCrypt32.MissingCause());
    // No description: the blob carries it in the clear.
    if (!protect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.Out())) {
        ErrorCause cause = LastSystemCause();
        throw Exception("The password cannot be protected", cause);
    }
    return kMark + Base64Encode(out.Bytes());
}

std::string UnprotectPassword(const std::string& stored)
{
    if (!IsProtected(stored)) return stored;
    std::optional<std::string> blob = Base64Decode(std::string_view(stored).substr(kMarkLength));
    // A mark with nothing usable behind it ends here, before any system call, so there is no cause
    // to pass on.
    if (!blob || blob->empty()) throw EPasswordUnreadable();
    DATA_BLOB in{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
    CryptBlob out(true);
    const auto unprotect = UnprotectFunction();
    if (!unprotect) throw EPasswordUnreadable(gCrypt32.MissingCause());
    if (!unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.Out()))
        throw EPasswordUnreadable(LastSystemCause());
    return out.Bytes();
}
