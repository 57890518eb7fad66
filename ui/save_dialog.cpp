#include "ui/save_dialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>

namespace vistrel::ui {
namespace {

// Icons and type names from what a directory listing already tells: the name and the kind of
// file. Qt's own provider reads a file's contents to tell its type.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot()) {
            return icon(Drive);
        }
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile()) {
            // Folders, links and special files: Qt names these from the file's kind alone.
            return QFileIconProvider::type(info);
        }
        const QMimeType mime = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_types;
};

// The dialog keeps a pointer to its icon provider without owning it. Holding the provider in a
// child created after the dialog's own children (its file system model among them) makes it
// outlive everything that may use it.
class IconProviderHolder final : public QObject {
public:
    explicit IconProviderHolder(QObject* parent) : QObject(parent) {}

    NameOnlyIconProvider provider;
};

// Qt's per-user settings (QtProject.conf) are read and written only through QSettings' native
// format; pointing that format's folders at a path that can be neither a folder nor created
// leaves nothing to read and nowhere to write. The program keeps its own settings in its INI file.
void cut_off_shared_qt_settings()
{
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
}

QFileDialog* create_dialog(QWidget* parent)
{
    // Before the dialog exists: its constructor already reads the shared settings.
    cut_off_shared_qt_settings();
    auto* dialog = new QFileDialog(parent);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setIconProvider(&(new IconProviderHolder(dialog))->provider);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

QString palette_filter(core::PaletteFormat format)
{
    switch (format) {
    case core::PaletteFormat::Gpl:
        return QStringLiteral("GIMP palette (*.gpl)");
    case core::PaletteFormat::Css:
        return QStringLiteral("CSS custom properties (*.css)");
    case core::PaletteFormat::Json:
        return QStringLiteral("JSON (*.json)");
    }
    return {};
}

}  // namespace

QFileDialog* create_save_dialog(QWidget* parent)
{
    QFileDialog* dialog = create_dialog(parent);
    dialog->setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    return dialog;
}

QFileDialog* create_export_dialog(QWidget* parent)
{
    QFileDialog* dialog = create_dialog(parent);
    QStringList filters;
    for (const core::PaletteFormat format : core::kPaletteFormats) {
        filters.append(palette_filter(format));
    }
    dialog->setNameFilters(filters);
    return dialog;
}

core::PaletteFormat chosen_palette_format(const QFileDialog& dialog)
{
    const QString chosen = dialog.selectedNameFilter();
    for (const core::PaletteFormat format : core::kPaletteFormats) {
        if (palette_filter(format) == chosen) {
            return format;
        }
    }
    return core::kPaletteFormats[0];
}

}  // namespace vistrel::ui
