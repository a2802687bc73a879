/*
 * Signs a finished installer through the external osslsigncode program. FindSigner locates it on
 * the PATH. SignInstaller has it write to a side copy, verifies that copy, and only then renames
 * it over the installer. Each failure path removes the side copy, so the installer keeps its
 * unsigned bytes unless a verified copy replaced it. RunSigner turns a nonzero exit status into a
 * message naming the subcommand.
 */
#include "kaz/cli/code_signing.h"

#include <vector>

#include "kaz/cli/time_option.h"
#include "kaz/io/file_scan.h"
#include "kaz/io/run_tool.h"
#include "platform/plat_process.h"
#include "support/reporting.h"

namespace {

const char SignerName[] = "osslsigncode";

// Runs the signer; false after saying why when it fails or cannot start.
bool RunSigner(const std::string& signer, const std::vector<std::string>& args, bool showErrors, std::string* why) {
  int status = RunProgram(signer, args, showErrors, why);
  if (status == 0) return true;
  // A positive status is the tool's own exit code, and args[1] is the subcommand word ("sign" or
  // "verify"), so the message names it. A negative status leaves why as RunProgram set it.
  if (status > 0) *why = std::string(SignerName) + " " + args[1] + " failed with exit code " + std::to_string(status);
  return false;
}

}  // namespace

std::string FindSigner() {
  std::string signer = FindProgram(SignerName);
  if (signer.empty())
    LogError("--sign needs %s on the PATH (the Debian package osslsigncode); "
             "without it, sign the finished installer with another tool",
             SignerName);
  return signer;
}

bool SignInstaller(const std::string& signer, const std::string& installer, const SignOptions& options) {
  // The process id in the copy's name keeps runs in different processes from sharing a side file;
  // for example, app.exe gets the copy app.exe.signed1234.
  std::string signedCopy = installer + ".signed" + std::to_string((unsigned long long)PlatProcessId());
  std::vector<std::string> sign = {SignerName, "sign", "-certs", options.certificate, "-key", options.key,
                                   "-h", "sha256"};
  if (!options.timestampUrl.empty()) sign.insert(sign.end(), {"-ts", options.timestampUrl});
  bool malformed;
  // When SOURCE_DATE_EPOCH is well formed it fixes -time, so signing twice yields identical bytes.
  // A malformed value is reported and then ignored.
  std::string epoch = SourceDateEpoch(&malformed);
  if (malformed) LogMessage("SOURCE_DATE_EPOCH is not a number of seconds; the signing time is now");
  if (!epoch.empty()) sign.insert(sign.end(), {"-time", epoch});
  sign.insert(sign.end(), {"-in", installer, "-out", signedCopy});
  std::string why;
  // The signer's own errors are shown for signing. They are not shown for verification below,
  // where a first failure is expected for certificates outside the system store.
  if (!RunSigner(signer, sign, true, &why)) {
    RemoveFile(signedCopy);
    LogError("Cannot sign %s: %s; it is left unsigned", installer.c_str(), why.c_str());
    return false;
  }
  std::vector<std::string> verify = {SignerName, "verify", "-in", signedCopy};
  // Verification runs first against the system's trusted authorities. If that fails, it is retried
  // with the certificate file as the CA file, which accepts a self-signed certificate or one
  // carrying its own chain.
  if (!RunSigner(signer, verify, false, &why)) {
    verify.insert(verify.end(), {"-CAfile", options.certificate});
    if (!RunSigner(signer, verify, false, &why)) {
      RemoveFile(signedCopy);
      LogError("The signature made for %s does not verify (%s verify -in FILE -CAfile %s shows why); "
               "it is left unsigned",
               installer.c_str(), SignerName, options.certificate.c_str());
      return false;
    }
  }
  // The installer is replaced only after verification passed, so a signature that does not verify
  // never reaches it.
  if (!RenameReplacing(signedCopy, installer, &why)) {
    RemoveFile(signedCopy);
    LogError("Cannot replace %s by its signed copy: %s", installer.c_str(), why.c_str());
    return false;
  }
  // The file now in place is the copy the signer wrote, so the executable mode is set on it again.
  MakeExecutable(installer);
  LogMessage("Signed %s", installer.c_str());
  return true;
}
