// The three data-protection scripts of the client, answered with machine_protection.

#include "app/state/machine_protection_scripts.h"
#include "platform/wintools/machine_protection.h"
#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// Taken from the client's protection constants, so sealing and opening here use one key.
const QByteArray kEntropy = QByteArray(protection::kEntropyText);

int protect(const QString &) {
    // All of standard input is sealed as UTF-8 and printed as Base64 with no line end.
    writeOut(QString::fromLatin1(sealForMachine(readAllInput().toUtf8(), kEntropy).toBase64()));
    return 0;
}

int unprotect(const QString &) {
    const QByteArray text = readAllInput().trimmed().toLatin1();
    // Strict decoding: any invalid character or padding fails here with PowerShell's
    // FromBase64String message instead of reaching the key.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return powerShellError(
            u"Exception calling \"FromBase64String\" with \"1\" argument(s): \"The input is not a valid "
            "Base-64 string as it contains a non-base 64 character, more than two padding characters, "
            "or an illegal character among the padding characters.\""_s);
    }
    const auto plain = openForMachine(*decoded, kEntropy);
    // Another machine's data or altered bytes fail authentication and give the Unprotect error.
    if (!plain) return powerShellError(u"Exception calling \"Unprotect\" with \"3\" argument(s): \"The data is invalid.\""_s);
    writeOut(QString::fromUtf8(*plain));
    return 0;
}

int readSecureString(const QString &) {
    const auto plain = openSecureString(readAllInput().trimmed());
    if (!plain) return powerShellError(u"ConvertTo-SecureString : Input string was not in a correct format."_s);
    writeOut(*plain);
    return 0;
}

}  // namespace

// Each script is matched by its full text; the handlers ignore the script argument because these
// scripts carry no values.
void addMachineProtectionScripts(PowerShellScriptTable &table) {
    table << PowerShellScript{exactly(protection::protectScript()), protect}
          << PowerShellScript{exactly(protection::unprotectScript()), unprotect}
          << PowerShellScript{exactly(protection::secureStringFallbackScript()), readSecureString};
}

}  // namespace vantrel::wintools
