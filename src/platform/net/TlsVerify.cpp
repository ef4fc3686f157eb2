/*
 * Decides whether a TLS server's certificate is accepted for a host, and turns Windows status
 * codes into readable reasons. The check builds a chain, reads the chain's own error bits, then
 * runs the SSL policy, which also compares the host name; the first failure ends it with
 * ETlsError. A name mismatch gets one more chance when the host is a dotted IPv4 address that the
 * certificate lists. The crypt32 functions come from one table filled on first use, so callers
 * test its entries before calling them.
 */
#include "platform/net/TlsVerify.h"

#include "core/Address.h"
#include "platform/SystemError.h"
#include "platform/SystemLibrary.h"
#include "platform/net/TlsChannel.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Pads to eight digits, so CERT_E_UNTRUSTEDROOT reads 0x800B0109. The text with its terminator
// takes 11 of the 16 bytes.
std::string Hex(long status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

std::wstring Wide(const std::string& text) {
    // Host names are ASCII (the setting's parser allows nothing else).
    return std::wstring(text.begin(), text.end());
}

// crypt32 is loaded at the first certificate check, its functions found once.
TSystemLibrary gCrypt32(L"crypt32.dll");

// The member types come from the wincrypt.h declarations, so each looked-up pointer keeps the
// right signature and calling convention.
struct Crypt32 {
    decltype(&CertGetCertificateChain) GetChain;
    decltype(&CertFreeCertificateChain) FreeChain;
    decltype(&CertVerifyCertificateChainPolicy) VerifyPolicy;
    decltype(&CertFindExtension) FindExtension;
    decltype(&CryptDecodeObjectEx) DecodeObject;
    decltype(&CertFreeCertificateContext) FreeContext;
    Crypt32() {
        gCrypt32.Find(GetChain, "CertGetCertificateChain");
        gCrypt32.Find(FreeChain, "CertFreeCertificateChain");
        gCrypt32.Find(VerifyPolicy, "CertVerifyCertificateChainPolicy");
        gCrypt32.Find(FindExtension, "CertFindExtension");
        gCrypt32.Find(DecodeObject, "CryptDecodeObjectEx");
        gCrypt32.Find(FreeContext, "CertFreeCertificateContext");
    }
};

const Crypt32& Crypt() {
    // A function-local static: the lookups run at the first call, not at program start, and only
    // once even if threads race to it.
    static const Crypt32 functions;
    return functions;
}

// Calls FreeChain without testing it, so a ChainPtr may only be made once the table is known to
// have that function, as VerifyServerCertificate does.
struct ChainDeleter {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { Crypt().FreeChain(chain); }
};
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

// Why the chain engine refused the chain, from its error bits; empty when it found nothing.
std::string ChainReason(PCCERT_CHAIN_CONTEXT chain) {
    // Several bits can be set at once and the tests below run in order, so an expired certificate
    // with an untrusted root is reported as expired.
    const DWORD e = chain->TrustStatus.dwErrorStatus;
    // Revocation cannot be asked about without the network of a CA; it is not checked.
    const DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    // With just the two revocation bits set, the masked value is 0 and the chain passes; any other
    // bit, even one without a text below, refuses it.
    if ((e & ~ignored) == 0) return {};
    if (e & CERT_TRUST_IS_NOT_TIME_VALID) return "it has expired or is not valid yet";
    if (e & CERT_TRUST_IS_REVOKED) return "it has been revoked";
    if (e & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return "a signature in its chain is not valid";
    if (e & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "it is not meant for a server";
    // A chain of one element that signed itself gets the more telling text; a longer chain ending
    // in an unknown root gets the general one.
    if (e & CERT_TRUST_IS_UNTRUSTED_ROOT) {
        const CERT_SIMPLE_CHAIN* simple = chain->cChain ? chain->rgpChain[0] : nullptr;
        if (simple && simple->cElement == 1 && (simple->rgpElement[0]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED))
            return "it is self-signed";
        return "its root is not trusted";
    }
    if (e & CERT_TRUST_IS_PARTIAL_CHAIN) return "its chain does not lead to a trusted root";
    return "the chain engine reports " + Hex(static_cast<long>(e));
}

// Words the policy's verdict like ChainReason does. Codes without a text of their own show their
// hex value, so the message still identifies them.
std::string PolicyReason(long error) {
    switch (error) {
    case CERT_E_EXPIRED: return "it has expired or is not valid yet";
    case CERT_E_CN_NO_MATCH: return "it is made out to another host name";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT: return "its root is not trusted";
    case CERT_E_CHAINING: return "its chain does not lead to a trusted root";
    case CERT_E_WRONG_USAGE: return "it is not meant for a server";
    case CERT_E_REVOKED: return "it has been revoked";
    case TRUST_E_CERT_SIGNATURE: return "a signature in its chain is not valid";
    default: return "the SSL policy refuses it (" + Hex(error) + ")";
    }
}

// The four bytes of a dotted IPv4 address.
bool ParseIPv4(const std::string& host, BYTE out[4]) {
    // The loop below does no checking of its own and takes every character other than a dot for a
    // digit, so it relies on this test.
    if (!IsDottedIPv4(host)) return false;
    unsigned part = 0, index = 0;
    for (char c : host) {
        if (c == '.') {
            out[index++] = static_cast<BYTE>(part);
            part = 0;
        } else {
            part = part * 10 + static_cast<unsigned>(c - '0');
        }
    }
    // No dot follows the last part, so it is stored here; three dots have brought index to 3.
    out[index] = static_cast<BYTE>(part);
    return index == 3;
}

// A server reached by its address is matched against the certificate's IP address entries
// (Wine's SSL policy compares DNS names only). Only an exact entry counts.
bool HasIpAddressEntry(PCCERT_CONTEXT certificate, const std::string& host) {
    BYTE address[4];
    if (!ParseIPv4(host, address)) return false;
    const CERT_INFO* info = certificate->pCertInfo;
    const Crypt32& crypt = Crypt();
    if (!crypt.FindExtension || !crypt.DecodeObject) return false;
    // IP address entries live in the subject alternative name extension; a certificate without it
    // cannot match.
    PCERT_EXTENSION ext = crypt.FindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (!ext) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    // With the alloc flag the decoder allocates the result itself and writes its address to names,
    // hence the pointer to a pointer and the LocalFree below.
    if (!crypt.DecodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData,
                            CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        // The length is tested before the memcmp, so a 16-byte IPv6 entry is passed over and
        // exactly four bytes are compared.
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
                std::memcmp(entry.IPAddress.pbData, address, 4) == 0;
    }
    // The entries belong to this block, so it is freed only after the last comparison.
    LocalFree(names);
    return found;
}

}  // namespace

void FreeCertificate(PCCERT_CONTEXT certificate) {
    if (certificate && Crypt().FreeContext) Crypt().FreeContext(certificate);
}

ErrorCause StatusCause(long status) { return SystemCause(static_cast<unsigned long>(status)); }

// The hex code stays in the text even when a phrase is known, since several failures can share one
// status.
std::string TlsStatusText(long status) {
    const char* name = nullptr;
    switch (status) {
    case SEC_E_ALGORITHM_MISMATCH: name = "no protocol version or cipher in common"; break;
    case SEC_E_ILLEGAL_MESSAGE: name = "the server sent a message that is not TLS"; break;
    case SEC_E_INVALID_TOKEN: name = "the server's bytes are not a valid TLS message"; break;
    case SEC_E_INTERNAL_ERROR: name = "the TLS layer refused the server's reply (an old protocol, for one)"; break;
    case SEC_E_UNSUPPORTED_FUNCTION: name = "the server asks for something the TLS layer does not do"; break;
    case SEC_E_MESSAGE_ALTERED: name = "a record was altered on the way"; break;
    case SEC_E_DECRYPT_FAILURE: name = "a record could not be decrypted"; break;
    case SEC_E_WRONG_PRINCIPAL: name = "the server's certificate is for another name"; break;
    case SEC_E_CERT_EXPIRED: name = "the server's certificate has expired"; break;
    case SEC_E_UNTRUSTED_ROOT: name = "the server's certificate has an untrusted root"; break;
    case SEC_E_NO_CREDENTIALS: name = "no credentials for TLS"; break;
    case SEC_E_SECPKG_NOT_FOUND: name = "the TLS security package is missing"; break;
    default: break;
    }
    return name ? std::string(name) + " (" + Hex(status) + ")" : "status " + Hex(status);
}

void VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::string& host) {
    const std::string refused = "Certificate of " + host + " refused: ";
    if (!certificate) throw ETlsError(refused + "the server sent none.");

    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The chain must be good for server authentication; otherwise the engine sets the usage bit
    // that ChainReason reports.
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    const Crypt32& crypt = Crypt();
    // FreeChain is required up front too, because the chain built below could not be released
    // without it.
    if (!crypt.GetChain || !crypt.FreeChain || !crypt.VerifyPolicy) {
        const ErrorCause cause = gCrypt32.MissingCause();
        throw ETlsError(refused + "no chain could be built (" + Hex(static_cast<long>(cause.Code)) + ").", cause);
    }
    PCCERT_CHAIN_CONTEXT raw = nullptr;
    // The certificates the server sent (its store) may complete the chain; the roots are the user's.
    if (!crypt.GetChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &raw) || !raw) {
        const ErrorCause cause = LastSystemCause();
        throw ETlsError(refused + "no chain could be built (" + Hex(static_cast<long>(cause.Code)) + ").", cause);
    }
    // Owned from here on, so the chain is freed on every return and throw below.
    ChainPtr chain(raw);

    // Runs before the policy, so by the time a name mismatch can be overruled the dates,
    // signatures and root have already passed.
    if (std::string reason = ChainReason(chain.get()); !reason.empty()) throw ETlsError(refused + reason + ".");

    std::wstring name = Wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The structure only points into name, which therefore has to live until VerifyPolicy has
    // returned.
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // A true result means only that the policy could be evaluated; its verdict is in
    // status.dwError, read below.
    if (!crypt.VerifyPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
        const ErrorCause cause = LastSystemCause();
        throw ETlsError(refused + "the SSL policy could not be checked (" + Hex(static_cast<long>(cause.Code)) + ").",
                        cause);
    }
    const long error = static_cast<long>(status.dwError);
    if (error == 0) return;
    // Only a name mismatch can be overruled, and only by an exact address entry; every other
    // policy error still throws.
    if (error == CERT_E_CN_NO_MATCH && HasIpAddressEntry(certificate, host)) return;
    throw ETlsError(refused + PolicyReason(error) + ".", StatusCause(error));
}
