/*
 * Starts the program: it answers command lines that need no window, opens the display, then builds
 * the application object and the main window and runs the event loop. The display reports changes
 * in screen access through callbacks, which put the message work off to the event loop with zero
 * timers. Those callbacks share one pointer to the message box that may have to close by itself.
 * The display belongs to main only until the main window takes it over.
 */
#include "platform/application.h"
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/executable_directory.h"
#include "platform/formats/ini_file.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/program_icon.h"
#include "platform/session_end.h"
#include "platform/window_services.h"
#include "settings/settings_location.h"
#include "settings/stored_settings.h"
#include "ui/unit1.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

namespace {

// Gives the message text for a reason the screen cannot be read. The advice to use an X11 session
// is added only to the texts that say Vistrel cannot get at the screen at all; stopped,
// interrupted and gave_up, where a last picture remains, go without it.
QString unreadable_message(vistrel::platform::ScreenAccess reason)
{
    using vistrel::platform::ScreenAccess;
    // Begins with a blank line to form its own paragraph, so the texts it is added to must not end
    // in a line break.
    const QString x11_session = QStringLiteral("\n\nOr log out and choose an X11 session (often \"on Xorg\" "
                                               "on the login screen), then start Vistrel again.");
    switch (reason) {
    case ScreenAccess::refused:
        return QStringLiteral("Vistrel cannot read the screen: the desktop was not allowed to share it.\n\n"
                              "This is a Wayland session, where Vistrel sees the screen only through the "
                              "desktop's screen sharing. To share it, choose File \u25B8 Share Screen Again "
                              "and choose to share the screen when the desktop asks.") +
               x11_session;
    case ScreenAccess::portal_failed:
        return QStringLiteral("Vistrel cannot read the screen: this is a Wayland session, and the desktop's "
                              "screen sharing failed to start, so the view stays black.\n\nChoose File "
                              "\u25B8 Share Screen Again to try again.") +
               x11_session;
    case ScreenAccess::no_answer:
        return QStringLiteral(
                   "Vistrel cannot read the screen here: this is a Wayland session, and the desktop's "
                   "screen sharing (xdg-desktop-portal) did not answer in time, so the view stays "
                   "black.\n\nChoose File \u25B8 Share Screen Again in a moment.") +
               x11_session;
    case ScreenAccess::no_pointer_metadata:
        return QStringLiteral(
                   "Vistrel cannot follow the pointer here: this is a Wayland session, and the "
                   "desktop's screen sharing cannot tell where the pointer is apart from the picture "
                   "(desktops such as Sway and other wlroots ones), so the view stays black.") +
               x11_session;
    case ScreenAccess::own_windows_only:
    case ScreenAccess::no_portal:
        return QStringLiteral(
                   "Vistrel cannot read the screen here: this is a Wayland session, and through "
                   "XWayland it sees only its own windows. The desktop offers no screen sharing that "
                   "Vistrel could use, so the view stays black.\n\nInstall xdg-desktop-portal with "
                   "the desktop's portal backend (xdg-desktop-portal-gnome on GNOME), then start "
                   "Vistrel again.") +
               x11_session;
    case ScreenAccess::stopped:
        return QStringLiteral(
            "Vistrel no longer reads the screen: the desktop's screen sharing was stopped, so "
            "the view keeps the last picture.\n\nChoose File \u25B8 Share Screen Again to share the "
            "screen again.");
    // The one message that main closes again by itself, so its text asks nothing of the user.
    case ScreenAccess::interrupted:
        return QStringLiteral(
            "Vistrel cannot read the screen for the moment: the desktop's screen sharing ended as "
            "the monitors changed or PipeWire restarted, so the view keeps the last picture.\n\n"
            "Vistrel shares the screen again by itself as soon as the desktop lets it.");
    case ScreenAccess::gave_up:
        return QStringLiteral(
            "Vistrel no longer reads the screen: the desktop's screen sharing ended as the monitors "
            "changed or PipeWire restarted, and sharing it again did not work, so the view keeps the "
            "last picture.\n\nChoose File \u25B8 Share Screen Again to try again.");
    // Not a failure: leaves the switch and yields an empty text.
    case ScreenAccess::readable:
        break;
    }
    return {};
}

}  // namespace

