#include "platform/net/TlsChannel.h"

#include "platform/SystemError.h"
#include "platform/SystemLibrary.h"
#include "platform/net/TlsVerify.h"

#include <schannel.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A handshake is a few round trips; a server that keeps it going longer, or sends more than a
// long certificate chain's worth of bytes, is not finishing it.
constexpr int kMaxHandshakeRounds = 32;
constexpr std::size_t kMaxHandshakeBytes = 256 * 1024;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// secur32 is loaded at the first TLS connection; every SSPI call goes through its function table.
// nullptr when the library, its entry point or one of the functions used here is missing.
const SecurityFunctionTableA* LoadSspi() {
    static TSystemLibrary secur32(L"secur32.dll");
    auto init = secur32.Function<decltype(&InitSecurityInterfaceA)>("InitSecurityInterfaceA");
    const SecurityFunctionTableA* table = init ? init() : nullptr;
    if (!table || !table->AcquireCredentialsHandleA || !table->InitializeSecurityContextA ||
        !table->DeleteSecurityContext || !table->ApplyControlToken || !table->QueryContextAttributesA ||
        !table->FreeContextBuffer || !table->EncryptMessage || !table->DecryptMessage)
        return nullptr;
    return table;
}

// Asked once; a channel calls it only after SharedCredentials found it.
const SecurityFunctionTableA* Sspi() {
    static const SecurityFunctionTableA* const table = LoadSspi();
    return table;
}

// One credentials handle for the process, so Schannel can resume sessions across connections.
// Kept until the process ends: a client torn down late still finds it valid.
CredHandle* SharedCredentials() {
    static std::mutex lock;
    static CredHandle handle;
    static bool acquired = false;
    std::lock_guard<std::mutex> hold(lock);
    if (acquired) return &handle;
    const SecurityFunctionTableA* sspi = Sspi();
    if (!sspi)
        throw ETlsError("TLS is not available: " + TlsStatusText(SEC_E_SECPKG_NOT_FOUND) + ".",
                        StatusCause(SEC_E_SECPKG_NOT_FOUND));
    // SCHANNEL_CRED's enabled protocols are honoured by every Windows from 7 on and by Wine;
    // Wine 8 takes the newer SCH_CREDENTIALS but ignores its disabled protocols and would
    // agree to TLS 1.0.
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // We check the certificate ourselves (TlsVerify), and we have no client certificate.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS status = sspi->AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                                             nullptr, &cred, nullptr, nullptr, &handle, &expiry);
    if (status != SEC_E_OK) throw ETlsError("TLS is not available: " + TlsStatusText(status) + ".", StatusCause(status));
    acquired = true;
    return &handle;
}

bool ReadableNow(SOCKET s) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) == 1;
}

