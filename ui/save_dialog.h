#pragma once

#include "core/colour_history.h"

class QFileDialog;
class QWidget;

namespace vistrel::ui {

// The save dialog: Qt's own file dialog for "Bitmaps (*.bmp)" with the default suffix "bmp" and
// no question before a file is replaced, owned by `parent`.
//
// The refresh runs on the thread that runs the dialog, so the dialog never opens a file it lists,
// wherever the user browses: Qt would read a file's first bytes to name its type and pick its
// icon, and reading a file can block for good (a kernel log that has nothing new, a file another
// program holds a lease on). Types and icons come from names and file kinds instead.
//
// Nor does it share folders with other programs: Qt's file dialog starts in the folder it finds in
// the settings file that every Qt program of the user shares and writes the folders it visited
// back there. The program's own memory of the name saved last is what picks the folder, so that
// file is cut off for the whole process.
[[nodiscard]] QFileDialog* create_save_dialog(QWidget* parent);

// The same dialog for Export Colors: one type per palette format, in core::kPaletteFormats' order.
[[nodiscard]] QFileDialog* create_export_dialog(QWidget* parent);

// The palette format of the type chosen in an export dialog.
[[nodiscard]] core::PaletteFormat chosen_palette_format(const QFileDialog& dialog);

}  // namespace vistrel::ui
