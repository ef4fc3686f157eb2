#pragma once
// The client side of TLS 1.2 or newer through Windows' own Schannel (SSPI), over a socket that
// the caller connected and keeps owning. No TLS library of our own: secur32 does the protocol,
// crypt32 checks the certificate (TlsVerify.h).
#include "core/Exception.h"
#include "platform/Win.h"

#define SECURITY_WIN32
#include <security.h>

#include <functional>
#include <string>
#include <vector>

// The handshake, the certificate or the protocol failed; the message says which and why.
class ETlsError : public Exception {
public:
    using Exception::Exception;
};

class TTlsChannel {
public:
    // Returned by Receive when bytes came but no whole record yet: wait for the socket again.
    static constexpr int kNoData = -2;

    explicit TTlsChannel(SOCKET socket);
    ~TTlsChannel();
    TTlsChannel(const TTlsChannel&) = delete;
    TTlsChannel& operator=(const TTlsChannel&) = delete;

    // Negotiates TLS 1.2 or newer with host and verifies its certificate for that name. wait is
    // called whenever the handshake needs the server's next bytes; it returns once the socket
    // is readable and throws to give up (time-out, client freed), which ends the handshake.
    // Throws ETlsError for every failure of the handshake or of a check; nothing of the
    // application's is sent before all of them have passed.
    void Handshake(const std::string& host, const std::function<void()>& wait);

    // Encrypts and sends all of data; false when the connection failed.
    bool Send(const char* data, std::size_t size);
    // Like recv(): decrypted bytes (> 0), 0 at the end of the stream, SOCKET_ERROR on a broken
    // connection or record, or kNoData. Reads the socket at most once and only when it is
    // readable, so it never blocks.
    int Receive(char* out, int size);
    // Bytes (decrypted or a whole record) are waiting that the socket will not signal again.
    bool Buffered() const;
    // Tells the server that we close (best effort, never waits).
    void Shutdown();

    // "TLS 1.2" or "TLS 1.3" once the handshake is done.
    const std::string& Protocol() const { return FProtocol; }
    // Why the last Receive returned SOCKET_ERROR.
    const std::string& LastError() const { return FLastError; }

private:
    enum class Decrypted { Data, Nothing, NeedMore, Closed, Failed };
    Decrypted DecryptOne();
    void SendToken(const SecBuffer& token);

    SOCKET FSocket;
    CredHandle* FCredentials = nullptr;
    CtxtHandle FContext{};
    bool FHasContext = false;
    SecPkgContext_StreamSizes FSizes{};
    std::vector<char> FCipher;   // received, not yet decrypted
    std::string FPlain;          // decrypted, not yet returned
    bool FNeedMore = false;      // FCipher holds only part of a record
    bool FClosed = false;        // the server's close_notify came
    bool FReady = false;         // handshake done and every check passed
    std::string FHost;
    std::string FProtocol;
    std::string FLastError;
};
