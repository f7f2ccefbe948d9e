#include "runner/win32/local_request.h"

#include "platform/host/local_token.h"
#include "platform/host/win32_text.h"
#include "service/protocol/local_protocol.h"

#include <windows.h>

#include <winhttp.h>

#include <optional>
#include <string>

namespace vantrel::runner {
namespace {

constexpr wchar_t kUserAgent[] = L"Vantrel tray/1.0";
constexpr int kTimeoutMs = 2000;
constexpr wchar_t kContentTypeHeader[] = L"Content-Type: application/json\r\n";
constexpr wchar_t kTokenHeaderName[] = L"X-Vantrel-Local-Token: ";

struct ActionPath {
    std::string_view action;
    const wchar_t *path;
};

constexpr ActionPath kActionPaths[] = {
    {"VantrelConnect", L"/connect"},
    {"VantrelDisconnect", L"/disconnect"},
};

const wchar_t *pathOf(std::string_view actionName) {
    for (const ActionPath &entry : kActionPaths) {
        if (entry.action == actionName) return entry.path;
    }
    return nullptr;
}

// The added headers. WinHTTP sends each UTF-16 unit of a header as one byte (ISO-8859-1),
// so the token's UTF-8 bytes go in one unit each and reach the service as the app sends them.
std::wstring requestHeaders() {
    std::wstring headers = kContentTypeHeader;
    const std::optional<std::string> token = host::readLocalToken(host::wideFromUtf8(service::kServiceTokenPath));
    if (!token || !host::fitsHeaderLine(*token)) return headers;
    headers += kTokenHeaderName;
    for (const char byte : *token) headers += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    headers += L"\r\n";
    return headers;
}

}  // namespace

void sendLocalRequest(std::string_view actionName) {
    const wchar_t *path = pathOf(actionName);
    if (!path) return;
    // No proxy: the request carries the local token and is meant for this machine only.
    const HINTERNET session = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return;
    const std::wstring host = host::wideFromUtf8(service::kListenAddress);
    const HINTERNET connection = WinHttpConnect(session, host.c_str(), service::kListenPort, 0);
    const HINTERNET request =
        connection ? WinHttpOpenRequest(connection, L"POST", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0) : nullptr;
    if (request) {
        WinHttpSetTimeouts(request, 0, kTimeoutMs, kTimeoutMs, kTimeoutMs);
        const std::wstring headers = requestHeaders();
        char body[] = "{}";
        const DWORD bodyLength = sizeof body - 1;
        if (WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()), body, bodyLength, bodyLength, 0)) {
            WinHttpReceiveResponse(request, nullptr);
        }
    }
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

}  // namespace vantrel::runner
