/*
 * Takes the window icon from an SVG held in the program's Qt resources.
 */
#include "platform/program_icon.h"

#include "platform/svg_icon.h"

#include <QApplication>

namespace vistrel::platform {

void set_program_icon(QApplication& application)
{
    application.setWindowIcon(icon_from_svg(QStringLiteral(":/vistrel.svg")));
}

}  // namespace vistrel::platform
