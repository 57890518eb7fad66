/*
 * Builds the magnifier's window, drives its refresh and turns mouse, key and window events into
 * moves, pointer steps and border or menu changes. The work centres on Timer1Timer: it passes the
 * window's settings and the view's pixels to the refresh cycle, then shows whatever the cycle
 * reports as changed. Menu actions, resizes and the display's change descriptors ask for a tick
 * through request_tick, while schedule_ticks decides after each tick whether the rate timer has to
 * run. The first activation loads the settings and starts the ticks, and FormClose ends them and
 * releases the cycle, so m_refresh is null before FormCreate and after closing.
 */
#include "ui/unit1.h"

#include "core/contrast.h"
#include "core/geometry.h"
#include "core/view_marks.h"
#include "platform/guarded.h"
#include "ui/bevel.h"
#include "ui/client_area.h"
#include "ui/save_dialog.h"
#include "ui/view_image.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>

// FormCreate resets the border flag and the zoom here, but leaves first_activate and first_tick as
// they are.
vistrel::core::MagnifierState magnifier;

namespace {

// The height is the view's 129 plus the 28 of kPanelHeight; create_design places Image1 and Panel1
// by the same numbers.
constexpr QSize kDesignedClientSize{163, 157};
constexpr int kPanelHeight = 28;

}  // namespace

// create_design has to come first: FormCreate sizes the view's bitmap and moves the crosshair
// arms, which are null pointers until then. FormCreate also takes the display out of m_services,
// while the window services stay there for later calls.
TForm1::TForm1(Services services) : m_services(std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    create_design();
    FormCreate();
}

TForm1::~TForm1()
{
    // A window closed by the user has released everything already. The timers are child objects
    // that the base class deletes after this body, so FormClose can still stop them here.
    if (!m_closed) {
        FormClose();
    }
}

