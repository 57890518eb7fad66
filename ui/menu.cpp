/*
 * Builds the window's menus from one constant table, so adding or moving an item is mostly a
 * matter of editing a row. create_menu goes through the table twice: first to learn which names
 * have children, then to create the items in row order, fill the window's QAction members and
 * connect the clicks. A click travels from Qt's triggered signal through a lambda to the row's
 * handler, which calls a method of the window. Code that uses those members, such as save_data and
 * load_data, needs create_menu to have run first.
 */
#include "ui/unit1.h"

#include "platform/guarded.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <set>
#include <string_view>

namespace {

using Handler = void (*)(TForm1&, QAction*);

// Fits a click method without parameters to the Handler signature. The method is a template
// argument, not a captured value, so each instance is a plain function whose address can stand in
// the constant table.
template <void (TForm1::*Click)()> void run(TForm1& form, QAction*)
{
    (form.*Click)();
}

// The rows of a radio group share one method, so the clicked item is passed on to tell which
// choice was made. load_data calls the same methods directly with the item for a stored value.
void run_zoom(TForm1& form, QAction* item)
{
    form.changezoomfactor(item);
}

void run_format(TForm1& form, QAction* item)
{
    form.changecolorformat(item);
}

void run_sample(TForm1& form, QAction* item)
{
    form.changesamplesize(item);
}

// One row of the menu tree. Nesting is expressed by name: a row becomes a submenu when another row
// gives its name as parent, not through a flag of its own.
struct MenuEntry {
    QAction* TForm1::*item;  // where the window keeps it; null for the unnamed item
    // Becomes the object name and is the key that children's parent fields are matched against, so
    // a row with children needs a name no other row has.
    const char* name;
    // The parent's row must stand earlier in the table: its menu is looked up with at(), which
    // throws std::out_of_range if it has not been created yet.
    const char* parent;   // the item whose menu holds it; null for the menu bar
    const char* caption;  // "-" for a separator
    QKeyCombination shortcut;
    int radio_group;  // 0: not a radio item
    bool checkable;
    bool checked;
    Handler handler;
};

// No shortcut.
constexpr QKeyCombination kNone{};
// Group numbers serve only as map keys while the menu is built; they must differ from each other
// and from 0.
constexpr int kRateGroup = 1;
constexpr int kZoomGroup = 2;
constexpr int kFormatGroup = 3;
constexpr int kSampleGroup = 4;

// The whole menu tree, in order: items, captions, shortcuts, radio groups, marks and handlers.
const MenuEntry kMenu[] = {
    {&TForm1::File1, "File1", nullptr, "&File", kNone, 0, false, false, nullptr},
    {&TForm1::Copy1, "Copy1", "File1", "&Copy to clipboard", Qt::CTRL | Qt::Key_C, 0, false, false,
     run<&TForm1::Copy1Click>},
    {&TForm1::CopyColorValue1, "CopyColorValue1", "File1", "Copy Color Value",
     Qt::CTRL | Qt::SHIFT | Qt::Key_C, 0, false, false, run<&TForm1::CopyColorValue1Click>},
    {&TForm1::Savetofile1, "Savetofile1", "File1", "&Save to file", Qt::CTRL | Qt::Key_S, 0, false, false,
     run<&TForm1::Savetofile1Click>},
    {&TForm1::ExportColors1, "ExportColors1", "File1", "&Export Colors...", kNone, 0, false, false,
     run<&TForm1::ExportColors1Click>},
    // Shown only while the user has stopped the desktop's sharing of the screen.
    {&TForm1::ShareScreenAgain1, "ShareScreenAgain1", "File1", "Share Screen A&gain", kNone, 0, false, false,
     run<&TForm1::ShareScreenAgain1Click>},
    {&TForm1::N3, "N3", "File1", "-", kNone, 0, false, false, nullptr},
    {&TForm1::About1, "About1", "File1", "&About...", kNone, 0, false, false, run<&TForm1::About1Click>},
    {&TForm1::N1, "N1", "File1", "-", kNone, 0, false, false, nullptr},
    {&TForm1::Exit1, "Exit1", "File1", "E&xit", kNone, 0, false, false, run<&TForm1::Exit1Click>},
    {&TForm1::View1, "View1", nullptr, "&View", kNone, 0, false, false, nullptr},
    {&TForm1::ZoomFactor1, "ZoomFactor1", "View1", "&Zoom Factor", kNone, 0, false, false, nullptr},
    {&TForm1::N11, "N11", "ZoomFactor1", "1", Qt::CTRL | Qt::Key_F1, kZoomGroup, true, true, run_zoom},
    {&TForm1::N21, "N21", "ZoomFactor1", "2", Qt::CTRL | Qt::Key_F2, kZoomGroup, true, false, run_zoom},
    {&TForm1::N41, "N41", "ZoomFactor1", "4", Qt::CTRL | Qt::Key_F3, kZoomGroup, true, false, run_zoom},
    {&TForm1::N81, "N81", "ZoomFactor1", "8", Qt::CTRL | Qt::Key_F4, kZoomGroup, true, false, run_zoom},
    {&TForm1::RefreshRate1, "RefreshRate1", "View1", "&Refresh Rate", kNone, 0, false, false, nullptr},
    {&TForm1::Slow1, "Slow1", "RefreshRate1", "Slow", Qt::CTRL | Qt::SHIFT | Qt::Key_F1, kRateGroup, true,
     false, run<&TForm1::Slow1Click>},
    {&TForm1::Medium1, "Medium1", "RefreshRate1", "Medium", Qt::CTRL | Qt::SHIFT | Qt::Key_F2, kRateGroup,
     true, false, run<&TForm1::Medium1Click>},
    {&TForm1::Fast1, "Fast1", "RefreshRate1", "Fast", Qt::CTRL | Qt::SHIFT | Qt::Key_F3, kRateGroup, true,
     true, run<&TForm1::Fast1Click>},
    {&TForm1::N2, "N2", "View1", "-", kNone, 0, false, false, nullptr},
    {&TForm1::Crosshairs1, "Crosshairs1", "View1", "Crosshairs", Qt::CTRL | Qt::Key_H, 0, true, false,
     run<&TForm1::Crosshairs1Click>},
    {&TForm1::PixelGrid1, "PixelGrid1", "View1", "Pixel Grid", Qt::CTRL | Qt::Key_G, 0, true, false,
     run<&TForm1::PixelGrid1Click>},
    {&TForm1::LockView1, "LockView1", "View1", "&Lock View", Qt::CTRL | Qt::Key_L, 0, true, false,
     run<&TForm1::LockView1Click>},
    {&TForm1::AlwaysonTop1, "AlwaysonTop1", "View1", "&Always on Top", Qt::CTRL | Qt::Key_A, 0, true, true,
     run<&TForm1::AlwaysonTop1Click>},
    {&TForm1::ShowRGBValue1, "ShowRGBValue1", "View1", "Show Color Value", kNone, 0, true, true,
     run<&TForm1::ShowRGBValue1Click>},
    // A format's caption, without spaces and in lower case, is its word in the settings file; a
    // sample size's caption starts with its side.
    {&TForm1::ColorFormat1, "ColorFormat1", "View1", "Color &Format", kNone, 0, false, false, nullptr},
    {&TForm1::RGB1, "RGB1", "ColorFormat1", "R G B", kNone, kFormatGroup, true, true, run_format},
    {&TForm1::Hex1, "Hex1", "ColorFormat1", "Hex", kNone, kFormatGroup, true, false, run_format},
    {&TForm1::HSL1, "HSL1", "ColorFormat1", "HSL", kNone, kFormatGroup, true, false, run_format},
    {&TForm1::HSV1, "HSV1", "ColorFormat1", "HSV", kNone, kFormatGroup, true, false, run_format},
    {&TForm1::Float1, "Float1", "ColorFormat1", "Float", kNone, kFormatGroup, true, false, run_format},
    {&TForm1::OKLCH1, "OKLCH1", "ColorFormat1", "OKLCH", kNone, kFormatGroup, true, false, run_format},
    {&TForm1::SampleSize1, "SampleSize1", "View1", "&Sample Size", kNone, 0, false, false, nullptr},
    {&TForm1::Sample1x1, "Sample1x1", "SampleSize1", "1×1", kNone, kSampleGroup, true, true, run_sample},
    {&TForm1::Sample3x3, "Sample3x3", "SampleSize1", "3×3", kNone, kSampleGroup, true, false, run_sample},
    {&TForm1::Sample5x5, "Sample5x5", "SampleSize1", "5×5", kNone, kSampleGroup, true, false, run_sample},
    {&TForm1::Sample7x7, "Sample7x7", "SampleSize1", "7×7", kNone, kSampleGroup, true, false, run_sample},
    {&TForm1::HoldColor1, "HoldColor1", "View1", "&Hold Color", Qt::CTRL | Qt::SHIFT | Qt::Key_H, 0, true,
     false, run<&TForm1::HoldColor1Click>},
    {&TForm1::MeasureDistance1, "MeasureDistance1", "View1", "&Measure Distance", Qt::CTRL | Qt::Key_M, 0,
     true, false, run<&TForm1::MeasureDistance1Click>},
    // The colours copied or held, newest first, go before N5 as they come.
    {&TForm1::History1, "History1", "View1", "History", kNone, 0, false, false, nullptr},
    {&TForm1::N5, "N5", "History1", "-", kNone, 0, false, false, nullptr},
    {&TForm1::ClearHistory1, "ClearHistory1", "History1", "Clear History", kNone, 0, false, false,
     run<&TForm1::ClearHistory1Click>},
    {&TForm1::N4, "N4", "View1", "-", kNone, 0, false, false, nullptr},
    {&TForm1::ToggleBorder1, "ToggleBorder1", "View1", "Hide Border", Qt::Key_F11, 0, false, false,
     run<&TForm1::ToggleBorder1Click>},
    {&TForm1::HideMenu1, "HideMenu1", "View1", "Hide Menu", Qt::Key_F12, 0, false, false,
     run<&TForm1::HideMenu1Click>},
    // A top-level item that is never shown and does nothing.
    {nullptr, "", nullptr, "", kNone, 0, false, false, nullptr},
};

}  // namespace