// The exit status is the command line's own answer, 1 when the display cannot be opened, or else
// what the event loop returns. The order of the locals matters, since they are destroyed in
// reverse and the callbacks refer to some of them.
int main(int argc, char** argv)
{
    // Tests whether there is an exit code, not its value: an answer of 0 also ends the program
    // here, before any display is opened.
    if (const auto exit_code = vistrel::platform::answer_command_line(argc, argv, std::cout, std::cerr)) {
        return *exit_code;
    }
    const std::filesystem::path settings_file =
        vistrel::settings::settings_location(vistrel::platform::executable_directory());
    // Qt aborts without a usable display; say what is missing instead. The display is opened once,
    // here, and handed to the main window: in a Wayland session it holds the desktop's permission
    // to read the screen, which is asked for once per run.
    std::unique_ptr<vistrel::platform::Display> display;
    // The message that the screen is not readable for the moment, while it shows: it closes once
    // that is no longer true, or when another message about the screen takes its place.
    QPointer<QWidget> interrupted_message;
    // The QPointer turns null when its box is destroyed, so a call without a box does nothing.
    // Copies of this lambda all refer to the same local in main.
    const auto close_interrupted_message = [&interrupted_message] {
        if (interrupted_message != nullptr) {
            interrupted_message->close();
        }
    };
    try {
        display = vistrel::platform::open_display({
            .restore_token = vistrel::settings::read_settings(settings_file).restore_token.value_or(""),
            .restore_token_changed =
                [settings_file](const std::string& token) {
                    // Only a failed write is swallowed; any other exception goes on to whoever
                    // called the callback.
                    try {
                        vistrel::settings::write_restore_token(settings_file, token);
                    } catch (const vistrel::platform::IniWriteError&) {
                        // The close writes the token again with the other settings and says so
                        // if it cannot; a token that cannot be kept at all has left no stale one.
                    }
                },
            .unreadable =
                [&interrupted_message, close_interrupted_message](vistrel::platform::ScreenAccess reason) {
                    // From the event loop, once the window is up, so that the user sees whose message it
                    // is; the program goes on.
                    QTimer::singleShot(
                        0, QCoreApplication::instance(),
                        [&interrupted_message, close_interrupted_message, reason] {
                            // Exceptions must not pass from a timer's function into Qt's event
                            // loop, so the whole body runs inside guarded.
                            vistrel::platform::guarded([&] {
                                // Comes first because the pointer can hold only one box: once
                                // overwritten, it could no longer close the earlier one.
                                close_interrupted_message();
                                vistrel::platform::ShowMessage(unreadable_message(reason), [&](QWidget& box) {
                                    // Only this box is remembered. If interrupted is followed by
                                    // gave_up, the first box closes and the second is not
                                    // recorded, so a later readable_again leaves it open for the
                                    // user to read.
                                    if (reason == vistrel::platform::ScreenAccess::interrupted) {
                                        interrupted_message = &box;
                                    }
                                });
                            });
                        });
                },
            .readable_again =
                [close_interrupted_message] {
                    QTimer::singleShot(0, QCoreApplication::instance(), [close_interrupted_message] {
                        vistrel::platform::guarded(close_interrupted_message);
                    });
                },
        });
    } catch (const vistrel::platform::DisplayError& error) {
        // Goes to stderr because no application object exists yet to show a message box.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // Must exist before the first widget and outlive the main window, hence its place above Form1.
    vistrel::platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Vistrel"));
    vistrel::platform::set_program_icon(application);
    // The display moves into the window here, so the local pointer is null from now on.
    TForm1 Form1({
        .display = std::move(display),
        .window = vistrel::platform::make_window_services(),
        .settings_directory = settings_file.parent_path(),
    });
    // Never used by name, but it must live as long as the event loop runs. Declared after Form1,
    // it is destroyed first, so its callbacks never hold a reference to a destroyed window.
    const vistrel::platform::SessionEnd session_end({
        .query = [&Form1] { Form1.query_end_session(); },
        .end = [&Form1] { Form1.end_session(); },
    });
    Form1.show();
    Form1.activateWindow();
    return application.exec();
}