void TForm1::create_design()
{
    setWindowTitle(QStringLiteral("Vistrel"));
    // CustomizeWindowHint drops the default title bar set, so the window gets only the parts
    // listed: a title and a close button, with no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose);
    QFont form_font(QStringLiteral("MS Sans Serif"));
    // A size in pixels keeps the text from growing with the system's font resolution, as a size in
    // points would.
    form_font.setPixelSize(11);
    setFont(form_font);

    m_client = new vistrel::ui::ClientArea(this);
    setCentralWidget(m_client);

    Image1 = new vistrel::ui::ViewImage(m_client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 163, 129);

    Bevel1 = new vistrel::ui::Bevel(vistrel::ui::Bevel::Shape::LeftLine, m_client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(96, 72, vistrel::core::kVerticalArmSize.width,
                        vistrel::core::kVerticalArmSize.height);
    // The arms start hidden, and paintcrosshairs only moves them: it never makes them visible.
    Bevel1->setVisible(false);

    Bevel2 = new vistrel::ui::Bevel(vistrel::ui::Bevel::Shape::TopLine, m_client);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(104, 80, vistrel::core::kHorizontalArmSize.width,
                        vistrel::core::kHorizontalArmSize.height);
    Bevel2->setVisible(false);

    Panel1 = new vistrel::ui::ReadoutPanel(QStringLiteral("Panel1"), m_client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 129, 163, kPanelHeight);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    QFont panel_font(QStringLiteral("Arial"));
    panel_font.setPixelSize(11);
    panel_font.setBold(true);
    Panel1->setFont(panel_font);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(vistrel::core::interval_of(vistrel::core::Rate::Fast));
    // A coarse timer fires up to 5 % early, which at Fast made over 19 ticks a second: each rate's
    // interval is the least time between two ticks.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this,
            [this] { vistrel::platform::guarded([this] { Timer1Timer(); }); });

    m_change_tick = new QTimer(this);
    // Single shot, as this timer serves one requested tick at a time: request_tick starts it, and
    // it runs the same handler as Timer1.
    m_change_tick->setSingleShot(true);
    m_change_tick->setTimerType(Qt::PreciseTimer);
    connect(m_change_tick, &QTimer::timeout, this,
            [this] { vistrel::platform::guarded([this] { Timer1Timer(); }); });

    SaveDialog1 = vistrel::ui::create_save_dialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    ExportDialog1 = vistrel::ui::create_export_dialog(this);
    ExportDialog1->setObjectName(QStringLiteral("ExportDialog1"));
    ExportDialog1->setWindowTitle(QStringLiteral("Export Colors"));

    // The menu must exist before the next lines: ShareScreenAgain1 is null until it is made, and
    // the loop below reaches only the actions that exist when it runs.
    create_menu();
    ShareScreenAgain1->setVisible(false);
    show_history();
    // Every command may change what the view, the caption or the readout show.
    for (QAction* action : findChildren<QAction*>()) {
        // This only starts a timer, so the tick does not run inside the triggered signal.
        connect(action, &QAction::triggered, this, [this] { request_tick(); });
    }

    // The controls are placed first, because FormResize derives the capture size and the
    // crosshair's place from Image1's new size.
    connect(m_client, &vistrel::ui::ClientArea::resized, this, [this] {
        vistrel::platform::guarded([this] {
            align_controls();
            FormResize();
        });
    });
    connect(Image1, &vistrel::ui::ViewImage::doubleClicked, this,
            [this] { vistrel::platform::guarded([this] { Image1DblClick(); }); });
    connect(Image1, &vistrel::ui::ViewImage::mouseMoved, this, [this](Qt::MouseButtons buttons, QPoint at) {
        vistrel::platform::guarded([&] { Image1MouseMove(buttons, at); });
    });
    // Each press sets the flag afresh: pressing another button while the left one is held disarms
    // the drag again.
    connect(Image1, &vistrel::ui::ViewImage::mousePressed, this,
            [this](Qt::MouseButton button) { m_drag_armed = button == Qt::LeftButton; });
    connect(Image1, &vistrel::ui::ViewImage::mouseReleased, this, [this] {
        m_drag_armed = false;
        m_manual_move = false;
    });
    connect(Image1, &vistrel::ui::ViewImage::wheelTurned, this,
            [this](int angle_delta, Qt::KeyboardModifiers modifiers) {
                vistrel::platform::guarded([&] { Image1MouseWheel(angle_delta, modifiers); });
            });

    m_client->resize(kDesignedClientSize);
    // The main window's height includes the menu bar, so the bar's height is added to leave the
    // client area its designed 157.
    resize(kDesignedClientSize.width(), kDesignedClientSize.height() + menuBar()->sizeHint().height());
}

// Gives the readout a strip of fixed height at the bottom and the view the rest. A client of 300
// by 200 gets a view 172 high with the panel at y = 172; without the panel the view takes all 200.
// In a client lower than the panel the view's height stops at 0 instead of going negative.
void TForm1::align_controls()
{
    const QSize client = m_client->size();
    int view_height = client.height();
    // isHidden asks about the panel's own state. isVisible would also be false while the window
    // itself is not shown yet, and the panel would lose its strip.
    if (!Panel1->isHidden()) {
        view_height = std::max(0, client.height() - kPanelHeight);
        Panel1->setGeometry(0, view_height, client.width(), kPanelHeight);
    }
    Image1->setGeometry(0, 0, client.width(), view_height);
}

int TForm1::Left() const
{
    return vistrel::platform::frame_geometry(*this).x();
}

int TForm1::Top() const
{
    return vistrel::platform::frame_geometry(*this).y();
}

int TForm1::Width() const
{
    return vistrel::platform::frame_geometry(*this).width();
}

int TForm1::Height() const
{
    return vistrel::platform::frame_geometry(*this).height();
}

// Turns the outer rectangle into the client rectangle that setGeometry expects by taking off the
// frame's margins. With margins of 4 left, right and bottom and 24 on top, an outer 300 by 200 at
// (100, 100) becomes 292 by 172 at (104, 124).
void TForm1::SetBounds(int left, int top, int width, int height)
{
    const QRect outer(left, top, width, height);
    // A window going to a screen of another scale is put on that screen first: Qt maps its place to
    // device pixels by the scale of the screen it is on.
    put_on_screen_at(outer);
    const QMargins before = vistrel::platform::frame_margins(*this);
    setGeometry(outer.marginsRemoved(before));
    // The frame's room, in Qt's pixels, is that of the screen the window is on. When the move took
    // the window to a screen of another scale, the room there is another: place it again.
    const QMargins after = vistrel::platform::frame_margins(*this);
    if (after != before) {
        setGeometry(outer.marginsRemoved(after));
    }
}

