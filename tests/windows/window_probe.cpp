// Tells the Windows end-to-end table what Windows itself says of the program's main window, the
// visible top-level window whose caption starts with "X:": its outer rectangle and its client area
// on the screen, as lines "window X Y WIDTH HEIGHT" and "client X Y WIDTH HEIGHT", and "topmost 0|1".
// Under Wine the tool window's caption and frame are drawn by Wine inside the X window, so the X
// window alone cannot tell where the client area lies. Exits with 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

BOOL CALLBACK find_main_window(HWND window, LPARAM found)
{
    wchar_t caption[16]{};
    if (IsWindowVisible(window) && GetWindowTextW(window, caption, 16) > 0 &&
        std::wcsncmp(caption, L"X:", 2) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void print_rectangle(const char* name, const RECT& rectangle)
{
    std::printf("%s %ld %ld %ld %ld\n", name, rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                rectangle.bottom - rectangle.top);
}

}  // namespace

int main()
{
    HWND window = nullptr;
    EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&window));
    if (!window) {
        return 1;
    }
    RECT outer;
    RECT client;
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) {
        return 1;
    }
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    print_rectangle("window", outer);
    print_rectangle("client", client);
    std::printf("topmost %d\n", (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
    return 0;
}
