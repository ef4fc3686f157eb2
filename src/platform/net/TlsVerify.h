#pragma once
// The server certificate check of a TLS connection: a chain to a root that this Windows trusts,
// every certificate of it within its validity period, and the certificate made out to the host
// name the user configured. There is deliberately no way to relax any of it.
#include "core/Exception.h"
#include "platform/Win.h"

#include <wincrypt.h>

#include <string>

// Throws ETlsError naming the first check that failed.
void VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::string& host);
// Frees a certificate that the TLS layer handed out (crypt32 is loaded on first use, here).
void FreeCertificate(PCCERT_CONTEXT certificate);

// Text for an SSPI or certificate status code, with the code in hex.
std::string TlsStatusText(long status);
// A security status (an HRESULT) as the cause an exception carries: the code and the system's text.
ErrorCause StatusCause(long status);
