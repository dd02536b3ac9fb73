// Test helper: stays alive for the given number of milliseconds.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    DWORD ms = argc > 1 ? static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) : 1000;
    Sleep(ms);
    return 0;
}
