// kaz a --sign: the finished installer signed with Authenticode by
// osslsigncode, then verified. Only a finished installer can be signed:
// the signature covers every byte of the program and of the archive behind
// it, and its certificate table goes after the archive, where the
// installer never looks (it stops at the archive's end block). Of a volume
// set only the first volume is a program; the others are plain archives
// and stay unsigned.
#pragma once
#include <string>

struct SignOptions {
  std::string certificate, key;  // --sign CERT KEY: files osslsigncode reads (PEM or DER)
  std::string timestampUrl;      // --timestamp URL: an RFC 3161 time-stamping service
  bool wanted() const { return !certificate.empty(); }
};

// osslsigncode's path; "" after saying that it is needed and missing.
std::string FindSigner();

// Signs the installer in place and verifies the result: against the
// system's trusted authorities, or failing that against the certificate
// file itself (self-signed, or holding its chain up to the root). The
// signing time is SOURCE_DATE_EPOCH when that is set, so that the same
// installer signed twice gives the same bytes. False after saying why; the
// installer is then left unsigned.
bool SignInstaller(const std::string& signer, const std::string& installer, const SignOptions& options);
