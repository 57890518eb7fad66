/*
 * Tests Win32Display against a real screen whose every pixel is known beforehand. Before the first
 * display test, one PatternWindow is laid over the virtual screen and its messages are run until
 * sampled pixels match; that window stays up for the whole suite. Each test then gets its own
 * display and a Desktop describing the same area and colour function, and mostly hands both to
 * shared contract checks. Pointer sharing, bitmap lifetime and colour depth are checked here
 * directly. The last test needs no window: it crashes a child process and checks how it ends.
 */
#include "platform/win32/win32_display.h"
#include "tests/contract/display_contract.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace vistrel::platform {
namespace {

using test::Desktop;

// Lets a unique_ptr own a window. DestroyWindow works only on the thread that created the window,
// so the owner has to be released there.
struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

core::Rect virtual_screen()
{
    // The origin is negative when a monitor lies left of or above the primary one, so callers add
    // it to their offsets instead of assuming (0, 0).
    return {{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)},
            {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}};
}

// A topmost window without a frame over the whole virtual screen, showing test::distinct_colour at
// every point: from then on the test knows every pixel of the screen.
class PatternWindow final {
public:
    explicit PatternWindow(core::Rect area)
        : m_area(area),
          m_pixels(static_cast<std::size_t>(area.size.width) * static_cast<std::size_t>(area.size.height))
    {
        for (int y = 0; y < area.size.height; ++y) {
            for (int x = 0; x < area.size.width; ++x) {
                // Rows are stored top to bottom without padding, while the colour depends on the
                // screen position. With a width of 1024 and an origin of (-100, 0), x = 5 and y =
                // 2 fill index 2053 with the colour of (-95, 2).
                m_pixels[static_cast<std::size_t>(y * area.size.width + x)] =
                    test::distinct_colour({area.origin.x + x, area.origin.y + y});
            }
        }
        // A class name can be registered only once per process, so the static initialiser runs
        // this for the first window alone.
        static const ATOM registered = [] {
            WNDCLASSW description{};
            description.lpfnWndProc = procedure;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = kClassName;
            return RegisterClassW(&description);
        }();
        (void)registered;
        // Passing this as the creation parameter lets procedure find the object. The pixels must
        // be filled by now, since painting reads them.
        m_window.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"pattern", WS_POPUP,
                                       area.origin.x, area.origin.y, area.size.width, area.size.height,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), this));
        if (m_window) {
            // Shown without taking the focus; UpdateWindow then sends WM_PAINT straight to
            // procedure instead of waiting for the message loop.
            ShowWindow(m_window.get(), SW_SHOWNOACTIVATE);
            UpdateWindow(m_window.get());
        }
    }

    // Runs the window's messages until the screen shows the pattern at its corners and centre.
    [[nodiscard]] bool wait_until_shown() const
    {
        const int l = m_area.origin.x;
        const int t = m_area.origin.y;
        // The right and bottom edges are inclusive: an area of 1024 by 768 at (0, 0) gives r =
        // 1023, b = 767 and a centre of (511, 383).
        const int r = l + m_area.size.width - 1;
        const int b = t + m_area.size.height - 1;
        const core::Point probes[] = {{l, t}, {r, t}, {l, b}, {r, b}, {(l + r) / 2, (t + b) / 2}};
        HDC screen = GetDC(nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            MSG message;
            // Takes whatever is queued without blocking, so that repaints are handled between two
            // looks at the screen.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            // Each round starts afresh, and the first probe that differs spares the remaining
            // GetPixel calls. Without a window no round can succeed, and the result is false after
            // the deadline.
            shown = m_window != nullptr;
            for (const core::Point probe : probes) {
                // GetPixel returns a COLORREF, with red in the lowest byte, whereas the pattern
                // holds red in the third byte, hence the conversion.
                shown = shown &&
                        GetPixel(screen, probe.x, probe.y) == core::to_colorref(test::distinct_colour(probe));
            }
            if (!shown) {
                Sleep(20);
            }
        }
        ReleaseDC(nullptr, screen);
        return shown;
    }

private:
    static constexpr const wchar_t* kClassName = L"VistrelTestPattern";

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // WM_NCCREATE carries the creation parameter; it is kept in the window's user data for
        // later messages. Until then self is null, which the paint branch checks. The message
        // still goes on to DefWindowProcW, whose result lets the creation continue.
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        const auto* self = reinterpret_cast<const PatternWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_PAINT) {
            self->paint(window);
            return 0;
        }
        if (message == WM_ERASEBKGND) {
            // Claims the background is erased, so nothing but the pattern is drawn.
            return 1;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void paint(HWND window) const
    {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_area.size.width;
        // A negative height marks the rows as top-down, matching the order in m_pixels; a positive
        // one would turn the pattern upside down.
        info.bmiHeader.biHeight = -m_area.size.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(m_area.size.width),
                          static_cast<DWORD>(m_area.size.height), 0, 0, 0,
                          static_cast<UINT>(m_area.size.height), m_pixels.data(), &info, DIB_RGB_COLORS);
        EndPaint(window, &paint);
    }

    core::Rect m_area;
    std::vector<std::uint32_t> m_pixels;
    // Declared last and so destroyed first: messages sent during DestroyWindow still find the
    // pixels alive.
    OwnedWindow m_window;
};

