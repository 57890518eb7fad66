#pragma once

#include <QIcon>
#include <QString>

namespace vistrel::platform {

// An icon drawn from an SVG file (or resource) at the sizes window managers and task bars ask
// for; a null icon when the file cannot be read as SVG.
[[nodiscard]] QIcon icon_from_svg(const QString& file);

}  // namespace vistrel::platform
