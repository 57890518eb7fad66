#include "ui/unit1.h"

#include "core/menu_text.h"
#include "core/window_placement.h"
#include "settings/settings_code.h"
#include "settings/settings_location.h"
#include "settings/stored_settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

std::filesystem::path TForm1::settings_path() const
{
    return m_services.settings_directory / vistrel::settings::kSettingsFileName;
}

namespace {

// The monitors as Qt places them, in the coordinates the stored position is in.
std::vector<vistrel::core::Monitor> monitors()
{
    std::vector<vistrel::core::Monitor> list;
    const auto area = [](const QRect& r) {
        return vistrel::core::ScreenArea{r.x(), r.y(), std::int64_t{r.x()} + r.width(),
                                         std::int64_t{r.y()} + r.height()};
    };
    for (const QScreen* monitor : QGuiApplication::screens()) {
        list.push_back({area(monitor->geometry()), area(monitor->availableGeometry())});
    }
    return list;
}

}  // namespace

void TForm1::save_data()
{
    const std::string border_caption = vistrel::core::strip_accelerators(ToggleBorder1->text().toStdString());
    const std::string code = vistrel::settings::encode_settings_code({
        .crosshairs = Crosshairs1->isChecked(),
        .always_on_top = AlwaysonTop1->isChecked(),
        .zoom_factor = magnifier.zoom_factor,
        .interval_ms = Timer1->interval(),
        .border_letter = border_caption.empty() ? ' ' : border_caption.front(),
        .menu_bar = View1->isVisible(),
    });
    // A side the window still has from the start keeps its stored value: the start may have had to
    // bring it within a smaller desktop, and that is no size the user gave.
    const int height = Height() == m_started_size.height() ? m_stored_size.height() : Height();
    const int width = Width() == m_started_size.width() ? m_stored_size.width() : Width();
    vistrel::settings::write_settings(
        settings_path(),
        {
            .left = Left(),
            .top = Top(),
            .height = height,
            .width = width,
            .code = code,
            .grid = PixelGrid1->isChecked(),
            .colour_format = m_colour_format,
            .sample_size = m_sample_size,
            .history = m_history,
            .restore_token = m_refresh ? m_refresh->screen_dc().restore_token() : std::nullopt,
        });
}

void TForm1::load_data()
{
    const vistrel::settings::StoredSettings stored = vistrel::settings::read_settings(settings_path());
    // Stored bounds are brought within what the window system can take: X keeps positions and
    // sizes in 16 bits, a window is never larger than the whole desktop, and it keeps at least one
    // pixel of client area, since Qt takes a window sized to nothing off the screen. A desktop
    // without an active monitor (a dock, a switch, a lid closed before the other monitor wakes)
    // has no size to go by.
    const QSize smallest = QSize(Width(), Height()) - size() + QSize(1, 1);
    const QSize desktop = screen()->virtualSize();
    const QSize largest = (desktop.isEmpty() ? QSize(INT16_MAX, INT16_MAX) : desktop).expandedTo(smallest);
    const int height = std::clamp(stored.height, smallest.height(), largest.height());
    const int width = std::clamp(stored.width, smallest.width(), largest.width());
    // A window stored wholly off the monitors there are now comes back onto the nearest one.
    const vistrel::core::ScreenArea placed = vistrel::core::place_window(
        {stored.left, stored.top, std::int64_t{stored.left} + width, std::int64_t{stored.top} + height},
        monitors());
    const auto position = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
    };
    SetBounds(position(placed.left), Top(), Width(), Height());
    SetBounds(Left(), position(placed.top), Width(), Height());
    SetBounds(Left(), Top(), Width(), height);
    SetBounds(Left(), Top(), width, Height());
    m_stored_size = QSize(stored.width, stored.height);
    m_started_size = QSize(Width(), Height());

    // Each option is restored only where the code differs from the designed start state, by the
    // command a user would give.
    const vistrel::settings::Options start;
    const vistrel::settings::Options options = vistrel::settings::decode_settings_code(stored.code);
    if (options.crosshairs != start.crosshairs) {
        Crosshairs1Click();
    }
    if (options.always_on_top != start.always_on_top) {
        AlwaysonTop1Click();
    }
    switch (options.zoom_factor) {
    case 2:
        changezoomfactor(N21);
        break;
    case 4:
        changezoomfactor(N41);
        break;
    case 8:
        changezoomfactor(N81);
        break;
    default:
        break;
    }
    if (options.interval_ms == vistrel::core::interval_of(vistrel::core::Rate::Medium)) {
        Medium1Click();
    } else if (options.interval_ms == vistrel::core::interval_of(vistrel::core::Rate::Slow)) {
        Slow1Click();
    }
    if (options.border_letter != start.border_letter) {
        magnifier.hide_border_at_start = true;
    }
    if (options.menu_bar != start.menu_bar) {
        HideMenu1Click();
    }
    if (stored.grid) {
        PixelGrid1Click();
    }
    // The readout's format and sample size, by their items as a user would choose them.
    if (stored.colour_format != m_colour_format) {
        changecolorformat(colour_format_item(stored.colour_format));
    }
    if (stored.sample_size != m_sample_size) {
        changesamplesize(sample_size_item(stored.sample_size));
    }
    m_history = stored.history;
    show_history();
}

bool TForm1::FormCloseQuery()
{
    save_data();
    return true;
}

void TForm1::query_end_session()
{
    // Until the first activation has read the stored settings back, writing would replace them
    // with the designed ones; after the close they have been written already.
    if (magnifier.first_activate || m_closed) {
        return;
    }
    try {
        save_data();
    } catch (const std::exception&) {
        // The session ends whether or not the file could be written.
    }
}

void TForm1::end_session()
{
    query_end_session();
    QCoreApplication::exit(0);
}