// The screen is the X server Wine runs on; the pattern covers it for the whole suite.
class Win32DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pattern = std::make_unique<PatternWindow>(virtual_screen());
        s_shown = s_pattern->wait_until_shown();
    }
    static void TearDownTestSuite() { s_pattern.reset(); }

    // A fatal failure here skips the test body, so no test compares captures with a screen that
    // lacks the pattern.
    void SetUp() override { ASSERT_TRUE(s_shown) << "the test pattern never reached the screen"; }

    Win32Display m_display;
    const Desktop m_desktop{virtual_screen(), test::distinct_colour};

private:
    static inline std::unique_ptr<PatternWindow> s_pattern;
    static inline bool s_shown = false;
};

TEST_F(Win32DisplayTest, CapturesExactlyWhatTheScreenShowsAndBlackOffIt)
{
    test::expect_captures_like_the_desktop(m_display, m_desktop);
}

TEST_F(Win32DisplayTest, ReusesOneBitmapWithoutLeftoversOfEarlierCaptures)
{
    test::expect_bitmap_reuse_without_leftovers(m_display, m_desktop);
}

TEST_F(Win32DisplayTest, EmptyBitmapsCaptureNothing)
{
    test::expect_empty_bitmaps_capture_nothing(m_display, m_desktop);
}

TEST_F(Win32DisplayTest, RejectsBitmapsOfAnotherDisplay)
{
    test::expect_rejects_bitmaps_of_another_display(m_display);
    // A bitmap of the very same class is refused too when another Win32Display instance made it.
    Win32Display other;
    const auto foreign = other.create_capture_bitmap(2, 2);
    EXPECT_THROW(m_display.capture(*foreign, {0, 0}), std::invalid_argument);
}

TEST_F(Win32DisplayTest, ReadsPixelsOnTheScreenAndNoColorOffIt)
{
    test::expect_pixel_reads(m_display, m_desktop);
}

TEST_F(Win32DisplayTest, ReadsWithACaptureWhatItReadsAlone)
{
    test::expect_capture_reads_like_pixel_reads(m_display, m_desktop);
}

TEST_F(Win32DisplayTest, MovesThePointerWithinTheScreen)
{
    test::expect_pointer_moves_within_the_desktop(m_display, m_desktop);
}

// The pointer is the system's: a move through the display is seen by everyone, and the display
// sees a move made by anyone.
TEST_F(Win32DisplayTest, SharesThePointerWithTheSystem)
{
    // With the area at (0, 0), the display moves the pointer to (31, 27) and Windows reports it;
    // then Windows moves it to (43, 32) and the display reports that.
    const core::Point to{m_desktop.area.origin.x + 31, m_desktop.area.origin.y + 27};
    m_display.set_cursor_pos(to);
    POINT seen{};
    ASSERT_TRUE(GetCursorPos(&seen));
    EXPECT_EQ((core::Point{seen.x, seen.y}), to);

    ASSERT_TRUE(SetCursorPos(to.x + 12, to.y + 5));
    EXPECT_EQ(m_display.cursor_pos(), (core::Point{to.x + 12, to.y + 5}));
}

TEST_F(Win32DisplayTest, ReportsThirtyTwoBitsPerPixel)
{
    EXPECT_EQ(m_display.bits_per_pixel(), 32);
}

TEST_F(Win32DisplayTest, BitmapsMayOutliveTheirDisplay)
{
    auto own_display = std::make_unique<Win32Display>();
    const auto bitmap = own_display->create_capture_bitmap(8, 8);
    const core::Point origin{m_desktop.area.origin.x + 5, m_desktop.area.origin.y + 5};
    own_display->capture(*bitmap, origin);
    // The display is gone before the pixels are read, so the bitmap must hold its memory by
    // itself. Its first pixel is the captured origin.
    own_display.reset();
    EXPECT_EQ(bitmap->pixels()[0], test::distinct_colour(origin));
}

void crash()
{
    // The address comes from a volatile, so that the compiler cannot see the fault coming and
    // make something else of it.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// A crash must end the test program with a failing exit code, not with Wine's 0.
TEST(CrashHandler, EndsACrashingTestProgramWithTheExceptionCode)
{
    // EXPECT_EXIT runs the crash in a child process, so this one survives to check it. The
    // expected text is what the exception filter in test_main.cpp prints, and the cast turns
    // 0xc0000005 into the int -1073741819 that the exit code is compared as.
    EXPECT_EXIT(crash(), ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
                "unhandled exception 0xc0000005");
}

}  // namespace
}  // namespace vistrel::platform
