/*
 * Supplies the window tests with a reproducible world: a private settings directory, a fake
 * desktop of computed colours, a recorder of window requests and a separately computed magnified
 * picture to compare with. SetUp makes the directory, write_settings may fill it, and make_form
 * then builds the window on it, handing the fake display over while keeping a pointer for the test
 * to steer it.
 */
#include "tests/form/form_fixture.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <sstream>

namespace vistrel::test {

QImage expected_view(QSize device_view, int zoom, core::Point pointer)
{
    // Every screen pixel is a zoom × zoom block from the view's top-left; the block under the
    // view's centre pixel shows the pointer's pixel.
    const int left = pointer.x - device_view.width() / 2 / zoom;
    // Integer division finds the block under the centre pixel: in a view 206 wide at zoom 4, 206 /
    // 2 / 4 is 25, so pointer 100 gives left 75, and view column 103 shows 75 + 103 / 4 = 100.
    const int top = pointer.y - device_view.height() / 2 / zoom;
    QImage expected(device_view, QImage::Format_RGB32);
    for (int y = 0; y < device_view.height(); ++y) {
        for (int x = 0; x < device_view.width(); ++x) {
            const int screen_x = left + x / zoom;
            const int screen_y = top + y / zoom;
            const int desktop_x = screen_x - kDesktopOrigin.x;
            const int desktop_y = screen_y - kDesktopOrigin.y;
            const bool on_desktop =
                desktop_x >= 0 && desktop_y >= 0 && desktop_x < kDesktopWidth && desktop_y < kDesktopHeight;
            expected.setPixel(x, y, on_desktop ? desktop_colour(screen_x, screen_y) : 0xFF000000u);
        }
    }
    return expected;
}

void FormTest::SetUp()
{
    m_directory = std::filesystem::temp_directory_path() /
                  ("vistrel-form-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_directory);
    std::filesystem::create_directories(m_directory);
}

void FormTest::TearDown()
{
    m_form.reset();
    // A test may have taken rights away from the directory; remove_all needs them back.
    std::filesystem::permissions(m_directory, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(m_directory);
}

TForm1& FormTest::make_form(bool show)
{
    // Each window starts as the program does: the previous one is gone and the module state is
    // as it is when the program is loaded.
    m_form.reset();
    magnifier = core::MagnifierState{};
    auto display = std::make_unique<platform::FakeDisplay>(kDesktopWidth, kDesktopHeight, kDesktopOrigin);
    for (int y = 0; y < kDesktopHeight; ++y) {
        for (int x = 0; x < kDesktopWidth; ++x) {
            const core::Point at{x + kDesktopOrigin.x, y + kDesktopOrigin.y};
            display->set_pixel(at, desktop_colour(at.x, at.y));
        }
    }
    display->place_pointer({100, 80});
    // Ownership moves to the window below, so use this pointer only while that window lives.
    m_display = display.get();
    m_form = std::make_unique<TForm1>(TForm1::Services{
        .display = std::move(display),
        .window = std::make_unique<RecordingWindowServices>(m_window_calls, m_system_move),
        .settings_directory = m_directory,
    });
    if (show) {
        m_form->show();
        QApplication::processEvents();
    }
    return *m_form;
}

void FormTest::write_settings(const std::string& contents)
{
    std::ofstream(m_directory / "vistrel.ini", std::ios::binary) << contents;
}

std::string FormTest::read_settings() const
{
    std::ifstream file(m_directory / "vistrel.ini", std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Call this before the step that opens the dialog, since that step blocks; the timer then fires
// inside the dialog's own loop.
void on_next_modal(std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action, so that a nested event loop cannot run the action twice.
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start();
}

}  // namespace vistrel::test
