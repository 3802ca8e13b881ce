#pragma once
// The test certificate set (tests/ssltls/certificates), built into the test program.
#include <map>
#include <string>

namespace vvc::test {

// File name -> bytes: ca.pem, client.pem, client.key, ... (see make-certificates.sh).
const std::map<std::string, std::string>& CertificateFixtures();

}  // namespace vvc::test