void TForm1::create_menu()
{
    // Qt creates a submenu and a plain action by different calls, so it must be known beforehand
    // which rows have children. File1 is in this set because Copy1 names it as parent; Copy1 is
    // not, so it becomes a plain action. The views compare text, not pointers, so equal literals
    // match wherever they are stored.
    std::set<std::string_view> parents;
    for (const MenuEntry& entry : kMenu) {
        if (entry.parent != nullptr) {
            parents.insert(entry.parent);
        }
    }
    // Submenus created so far, by row name. N21, for example, finds its menu under ZoomFactor1,
    // which was entered a few rows before.
    std::map<std::string_view, QMenu*> menus;
    std::map<int, QActionGroup*> groups;
    for (const MenuEntry& entry : kMenu) {
        // The sample size captions contain a multiplication sign, which is not ASCII.
        const QString caption = QString::fromUtf8(entry.caption);
        QAction* item = nullptr;
        if (entry.parent == nullptr) {
            // A submenu is represented by its menuAction, so it can be kept in a QAction member
            // and treated below like a plain item.
            item = parents.contains(entry.name) ? menuBar()->addMenu(caption)->menuAction()
                                                : menuBar()->addAction(caption);
        } else if (QMenu* menu = menus.at(entry.parent); std::string_view(entry.caption) == "-") {
            item = menu->addSeparator();
        } else {
            item = parents.contains(entry.name) ? menu->addMenu(caption)->menuAction()
                                                : menu->addAction(caption);
            // Qt disables the shortcuts of items in hidden menus; the items also belong to the
            // window so their shortcuts work while the menu bar is hidden.
            addAction(item);
        }
        if (parents.contains(entry.name)) {
            menus[entry.name] = item->menu();
        }
        item->setObjectName(QString::fromLatin1(entry.name));
        if (entry.shortcut != kNone) {
            item->setShortcut(entry.shortcut);
        }
        item->setCheckable(entry.checkable);
        // Setting a mark in code emits toggled but not triggered, so neither the starting marks
        // nor later setChecked calls run a handler.
        item->setChecked(entry.checked);
        if (entry.radio_group != 0) {
            // The group is created at its first row and found again for the others. Action groups
            // are exclusive by default, so checking one item clears the rest; the window owns the
            // group as its parent.
            auto [group, added] = groups.try_emplace(entry.radio_group, nullptr);
            if (added) {
                group->second = new QActionGroup(this);
            }
            group->second->addAction(item);
        }
        if (entry.item == nullptr) {
            item->setVisible(false);
        } else {
            this->*entry.item = item;
        }
        if (entry.handler != nullptr) {
            connect(item, &QAction::triggered, this, [this, item, handler = entry.handler] {
                // Qt flips a checkable item's mark before it reports the click; the handlers flip
                // their own marks, so put it back first. Radio items are only ever set, never flipped.
                if (item->isCheckable() && item->actionGroup() == nullptr) {
                    // With Crosshairs1 off, a click makes Qt turn it on, this turns it off again,
                    // and Crosshairs1Click then starts from off, just as when load_data calls it
                    // without a click.
                    item->setChecked(!item->isChecked());
                }
                vistrel::platform::guarded([this, item, handler] { handler(*this, item); });
            });
        }
    }
}
