#pragma once

#include "platform/fake/fake_display.h"
#include "platform/window_services.h"
#include "ui/unit1.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vistrel::test {

// Window services that only record what the window asked for. The system's window move is
// there while `system_move` is true, as under a window manager.
class RecordingWindowServices final : public platform::WindowServices {
public:
    RecordingWindowServices(std::vector<std::string>& calls, const bool& system_move)
        : m_calls(calls), m_system_move(system_move)
    {
    }
    void set_topmost(QWidget&, bool on) override { m_calls.push_back(on ? "topmost on" : "topmost off"); }
    void set_border(QWidget&, bool shown) override { m_calls.push_back(shown ? "border on" : "border off"); }
    void set_tool_window(QWidget&) override { m_calls.push_back("tool window"); }
    void skip_taskbar(QWidget&) override { m_calls.push_back("skip taskbar"); }
    bool start_system_move(QWidget&) override
    {
        m_calls.push_back("system move");
        return m_system_move;
    }

private:
    std::vector<std::string>& m_calls;
    const bool& m_system_move;
};

// A synthetic desktop where every pixel differs from its neighbours, so a pixel taken from the
// wrong column or row shows.
inline std::uint32_t desktop_colour(int x, int y)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(x * 7 + y * 3) & 0xFFu) << 16 |
           (static_cast<std::uint32_t>(x) & 0xFFu) << 8 | (static_cast<std::uint32_t>(y) & 0xFFu);
}

inline constexpr core::Point kDesktopOrigin{-40, -30};
inline constexpr int kDesktopWidth = 640;
inline constexpr int kDesktopHeight = 480;

// The magnification of the synthetic desktop around the pointer, computed independently of the
// program.
QImage expected_view(QSize device_view, int zoom, core::Point pointer);

// A main window on the offscreen platform with the synthetic desktop, recorded window services
// and a private settings directory.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program afresh and creates its window; `show` also shows it, which activates it
    // (settings load, timer start).
    TForm1& make_form(bool show = false);
    void tick() { m_form->Timer1Timer(); }
    void write_settings(const std::string& contents);
    [[nodiscard]] std::string read_settings() const;
    [[nodiscard]] QString caption() const { return m_form->windowTitle(); }

    std::filesystem::path m_directory;
    std::unique_ptr<TForm1> m_form;
    platform::FakeDisplay* m_display = nullptr;
    std::vector<std::string> m_window_calls;
    bool m_system_move = true;
};

// Runs `action` on the next modal widget that opens (from inside its event loop).
void on_next_modal(std::function<void(QWidget*)> action);

}  // namespace vistrel::test
