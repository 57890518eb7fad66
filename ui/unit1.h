#pragma once

#include "capture/refresh_cycle.h"
#include "core/colour_format.h"
#include "core/magnifier_state.h"
#include "core/pointer_step.h"
#include "core/rates.h"
#include "platform/display.h"
#include "platform/window_services.h"
#include "ui/readout_panel.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QFileDialog;
class QTimer;

namespace vistrel::ui {
class ClientArea;
class ViewImage;
class Bevel;
}  // namespace vistrel::ui

class QSocketNotifier;

// The magnifier's module state, one instance for the life of the process.
extern vistrel::core::MagnifierState magnifier;

// The main window: the magnified view, the colour readout under it, the crosshair arms over it
// and the menu. Each handler is a few lines that hand the work to the refresh cycle (capture/),
// the stored settings (settings/) or the window services (platform/).
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        // The open display; FormCreate hands it to the refresh cycle, which keeps it until FormClose.
        std::unique_ptr<vistrel::platform::Display> display;
        std::unique_ptr<vistrel::platform::WindowServices> window;
        // Where the settings file lives; the executable's directory unless a test says otherwise.
        std::filesystem::path settings_directory;
    };

    explicit TForm1(Services services);
    ~TForm1() override;

    // Components, named as in the window's design.
    QTimer* Timer1 = nullptr;
    vistrel::ui::ViewImage* Image1 = nullptr;
    QAction* ZoomFactor1 = nullptr;
    QAction* N11 = nullptr;
    QAction* N21 = nullptr;
    QAction* N41 = nullptr;
    QAction* N81 = nullptr;
    QAction* File1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* CopyColorValue1 = nullptr;
    QAction* About1 = nullptr;
    QAction* View1 = nullptr;
    QAction* N2 = nullptr;
    QAction* AlwaysonTop1 = nullptr;
    QAction* LockView1 = nullptr;
    QAction* RefreshRate1 = nullptr;
    QAction* Slow1 = nullptr;
    QAction* Medium1 = nullptr;
    QAction* Fast1 = nullptr;
    QAction* Savetofile1 = nullptr;
    QAction* ShareScreenAgain1 = nullptr;
    QAction* N3 = nullptr;
    vistrel::ui::Bevel* Bevel1 = nullptr;
    vistrel::ui::Bevel* Bevel2 = nullptr;
    QAction* Crosshairs1 = nullptr;
    QAction* PixelGrid1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QAction* ToggleBorder1 = nullptr;
    QAction* N4 = nullptr;
    QAction* HideMenu1 = nullptr;
    QAction* ShowRGBValue1 = nullptr;
    vistrel::ui::ReadoutPanel* Panel1 = nullptr;
    // The pixel inspector's items: the readout's format and sample size, the held colour and the
    // anchor the caption measures from.
    QAction* ColorFormat1 = nullptr;
    QAction* RGB1 = nullptr;
    QAction* Hex1 = nullptr;
    QAction* HSL1 = nullptr;
    QAction* HSV1 = nullptr;
    QAction* Float1 = nullptr;
    QAction* OKLCH1 = nullptr;
    QAction* SampleSize1 = nullptr;
    QAction* Sample1x1 = nullptr;
    QAction* Sample3x3 = nullptr;
    QAction* Sample5x5 = nullptr;
    QAction* Sample7x7 = nullptr;
    QAction* HoldColor1 = nullptr;
    QAction* MeasureDistance1 = nullptr;
    // The colours last copied or held, and the command that saves them as a palette.
    QAction* History1 = nullptr;
    QAction* N5 = nullptr;
    QAction* ClearHistory1 = nullptr;
    QAction* ExportColors1 = nullptr;
    QFileDialog* ExportDialog1 = nullptr;

    // Outer frame rectangle of the window, as the window manager shows it; Qt's width() and
    // height() are the client area's.
    [[nodiscard]] int Left() const;
    [[nodiscard]] int Top() const;
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    // Places the outer frame at once; sizes below the window's minimum are clamped.
    void SetBounds(int left, int top, int width, int height);

    [[nodiscard]] bool border_shown() const { return m_border_shown; }

    // Refresh cycle.
    void FormCreate();
    void FormResize();
    void paintcrosshairs();
    void Timer1Timer();
    void FormClose();
    void FormActivate();

    // Window-level operations.
    void set_topmost(bool on);
    void AlwaysonTop1Click();
    void ToggleBorder1Click();
    void HideMenu1Click();
    void Image1DblClick();
    void Image1MouseMove(Qt::MouseButtons buttons, QPoint global_position);

    // Keyboard and wheel: the arrow keys step the pointer, the wheel over the view steps the zoom.
    // FormKeyDown says whether the key was one of its own.
    [[nodiscard]] bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void step_pointer(vistrel::core::StepDirection direction, bool coarse);
    // With Ctrl held the wheel steps the sample size instead.
    void Image1MouseWheel(int angle_delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // View commands.
    void changezoomfactor(QObject* Sender);
    void Slow1Click();
    void Medium1Click();
    void Fast1Click();
    void Crosshairs1Click();
    void LockView1Click();
    void ShowRGBValue1Click();
    void PixelGrid1Click();

    // Pixel inspector commands.
    void changecolorformat(QObject* Sender);
    void changesamplesize(QObject* Sender);
    void HoldColor1Click();
    void MeasureDistance1Click();
    [[nodiscard]] vistrel::core::ColorFormat colour_format() const { return m_colour_format; }
    [[nodiscard]] int sample_size() const { return m_sample_size; }
    [[nodiscard]] std::optional<vistrel::core::ColorRef> held_colour() const { return m_held_colour; }
    [[nodiscard]] std::optional<vistrel::core::Point> anchor() const { return m_anchor; }
    [[nodiscard]] const std::vector<vistrel::core::ColorRef>& history() const { return m_history; }
    void ClearHistory1Click();

    // File commands.
    void Copy1Click();
    void CopyColorValue1Click();
    void Savetofile1Click();
    // Saves the history as a palette file of the type the dialog's name or its chosen type names.
    void ExportColors1Click();
    // Asks the desktop to share the screen again after the user stopped it.
    void ShareScreenAgain1Click();
    void About1Click();
    void Exit1Click();

    // Settings file.
    void save_data();
    void load_data();
    // Runs on every request to close the window; false keeps the window open.
    [[nodiscard]] bool FormCloseQuery();
    // The desktop session is ending: the settings are written without an error box, as nobody is
    // left to answer one and the end must not wait; end_session then ends the program without
    // FormClose.
    void query_end_session();
    void end_session();

    [[nodiscard]] std::filesystem::path settings_path() const;

    // The refresh cycle owns the capture objects (the display and the capture bitmap) from
    // FormCreate to FormClose.
    [[nodiscard]] vistrel::capture::RefreshCycle* refresh_cycle() { return m_refresh.get(); }

protected:
    bool event(QEvent* event) override;
    // Associates the window with the screen that holds the outer rectangle (its centre, else its
    // top-left corner), in Qt's pixels.
    void put_on_screen_at(const QRect& outer);
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void create_design();
    void create_menu();
    void align_controls();
    void update_capture_size();
    void rebuild_mem_bitmap();
    void set_rate(QAction* item, vistrel::core::Rate rate);
    void update_menu_bar_visibility();
    void after_show();
    void show_view_natively_where_possible();
    void follow_native_window();
    // Shows the readout's colour again in the current format, or against the held colour.
    void refresh_readout();
    // A swatch of the live and of the held colour beside the readout's text while one is held.
    void show_swatches();
    // Puts the colour on the clipboard in the readout's format and first in the history.
    // The colour the readout shows (without it, the one under the pointer); none where nothing
    // was read.
    [[nodiscard]] std::optional<vistrel::core::ColorRef> shown_colour();
    // Shows a file dialog with the last name chosen in it; the name chosen now, if any.
    [[nodiscard]] static std::optional<QString> ask_file_name(QFileDialog& dialog, const QString& last_name);
    void copy_colour(vistrel::core::ColorRef colour);
    void remember_colour(vistrel::core::ColorRef colour);
    // Lists the history in View > History, each colour in the readout's format.
    void show_history();
    // The menu item that chooses a format or a sample size.
    [[nodiscard]] QAction* colour_format_item(vistrel::core::ColorFormat format) const;
    [[nodiscard]] QAction* sample_size_item(int size) const;
    // Draws the sample square and the anchor over the view where the last tick placed them.
    bool refresh_marks();
    // Something the view shows may have changed: a tick comes at once, or once the rate's
    // interval since the last one has passed.
    void request_tick();
    // After a tick: ticks at the rate while the display cannot tell what changes, and otherwise
    // only after a change it tells, or a command; a locked view needs none at the rate.
    void schedule_ticks();
    // Watches `descriptors`, the display's, for changes; the same ones again are kept.
    void watch_changes(const std::vector<int>& descriptors);

    Services m_services;
    std::unique_ptr<vistrel::capture::RefreshCycle> m_refresh;
    vistrel::ui::ClientArea* m_client = nullptr;
    bool m_border_shown = true;
    bool m_closed = false;
    bool m_shown_before = false;
    // The native window whose caption the display may set itself (0: Qt sets it).
    std::uint64_t m_caption_window = 0;
    // The outer size the settings file holds and the one the window got from it at the start.
    QSize m_stored_size;
    QSize m_started_size;
    QString m_last_save_name;
    QString m_last_export_name;
    QPoint m_manual_move_offset;
    bool m_manual_move = false;
    bool m_drag_armed = false;
    // What the wheel has turned short of a whole notch, for the zoom and for the sample size.
    int m_wheel_pending = 0;
    int m_sample_wheel_pending = 0;
    vistrel::core::ColorFormat m_colour_format = vistrel::core::ColorFormat::Rgb;
    int m_sample_size = 1;
    std::optional<vistrel::core::ColorRef> m_held_colour;
    std::optional<vistrel::core::Point> m_anchor;
    std::vector<vistrel::core::ColorRef> m_history;
    // The tick that shows a change the display told, and the watches of its change descriptors;
    // a watch that fired rests until the tick has read what came in.
    QTimer* m_change_tick = nullptr;
    std::vector<std::unique_ptr<QSocketNotifier>> m_change_watches;
    QElapsedTimer m_since_tick;
    // Where the last tick that read the screen found the pointer, and its capture.
    std::optional<vistrel::capture::TickPlace> m_last_place;
};
