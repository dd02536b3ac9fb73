#include <windows.h>

#include <winhttp.h>

#include "update/update_win.h"

namespace qelmar {
namespace {

// Closes the WinHTTP handles in reverse order of opening.
struct HttpHandles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~HttpHandles()
    {
        if (request)
            WinHttpCloseHandle(request);
        if (connection)
            WinHttpCloseHandle(connection);
        if (session)
            WinHttpCloseHandle(session);
    }
};

std::string LastErrorText()
{
    return std::to_string(GetLastError());
}

}  // namespace

bool HttpGet(const std::wstring& url, std::vector<uint8_t>& body)
{
    return HttpGet(url, body, HttpLimits());
}

bool HttpGet(const std::wstring& url, std::vector<uint8_t>& body, const HttpLimits& limits)
{
    wchar_t host[256] = {};
    wchar_t path[2048] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    // Asked for (as a pointer into url) only so that it stays out of the path: not sent.
    parts.lpszExtraInfo = nullptr;
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        WriteUpdateLog("http: bad url");
        return false;
    }

    HttpHandles h;
    h.session = WinHttpOpen(L"QelmarUpdate/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h.session) {
        WriteUpdateLog("http: WinHttpOpen failed " + LastErrorText());
        return false;
    }
    WinHttpSetTimeouts(h.session, limits.resolveMs, limits.connectMs, limits.sendMs, limits.receiveMs);

    h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
    if (!h.connection) {
        WriteUpdateLog("http: connect failed " + LastErrorText());
        return false;
    }
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    h.request = WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!h.request) {
        WriteUpdateLog("http: open request failed");
        return false;
    }
    if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(h.request, nullptr)) {
        WriteUpdateLog("http: request failed " + LastErrorText());
        return false;
    }
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) {
        WriteUpdateLog("http: status " + std::to_string(status));
        return false;
    }

    body.clear();
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (GetTickCount64() - start > limits.totalMs) {
            WriteUpdateLog("http: body timed out");
            return false;
        }
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(h.request, &available))
            return false;
        if (available == 0)
            return true;
        if (available > limits.maxBody || body.size() > limits.maxBody - available) {
            WriteUpdateLog("http: body too large");
            return false;
        }
        const size_t old = body.size();
        body.resize(old + available);
        DWORD got = 0;
        if (!WinHttpReadData(h.request, body.data() + old, available, &got) || got == 0)
            return false;
        body.resize(old + got);
    }
}

}  // namespace qelmar
