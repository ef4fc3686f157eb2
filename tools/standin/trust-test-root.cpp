// orbu-trust-test-root: puts the HTTPS tests' root certificate into the machine's trusted roots
// of the Wine prefix it runs in, in place of any earlier one of the same name. It refuses to run
// on Windows itself: a test root has no business in a real machine's trust.
#include "platform/Win.h"

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kTestRootName = "ORBU Test Root";

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string SimpleName(PCCERT_CONTEXT c) {
    char name[256] = {};
    CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orbu-trust-test-root ROOT.der\n", stderr);
        return 2;
    }
    if (!UnderWine()) {
        std::fputs("orbu-trust-test-root: runs only in a Wine prefix made for the tests\n", stderr);
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<BYTE> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::fprintf(stderr, "orbu-trust-test-root: cannot read %s\n", argv[1]);
        return 1;
    }
    PCCERT_CONTEXT root = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!root || SimpleName(root) != kTestRootName) {
        std::fprintf(stderr, "orbu-trust-test-root: %s is not the tests' root\n", argv[1]);
        return 1;
    }
    // The registry store itself: an add through the system store may land in the in-memory copy
    // of the host's roots that Wine puts beside it, and be gone in the next process.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
    if (!store) {
        std::fprintf(stderr, "orbu-trust-test-root: cannot open the ROOT store (%lu)\n", GetLastError());
        return 1;
    }
    // Roots of earlier runs go: their keys are gone with their folders.
    // Collected first and deleted after: Wine's enumeration does not survive a deletion.
    std::vector<PCCERT_CONTEXT> doomed;
    PCCERT_CONTEXT c = nullptr;
    while ((c = CertEnumCertificatesInStore(store, c)) != nullptr && doomed.size() < 1000) {
        if (SimpleName(c) == kTestRootName && !CertCompareCertificate(X509_ASN_ENCODING, c->pCertInfo, root->pCertInfo))
            doomed.push_back(CertDuplicateCertificateContext(c));
    }
    if (c) CertFreeCertificateContext(c);
    int removed = 0;
    for (PCCERT_CONTEXT d : doomed)
        if (CertDeleteCertificateFromStore(d)) ++removed;   // frees d either way
    const BOOL added = CertAddCertificateContextToStore(store, root, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertFreeCertificateContext(root);
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "orbu-trust-test-root: cannot add the root (%lu)\n", error);
        return 1;
    }
    std::printf("orbu-trust-test-root: test root trusted in this prefix (%d earlier removed)\n", removed);
    return 0;
}