bool SendRaw(SOCKET s, const char* data, std::size_t size) {
    while (size > 0) {
        int n = send(s, data, static_cast<int>(std::min<std::size_t>(size, 65536)), 0);
        if (n == SOCKET_ERROR || n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

const char* ProtocolName(DWORD protocol) {
    if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLS 1.3";
    if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLS 1.2";
    if (protocol & SP_PROT_TLS1_1_CLIENT) return "TLS 1.1";
    if (protocol & SP_PROT_TLS1_0_CLIENT) return "TLS 1.0";
    if (protocol & SP_PROT_SSL3_CLIENT) return "SSL 3.0";
    return "an unknown protocol";
}

}  // namespace

TTlsChannel::TTlsChannel(SOCKET socket) : FSocket(socket) {}

TTlsChannel::~TTlsChannel() {
    if (FHasContext) Sspi()->DeleteSecurityContext(&FContext);
}

void TTlsChannel::SendToken(const SecBuffer& token) {
    if (!token.pvBuffer) return;
    bool sent = token.cbBuffer == 0 || SendRaw(FSocket, static_cast<const char*>(token.pvBuffer), token.cbBuffer);
    Sspi()->FreeContextBuffer(token.pvBuffer);
    if (!sent) throw ETlsError("the connection failed while the handshake was sent");
}

void TTlsChannel::Handshake(const std::string& host, const std::function<void()>& wait) {
    const std::string failed = "TLS handshake with " + host + " failed: ";
    CredHandle* credentials = FCredentials = SharedCredentials();
    DWORD flags = kContextFlags;

    auto readMore = [&] {
        if (FCipher.size() > kMaxHandshakeBytes) throw ETlsError(failed + "the server sends no end to it.");
        wait();
        char buffer[16384];
        int n = recv(FSocket, buffer, sizeof buffer, 0);
        if (n == 0) throw ETlsError(failed + "the server closed the connection in the middle of it.");
        if (n == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            throw ETlsError(failed + "the connection broke (socket error " + std::to_string(error) + ").",
                            SystemCause(static_cast<unsigned long>(error)));
        }
        FCipher.insert(FCipher.end(), buffer, buffer + n);
    };

    try {
        for (int round = 0;; ++round) {
            if (round >= kMaxHandshakeRounds) throw ETlsError(failed + "the server sends no end to it.");
            SecBuffer in[2] = {{static_cast<ULONG>(FCipher.size()), SECBUFFER_TOKEN, FCipher.data()},
                               {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
            SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
            ULONG granted = 0;
            TimeStamp expiry;
            SECURITY_STATUS status = Sspi()->InitializeSecurityContextA(
                credentials, FHasContext ? &FContext : nullptr, const_cast<char*>(host.c_str()), flags, 0, 0,
                FHasContext ? &inDesc : nullptr, 0, &FContext, &outDesc, &granted, &expiry);
            if (!FHasContext && !FAILED(status)) FHasContext = true;
            // Sent whatever the status: on a failure it may be the alert that tells the server why.
            SendToken(out[0]);

            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                readMore();
                continue;
            }
            if (FAILED(status)) throw ETlsError(failed + TlsStatusText(status) + ".", StatusCause(status));
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
                // The server asks for a client certificate; we go on without one.
                flags |= ISC_REQ_USE_SUPPLIED_CREDS;
                continue;
            }
            if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer <= FCipher.size())
                FCipher.erase(FCipher.begin(), FCipher.end() - in[1].cbBuffer);
            else
                FCipher.clear();
            if (status == SEC_E_OK) break;
            if (status != SEC_I_CONTINUE_NEEDED) throw ETlsError(failed + TlsStatusText(status) + ".", StatusCause(status));
            if (FCipher.empty()) readMore();
        }

        SecPkgContext_ConnectionInfo info{};
        SECURITY_STATUS status = Sspi()->QueryContextAttributesA(&FContext, SECPKG_ATTR_CONNECTION_INFO, &info);
        if (status != SEC_E_OK)
            throw ETlsError(failed + "its protocol cannot be read (" + TlsStatusText(status) + ").", StatusCause(status));
        // Checked again here, whatever the credentials asked for.
        if (!(info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)))
            throw ETlsError(failed + "the server agreed only to " + ProtocolName(info.dwProtocol) +
                            "; TLS 1.2 or newer is needed.");
        FProtocol = ProtocolName(info.dwProtocol);

        status = Sspi()->QueryContextAttributesA(&FContext, SECPKG_ATTR_STREAM_SIZES, &FSizes);
        if (status != SEC_E_OK || FSizes.cbMaximumMessage == 0)
            throw ETlsError(failed + "its record sizes cannot be read (" + TlsStatusText(status) + ").",
                            StatusCause(status));

        PCCERT_CONTEXT certificate = nullptr;
        status = Sspi()->QueryContextAttributesA(&FContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
        if (status != SEC_E_OK || !certificate) throw ETlsError("Certificate of " + host + " refused: the server sent none.");
        struct Free {
            PCCERT_CONTEXT c;
            ~Free() { FreeCertificate(c); }
        } release{certificate};
        VerifyServerCertificate(certificate, host);
    } catch (...) {
        if (FHasContext) Sspi()->DeleteSecurityContext(&FContext);
        FHasContext = false;
        throw;
    }
    FHost = host;
    FReady = true;
}

bool TTlsChannel::Send(const char* data, std::size_t size) {
    if (!FReady) return false;
    std::vector<char> message(FSizes.cbHeader + FSizes.cbMaximumMessage + FSizes.cbTrailer);
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, FSizes.cbMaximumMessage));
        std::memcpy(message.data() + FSizes.cbHeader, data, chunk);
        SecBuffer buffers[4] = {{FSizes.cbHeader, SECBUFFER_STREAM_HEADER, message.data()},
                                {chunk, SECBUFFER_DATA, message.data() + FSizes.cbHeader},
                                {FSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, message.data() + FSizes.cbHeader + chunk},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        if (Sspi()->EncryptMessage(&FContext, 0, &desc, 0) != SEC_E_OK) return false;
        if (!SendRaw(FSocket, message.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer))
            return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

TTlsChannel::Decrypted TTlsChannel::DecryptOne() {
    SecBuffer buffers[4] = {{static_cast<ULONG>(FCipher.size()), SECBUFFER_DATA, FCipher.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = Sspi()->DecryptMessage(&FContext, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return Decrypted::NeedMore;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        FCipher.clear();
        return Decrypted::Closed;
    }
    if (status == SEC_I_RENEGOTIATE) {
        // Only TLS 1.2 is negotiated, where this is a renegotiation the server asks for.
        FLastError = "the server asked to renegotiate";
        return Decrypted::Failed;
    }
    if (status != SEC_E_OK) {
        FLastError = "a TLS record was refused: " + TlsStatusText(status);
        return Decrypted::Failed;
    }
    const char* extra = nullptr;
    std::size_t extraSize = 0;
    for (const SecBuffer& b : buffers) {
        if (b.BufferType == SECBUFFER_DATA && b.pvBuffer) FPlain.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer) {
            extra = static_cast<const char*>(b.pvBuffer);
            extraSize = b.cbBuffer;
        }
    }
    // The records are decrypted in place: what follows the one just read moves to the front.
    if (extra && extraSize <= FCipher.size()) {
        std::memmove(FCipher.data(), extra, extraSize);
        FCipher.resize(extraSize);
    } else {
        FCipher.clear();
    }
    return FPlain.empty() ? Decrypted::Nothing : Decrypted::Data;
}

int TTlsChannel::Receive(char* out, int size) {
    if (!FReady) return SOCKET_ERROR;
    bool read = false;
    while (FPlain.empty()) {
        if (FClosed) return 0;
        if (!FCipher.empty() && !FNeedMore) {
            switch (DecryptOne()) {
            case Decrypted::Data: continue;
            case Decrypted::Nothing: continue;
            case Decrypted::NeedMore: FNeedMore = true; break;
            case Decrypted::Closed: FClosed = true; return 0;
            case Decrypted::Failed: WSASetLastError(WSAECONNABORTED); return SOCKET_ERROR;
            }
        }
        // One read per call, and only when it cannot block.
        if (read || !ReadableNow(FSocket)) return kNoData;
        char buffer[16384];
        int n = recv(FSocket, buffer, sizeof buffer, 0);
        if (n == SOCKET_ERROR) return SOCKET_ERROR;
        if (n == 0) {
            if (FCipher.empty()) return 0;
            FLastError = "the connection ended inside a TLS record";
            WSASetLastError(WSAECONNABORTED);
            return SOCKET_ERROR;
        }
        read = true;
        FCipher.insert(FCipher.end(), buffer, buffer + n);
        FNeedMore = false;
    }
    const int n = static_cast<int>(std::min<std::size_t>(FPlain.size(), static_cast<std::size_t>(size)));
    std::memcpy(out, FPlain.data(), static_cast<std::size_t>(n));
    FPlain.erase(0, static_cast<std::size_t>(n));
    return n;
}

bool TTlsChannel::Buffered() const { return !FPlain.empty() || FClosed || (!FCipher.empty() && !FNeedMore); }

void TTlsChannel::Shutdown() {
    if (!FReady || !FHasContext) return;
    FReady = false;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    if (Sspi()->ApplyControlToken(&FContext, &controlDesc) != SEC_E_OK) return;
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    ULONG granted = 0;
    TimeStamp expiry;
    SECURITY_STATUS status = Sspi()->InitializeSecurityContextA(FCredentials, &FContext, const_cast<char*>(FHost.c_str()),
                                                        kContextFlags, 0, 0, nullptr, 0, &FContext, &outDesc, &granted, &expiry);
    if (out[0].pvBuffer) {
        // A few bytes into an idle connection's send buffer: this does not wait.
        if (!FAILED(status) && out[0].cbBuffer) SendRaw(FSocket, static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        Sspi()->FreeContextBuffer(out[0].pvBuffer);
    }
}
