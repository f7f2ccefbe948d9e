#pragma once
// The PowerShell scripts behind machine-protected text. The Linux stand-in for PowerShell
// recognises them by this exact text, so both sides include this header.

#include <QString>

#ifndef VANTREL_PROTECTION_ENTROPY
#define VANTREL_PROTECTION_ENTROPY "Vantrel-Corlix-v1!"
#endif

namespace vantrel::protection {

using namespace Qt::StringLiterals;

// Fixed for good: text protected with one entropy reads back only with the same one.
inline constexpr char kEntropyText[] = VANTREL_PROTECTION_ENTROPY;
static_assert(sizeof(kEntropyText) == 19, "the protection entropy is 18 ASCII characters");

inline QString protectScript() {
    return u"$ErrorActionPreference = 'Stop'\n"
           "Add-Type -AssemblyName System.Security\n"
           "[Console]::InputEncoding = [System.Text.Encoding]::UTF8\n"
           "$plain = [Console]::In.ReadToEnd()\n"
           "$bytes = [System.Text.Encoding]::UTF8.GetBytes($plain)\n"
           "$entropy = [System.Text.Encoding]::UTF8.GetBytes('%1')\n"
           "$sealed = [System.Security.Cryptography.ProtectedData]::Protect($bytes, $entropy, "
           "[System.Security.Cryptography.DataProtectionScope]::LocalMachine)\n"
           "[Console]::Out.Write([Convert]::ToBase64String($sealed))\n"_s.arg(QLatin1String(kEntropyText));
}

inline QString unprotectScript() {
    return u"$ErrorActionPreference = 'Stop'\n"
           "Add-Type -AssemblyName System.Security\n"
           "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
           "$sealed = [Convert]::FromBase64String([Console]::In.ReadToEnd().Trim())\n"
           "$entropy = [System.Text.Encoding]::UTF8.GetBytes('%1')\n"
           "$bytes = [System.Security.Cryptography.ProtectedData]::Unprotect($sealed, $entropy, "
           "[System.Security.Cryptography.DataProtectionScope]::LocalMachine)\n"
           "[Console]::Out.Write([System.Text.Encoding]::UTF8.GetString($bytes))\n"_s.arg(QLatin1String(kEntropyText));
}

// Reads the encrypted-string form of PowerShell (ConvertFrom-SecureString without a key).
inline QString secureStringFallbackScript() {
    return u"$ErrorActionPreference = 'Stop'\n"
           "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
           "$secure = ConvertTo-SecureString -String ([Console]::In.ReadToEnd().Trim())\n"
           "$bstr = [System.Runtime.InteropServices.Marshal]::SecureStringToBSTR($secure)\n"
           "try {\n"
           "  [Console]::Out.Write([System.Runtime.InteropServices.Marshal]::PtrToStringBSTR($bstr))\n"
           "} finally {\n"
           "  [System.Runtime.InteropServices.Marshal]::ZeroFreeBSTR($bstr)\n"
           "}\n"_s;
}

}  // namespace vantrel::protection