// The zoom must be set before FormResize, which computes the capture size from it. That first
// FormResize finds no refresh cycle and skips the capture bitmap, so the bitmap is sized once the
// cycle exists. The display moves into the cycle, leaving m_services.display null.
void TForm1::FormCreate()
{
    magnifier.hide_border_at_start = false;
    magnifier.zoom_factor = 1;
    FormResize();
    m_refresh = std::make_unique<vistrel::capture::RefreshCycle>(std::move(m_services.display));
    rebuild_mem_bitmap();
}

// Runs for a new client size and once from FormCreate. The capture size is computed before
// rebuild_mem_bitmap, which reads it from the shared state. Without a refresh cycle, before
// creation ends or after closing, only the view and the arms follow the size.
void TForm1::FormResize()
{
    update_capture_size();
    Image1->fit_bitmap();
    if (m_refresh) {
        rebuild_mem_bitmap();
    }
    paintcrosshairs();
    request_tick();
}

void TForm1::update_capture_size()
{
    const vistrel::core::Size capture =
        vistrel::core::capture_size(Image1->device_size(), magnifier.zoom_factor);
    magnifier.src_width = capture.width;
    magnifier.src_height = capture.height;
}

// Needs a live refresh cycle; the callers check for it or have just made it.
void TForm1::rebuild_mem_bitmap()
{
    m_refresh->rebuild_mem_bitmap({magnifier.src_width, magnifier.src_height});
}

// The placement is computed from the view's size in device pixels together with the scale, as
// move() expects Qt's own pixels.
void TForm1::paintcrosshairs()
{
    const auto placement =
        vistrel::core::crosshair_placement(Image1->device_size(), Image1->devicePixelRatioF());
    Bevel1->move(placement.vertical_arm.x, placement.vertical_arm.y);
    Bevel2->move(placement.horizontal_arm.x, placement.horizontal_arm.y);
}

// One refresh, run by either timer or directly by step_pointer. It needs a live refresh cycle,
// which is why FormClose stops both timers before it drops the cycle.
void TForm1::Timer1Timer()
{
    // Started at the beginning of the tick, so the wait request_tick computes counts from start to
    // start and the tick's own work is part of the interval.
    m_since_tick.start();
    // This tick shows what a pending request was waiting for, so the request is dropped instead of
    // causing a second tick right after.
    m_change_tick->stop();
    // Happens once: when hide_border_at_start was set after FormCreate cleared it, the border is
    // toggled from its shown state to hidden.
    if (magnifier.first_tick) {
        if (magnifier.hide_border_at_start) {
            ToggleBorder1Click();
        }
        magnifier.first_tick = false;
    }
    // The cycle gets a snapshot of the settings and the view's own buffer to write into. What it
    // returns says which of the picture, caption, colour and place have to be shown again.
    const auto changed = m_refresh->tick(
        {
            .locked = LockView1->isChecked(),
            .device_view = Image1->device_size(),
            .zoom_factor = magnifier.zoom_factor,
            .readout_shown = !Panel1->isHidden(),
            .caption_window = m_caption_window,
            .grid = Image1->pixel_grid(),
            .colour_format = m_colour_format,
            .sample_size = m_sample_size,
            .held_colour = m_held_colour,
            .anchor = m_anchor,
        },
        Image1->pixels());
    ShareScreenAgain1->setVisible(m_refresh->screen_dc().can_share_again());
    if (changed.view_changed) {
        // Must come before refresh_marks: the new picture has overwritten the old marks, and the
        // view has to forget them. Otherwise set_marks would put pixels of the previous picture
        // back into the new one.
        Image1->picture_made(magnifier.zoom_factor);
    }
    bool marks_changed = false;
    if (changed.place) {
        // Kept beyond this tick so that refresh_marks can place the marks again without reading
        // the screen. A tick that reports no place leaves the last one standing.
        m_last_place = changed.place;
        marks_changed = refresh_marks();
    }
    // Shown once, after both the picture and its marks are in the bitmap, so no picture appears
    // without its marks.
    if (changed.view_changed || marks_changed) {
        Image1->show_bitmap();
    }
    const auto to_qstring = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    if (changed.caption) {
        setWindowTitle(to_qstring(*changed.caption));
    }
    if (changed.colour) {
        Panel1->setText(to_qstring(*changed.colour));
    }
    if (changed.place) {
        show_swatches();
    }
    // Comes last because it enables the change watches again, which have to rest until the tick
    // has read what the display sent.
    schedule_ticks();
}

