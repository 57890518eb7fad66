#include "platform/application.h"
#include "platform/command_line.h"
#include "platform/display.h"
#include "platform/executable_directory.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/program_icon.h"
#include "platform/session_end.h"
#include "platform/window_services.h"
#include "settings/settings_location.h"
#include "ui/unit1.h"

#include <QTimer>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    if (const auto exit_code = vistrel::platform::answer_command_line(argc, argv, std::cout, std::cerr)) {
        return *exit_code;
    }
    // Qt aborts without a usable display; say what is missing instead.
    bool screen_readable = true;
    try {
        screen_readable = vistrel::platform::open_display()->screen_readable();
    } catch (const vistrel::platform::DisplayError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    vistrel::platform::Application application(argc, argv);
    application.setTitle(QStringLiteral("Vistrel"));
    vistrel::platform::set_program_icon(application);
    TForm1 Form1({
        .open_display = &vistrel::platform::open_display,
        .window = vistrel::platform::make_window_services(),
        .settings_directory =
            vistrel::settings::settings_location(vistrel::platform::executable_directory()).parent_path(),
    });
    const vistrel::platform::SessionEnd session_end({
        .query = [&Form1] { Form1.query_end_session(); },
        .end = [&Form1] { Form1.end_session(); },
    });
    Form1.show();
    Form1.activateWindow();
    if (!screen_readable) {
        // Once the window is up, so that the user sees whose message it is; the program goes on.
        QTimer::singleShot(0, &Form1, [] {
            vistrel::platform::guarded([] {
                vistrel::platform::ShowMessage(QStringLiteral(
                    "Vistrel cannot read the screen here: this is a Wayland session, and through "
                    "XWayland it sees only its own windows, so the view stays black.\n\n"
                    "Log out and choose an X11 session (often \"on Xorg\" on the login screen), "
                    "then start Vistrel again."));
            });
        });
    }
    return application.exec();
}
