// A local program that talks to VantrelService under Wine, where the service can find it
// as the prefix's user:  local_request_probe.exe REPLY_FILE REQUEST_FILE TIMEOUT_MS
// Sends the bytes of REQUEST_FILE on a fresh connection to 127.0.0.1:48737 and writes what
// comes back until the service closes the connection (or the time is up) to REPLY_FILE.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool readFile(const wchar_t *path, std::string &bytes) {
    FILE *file = _wfopen(path, L"rb");
    if (!file) return false;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
    return true;
}

std::string exchange(const std::string &request, DWORD timeoutMs) {
    std::string reply;
    const SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(48737);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeoutMs), sizeof timeoutMs);
        send(connection, request.data(), static_cast<int>(request.size()), 0);
        char chunk[4096];
        for (int n; (n = recv(connection, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, n);
    }
    closesocket(connection);
    return reply;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    std::string request;
    if (argc != 4 || !readFile(argv[2], request)) return 2;
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 2;
    const std::string reply = exchange(request, static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    WSACleanup();
    FILE *out = _wfopen(argv[1], L"wb");
    if (!out) return 2;
    std::fwrite(reply.data(), 1, reply.size(), out);
    std::fclose(out);
    return 0;
}