void TForm1::request_tick()
{
    // Nothing to do before the first activation or after closing. A running Timer1 brings a tick
    // anyway, and a change tick already under way covers this request too, so a burst of requests
    // ends in one tick.
    if (magnifier.first_activate || m_closed || Timer1->isActive() || m_change_tick->isActive()) {
        return;
    }
    // A stopwatch that was never started has no elapsed time to read. Counting a whole interval as
    // passed lets the first requested tick come without a wait.
    const std::int64_t since = m_since_tick.isValid() ? m_since_tick.elapsed() : Timer1->interval();
    m_change_tick->start(vistrel::core::wait_before_tick_ms(since, Timer1->interval()));
}

void TForm1::schedule_ticks()
{
    if (magnifier.first_activate || m_closed || !m_refresh) {
        return;
    }
    const vistrel::platform::Display& display = m_refresh->screen_dc();
    watch_changes(display.change_descriptors());
    // Ticks at the rate are needed only by an unlocked view on a display that cannot tell its
    // changes. In the other cases the timer stops, and request_tick, which does nothing while
    // Timer1 runs, takes over.
    const bool at_rate = !LockView1->isChecked() && !display.tells_changes();
    // Calling start() on a running QTimer would begin its interval again, so it is left alone.
    if (at_rate && !Timer1->isActive()) {
        Timer1->start();
    } else if (!at_rate) {
        Timer1->stop();
    }
}

// Compares the descriptors in order with those being watched. An equal list keeps its notifiers;
// any difference, even in order alone, replaces them all. The old ones go first, so no descriptor
// has two notifiers at once.
void TForm1::watch_changes(const std::vector<int>& descriptors)
{
    const bool same = std::ranges::equal(descriptors, m_change_watches, {}, {},
                                         [](const auto& watch) { return static_cast<int>(watch->socket()); });
    if (!same) {
        m_change_watches.clear();
        for (const int descriptor : descriptors) {
            auto watch = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
            // Until the tick has read what came in, the descriptor stays readable.
            connect(watch.get(), &QSocketNotifier::activated, this, [this] {
                for (const auto& each : m_change_watches) {
                    each->setEnabled(false);
                }
                // Only starts a timer. The tick, which may delete the notifiers through
                // watch_changes, therefore never runs inside a notifier's own signal.
                request_tick();
            });
            m_change_watches.push_back(std::move(watch));
        }
    }
    // Wakes the kept watches that an earlier change put to rest; without this they would report
    // one change and then stay silent.
    for (const auto& watch : m_change_watches) {
        watch->setEnabled(true);
    }
}

// Passing no value takes the swatches away: that happens when no colour is held, when the cycle
// has no last colour, or when that colour is kNoColor. Needs a live refresh cycle.
void TForm1::show_swatches()
{
    const auto live = m_refresh->last_colour();
    Panel1->set_swatches(m_held_colour && live && *live != vistrel::core::kNoColor
                             ? std::optional(vistrel::ui::ReadoutPanel::Swatches{*live, *m_held_colour})
                             : std::nullopt);
}

// Returns whether the view's pixels changed, in which case the caller still has to show the
// bitmap. The rings use the zoom the picture was made with, as magnifier.zoom_factor may already
// hold the value for the next picture.
bool TForm1::refresh_marks()
{
    if (!m_last_place) {
        return false;
    }
    return Image1->set_marks(vistrel::core::mark_rings(m_last_place->pointer, m_last_place->capture_origin,
                                                       Image1->picture_zoom(), m_sample_size, m_anchor));
}

void TForm1::refresh_readout()
{
    const auto live = m_refresh ? m_refresh->last_colour() : std::nullopt;
    if (!live || Panel1->isHidden()) {
        return;
    }
    const vistrel::core::ShortText text = vistrel::core::readout_text(*live, m_colour_format, m_held_colour);
    Panel1->setText(QString::fromUtf8(text.view().data(), static_cast<qsizetype>(text.view().size())));
    // Reads the cycle's last colour, so it stands before forget_colour.
    show_swatches();
    // The refresh cycle no longer knows what the readout shows.
    m_refresh->forget_colour();
}

// Works only on the first activation. The flag is cleared after load_data, so a request_tick made
// while the settings are applied does nothing, and the ticks start with all of them in place.
void TForm1::FormActivate()
{
    if (!magnifier.first_activate) {
        return;
    }
    load_data();
    magnifier.first_activate = false;
    Timer1->start();
}

void TForm1::FormClose()
{
    // No tick may run on released capture objects between the close and the end of the loop, and
    // no watch on the display's closed sockets.
    Timer1->stop();
    m_change_tick->stop();
    m_change_watches.clear();
    m_refresh.reset();
    // From here on request_tick and schedule_ticks return at once, so a late menu action or resize
    // cannot start a timer again.
    m_closed = true;
}

void TForm1::put_on_screen_at(const QRect& outer)
{
    QScreen* target = QGuiApplication::screenAt(outer.center());
    if (target == nullptr) {
        target = QGuiApplication::screenAt(outer.topLeft());
    }
    // windowHandle() is null until the window has a native one, and then nothing is moved. The
    // screen also stays as it is when neither the centre nor the corner lies on one.
    if (target != nullptr && target != screen() && windowHandle() != nullptr) {
        windowHandle()->setScreen(target);
    }
}

bool TForm1::event(QEvent* event)
{
    // Qt handles the event first, so the handlers below meet a window whose state is up to date.
    // The result is Qt's own.
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        after_show();
        break;
    case QEvent::WindowActivate:
        vistrel::platform::guarded([this] { FormActivate(); });
        break;
    case QEvent::WinIdChange:
        follow_native_window();
        break;
    default:
        break;
    }
    return handled;
}

void TForm1::after_show()
{
    if (!m_shown_before) {
        m_services.window->set_tool_window(*this);
        // Set before follow_native_window, which reads it and would otherwise leave the caption to
        // Qt.
        m_shown_before = true;
        show_view_natively_where_possible();
        follow_native_window();
    }
    // Asked for on each show, not only the first.
    m_services.window->skip_taskbar(*this);
}

void TForm1::show_view_natively_where_possible()
{
    const bool native = m_refresh && m_services.window->native_windows_on_x11() &&
                        m_refresh->screen_dc().presents_in_windows();
    Image1->set_bitmap_factory(
        [this](std::uint64_t window, int device_width,
               int device_height) -> std::unique_ptr<vistrel::platform::ViewBitmap> {
            // The view keeps this factory after FormClose has released the display; a null result
            // makes it fall back to a plain image.
            if (!m_refresh) {
                return nullptr;
            }
            return m_refresh->screen_dc().create_view_bitmap(window, device_width, device_height);
        },
        native);
    if (native) {
        // The arms lie over the view's window, so they need windows of their own above it.
        for (vistrel::ui::Bevel* arm : {Bevel1, Bevel2}) {
            arm->setAttribute(Qt::WA_NativeWindow);
            arm->setAttribute(Qt::WA_DontCreateNativeAncestors);
            (void)arm->winId();
            arm->raise();
        }
    }
}

void TForm1::follow_native_window()
{
    // The display sets the caption along with its capture, which spares the window system a
    // message of its own on every move of the pointer. A new native window starts with the
    // program's name, so the caption is set again.
    m_caption_window = m_shown_before && m_services.window->native_windows_on_x11() ? winId() : 0;
    if (m_refresh) {
        m_refresh->forget_caption();
        // Each caption would also tell Qt that a property changed: the display passes on only
        // the changes Qt needs.
        if (m_caption_window != 0 && m_refresh->screen_dc().relay_window_changes(m_caption_window)) {
            m_services.window->stop_property_notifications(*this);
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Starts as false, so the window stays open unless FormCloseQuery comes to its answer.
    bool can_close = false;
    vistrel::platform::guarded([&] { can_close = FormCloseQuery(); });
    if (!can_close) {
        event->ignore();
        return;
    }
    event->accept();
    vistrel::platform::guarded([this] { FormClose(); });
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // A key reaches the window only while it has the keyboard focus and no menu is open: an open
    // menu takes the keys itself.
    bool handled = false;
    vistrel::platform::guarded([&] { handled = FormKeyDown(event->key(), event->modifiers()); });
    if (!handled) {
        QMainWindow::keyPressEvent(event);
    }
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    using vistrel::core::StepDirection;
    // The keypad's arrows step as the others do.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier && held != Qt::ShiftModifier) {
        return false;
    }
    StepDirection direction{};
    switch (key) {
    case Qt::Key_Left:
        direction = StepDirection::Left;
        break;
    case Qt::Key_Right:
        direction = StepDirection::Right;
        break;
    case Qt::Key_Up:
        direction = StepDirection::Up;
        break;
    case Qt::Key_Down:
        direction = StepDirection::Down;
        break;
    default:
        return false;
    }
    step_pointer(direction, held == Qt::ShiftModifier);
    return true;
}

// Moves the real pointer and then ticks directly, past the wait that request_tick would keep.
// Needs a live refresh cycle.
void TForm1::step_pointer(vistrel::core::StepDirection direction, bool coarse)
{
    vistrel::platform::Display& display = m_refresh->screen_dc();
    display.set_cursor_pos(vistrel::core::step_pointer(display.cursor_pos(), direction, coarse));
    // The view, caption and readout show the new place at once, not a tick later.
    Timer1Timer();
}

void TForm1::set_topmost(bool on)
{
    m_services.window->set_topmost(*this, on);
}

void TForm1::AlwaysonTop1Click()
{
    AlwaysonTop1->setChecked(!AlwaysonTop1->isChecked());
    set_topmost(AlwaysonTop1->isChecked());
}

// Run by the menu and by the first tick. The item's text names what the next click will do, so it
// changes together with m_border_shown.
void TForm1::ToggleBorder1Click()
{
    m_border_shown = !m_border_shown;
    ToggleBorder1->setText(m_border_shown ? QStringLiteral("Hide Border") : QStringLiteral("Show Border"));
    m_services.window->set_border(*this, m_border_shown);
    // A border change leaves the window on top whatever the menu shows, as a new window would be.
    m_services.window->set_topmost(*this, true);
    m_services.window->skip_taskbar(*this);
}

// Each entry flips on its own state: two that agree go or come back together, and the menu bar
// with them.
void TForm1::HideMenu1Click()
{
    File1->setVisible(!File1->isVisible());
    View1->setVisible(!View1->isVisible());
    update_menu_bar_visibility();
}

void TForm1::update_menu_bar_visibility()
{
    // A bar without entries would only take room from the view.
    menuBar()->setVisible(File1->isVisible() || View1->isVisible());
}

// Since the command flips both ways, a double click on the view also brings back a menu bar that
// is hidden.
void TForm1::Image1DblClick()
{
    HideMenu1Click();
}

// A drag of the view moves the window. The first motion after a left press asks the window system
// to do the move; if it declines, the motions that follow move the window from here until the
// button is up.
void TForm1::Image1MouseMove(Qt::MouseButtons buttons, QPoint global_position)
{
    if (!(buttons & Qt::LeftButton)) {
        m_manual_move = false;
        return;
    }
    if (m_manual_move) {
        move(global_position - m_manual_move_offset);
        return;
    }
    // One move per press: a motion event that arrives after the window system's own move has
    // ended still says the button is held, and must not start another move.
    if (!m_drag_armed) {
        return;
    }
    m_drag_armed = false;
    if (!m_services.window->start_system_move(*this)) {
        m_manual_move = true;
        // Measured from the frame's corner, as move() places that corner. With the frame at (100,
        // 50) and the pointer at (130, 90) the offset is (30, 40); a pointer at (150, 100) then
        // puts the frame at (120, 60).
        m_manual_move_offset = global_position - frameGeometry().topLeft();
    }
}
