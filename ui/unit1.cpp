#include "ui/unit1.h"

#include "platform/application.h"
#include "ui/components.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

vistrel::core::MagnifierState magnifier;

namespace {

constexpr QSize kDesignedClientSize{163, 157};
constexpr int kPanelHeight = 28;

QAction* add_item(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    return item;
}

QAction* add_separator(QMenu* menu, const char* name)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

QAction* add_submenu(QMenu* parent, const char* name, const QString& caption)
{
    QAction* item = parent->addMenu(caption)->menuAction();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

}  // namespace

TForm1::TForm1(Services services) : m_services(std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    create_design();
    FormCreate();
}

TForm1::~TForm1()
{
    if (!m_closed) {
        FormClose();
    }
}

void TForm1::create_design()
{
    setWindowTitle(QStringLiteral("Vistrel"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose);
    QFont form_font(QStringLiteral("MS Sans Serif"));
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
    Bevel1->setVisible(false);

    Bevel2 = new vistrel::ui::Bevel(vistrel::ui::Bevel::Shape::TopLine, m_client);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(104, 80, vistrel::core::kHorizontalArmSize.width,
                        vistrel::core::kHorizontalArmSize.height);
    Bevel2->setVisible(false);

    Panel1 = new QLabel(QStringLiteral("Panel1"), m_client);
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
    connect(Timer1, &QTimer::timeout, this,
            [this] { vistrel::platform::guarded([this] { Timer1Timer(); }); });

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("bmp"));
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);

    create_menu();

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
    connect(Image1, &vistrel::ui::ViewImage::mousePressed, this,
            [this](Qt::MouseButton button) { m_drag_armed = button == Qt::LeftButton; });
    connect(Image1, &vistrel::ui::ViewImage::mouseReleased, this, [this] {
        m_drag_armed = false;
        m_manual_move = false;
    });

    m_client->resize(kDesignedClientSize);
    resize(kDesignedClientSize.width(), kDesignedClientSize.height() + menuBar()->sizeHint().height());
}

void TForm1::create_menu()
{
    QMenuBar* bar = menuBar();

    QMenu* file_menu = bar->addMenu(QStringLiteral("&File"));
    File1 = file_menu->menuAction();
    File1->setObjectName(QStringLiteral("File1"));
    Copy1 = add_item(file_menu, "Copy1", QStringLiteral("&Copy to clipboard"), Qt::CTRL | Qt::Key_C);
    Savetofile1 = add_item(file_menu, "Savetofile1", QStringLiteral("&Save to file"), Qt::CTRL | Qt::Key_S);
    N3 = add_separator(file_menu, "N3");
    About1 = add_item(file_menu, "About1", QStringLiteral("&About..."));
    N1 = add_separator(file_menu, "N1");
    Exit1 = add_item(file_menu, "Exit1", QStringLiteral("E&xit"));

    QMenu* view_menu = bar->addMenu(QStringLiteral("&View"));
    View1 = view_menu->menuAction();
    View1->setObjectName(QStringLiteral("View1"));

    ZoomFactor1 = add_submenu(view_menu, "ZoomFactor1", QStringLiteral("&Zoom Factor"));
    QMenu* zoom_menu = ZoomFactor1->menu();
    N11 = add_item(zoom_menu, "N11", QStringLiteral("1"), Qt::CTRL | Qt::Key_F1);
    N21 = add_item(zoom_menu, "N21", QStringLiteral("2"), Qt::CTRL | Qt::Key_F2);
    N41 = add_item(zoom_menu, "N41", QStringLiteral("4"), Qt::CTRL | Qt::Key_F3);
    N81 = add_item(zoom_menu, "N81", QStringLiteral("8"), Qt::CTRL | Qt::Key_F4);
    auto* zoom_group = new QActionGroup(this);
    for (QAction* item : {N11, N21, N41, N81}) {
        item->setCheckable(true);
        zoom_group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, item] { vistrel::platform::guarded([this, item] { changezoomfactor(item); }); });
    }
    N11->setChecked(true);

    RefreshRate1 = add_submenu(view_menu, "RefreshRate1", QStringLiteral("&Refresh Rate"));
    QMenu* rate_menu = RefreshRate1->menu();
    Slow1 = add_item(rate_menu, "Slow1", QStringLiteral("Slow"), Qt::CTRL | Qt::SHIFT | Qt::Key_F1);
    Medium1 = add_item(rate_menu, "Medium1", QStringLiteral("Medium"), Qt::CTRL | Qt::SHIFT | Qt::Key_F2);
    Fast1 = add_item(rate_menu, "Fast1", QStringLiteral("Fast"), Qt::CTRL | Qt::SHIFT | Qt::Key_F3);
    auto* rate_group = new QActionGroup(this);
    for (QAction* item : {Slow1, Medium1, Fast1}) {
        item->setCheckable(true);
        rate_group->addAction(item);
    }
    Fast1->setChecked(true);
    bind(Slow1, &TForm1::Slow1Click);
    bind(Medium1, &TForm1::Medium1Click);
    bind(Fast1, &TForm1::Fast1Click);

    N2 = add_separator(view_menu, "N2");
    Crosshairs1 = add_item(view_menu, "Crosshairs1", QStringLiteral("Crosshairs"), Qt::CTRL | Qt::Key_H);
    LockView1 = add_item(view_menu, "LockView1", QStringLiteral("&Lock View"), Qt::CTRL | Qt::Key_L);
    AlwaysonTop1 =
        add_item(view_menu, "AlwaysonTop1", QStringLiteral("&Always on Top"), Qt::CTRL | Qt::Key_A);
    ShowRGBValue1 = add_item(view_menu, "ShowRGBValue1", QStringLiteral("Show Color Value"));
    for (QAction* item : {Crosshairs1, LockView1, AlwaysonTop1, ShowRGBValue1}) {
        item->setCheckable(true);
    }
    AlwaysonTop1->setChecked(true);
    ShowRGBValue1->setChecked(true);
    N4 = add_separator(view_menu, "N4");
    ToggleBorder1 = add_item(view_menu, "ToggleBorder1", QStringLiteral("Hide Border"), Qt::Key_F11);
    HideMenu1 = add_item(view_menu, "HideMenu1", QStringLiteral("Hide Menu"), Qt::Key_F12);

    // A top-level item that is never shown and does nothing.
    bar->addAction(QString())->setVisible(false);

    bind(Copy1, &TForm1::Copy1Click);
    bind(Savetofile1, &TForm1::Savetofile1Click);
    bind(About1, &TForm1::About1Click);
    bind(Exit1, &TForm1::Exit1Click);
    bind(Crosshairs1, &TForm1::Crosshairs1Click);
    bind(LockView1, &TForm1::LockView1Click);
    bind(AlwaysonTop1, &TForm1::AlwaysonTop1Click);
    bind(ShowRGBValue1, &TForm1::ShowRGBValue1Click);
    bind(ToggleBorder1, &TForm1::ToggleBorder1Click);
    bind(HideMenu1, &TForm1::HideMenu1Click);

    // Qt disables the shortcuts of items in hidden menus; the items also belong to the window so
    // their shortcuts work while the menu bar is hidden.
    addActions(file_menu->actions());
    addActions(view_menu->actions());
    addActions(zoom_menu->actions());
    addActions(rate_menu->actions());
}

void TForm1::bind(QAction* item, void (TForm1::*handler)())
{
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // Qt flips a checkable item's mark before it reports the click; the handlers flip their
        // own marks, so put it back first. Radio items are only ever set, never flipped.
        if (item->isCheckable() && item->actionGroup() == nullptr) {
            item->setChecked(!item->isChecked());
        }
        vistrel::platform::guarded([this, handler] { (this->*handler)(); });
    });
}

void TForm1::align_controls()
{
    const QSize client = m_client->size();
    int view_height = client.height();
    if (!Panel1->isHidden()) {
        view_height = std::max(0, client.height() - kPanelHeight);
        Panel1->setGeometry(0, view_height, client.width(), kPanelHeight);
    }
    Image1->setGeometry(0, 0, client.width(), view_height);
}

int TForm1::Left() const
{
    return frameGeometry().x();
}

int TForm1::Top() const
{
    return frameGeometry().y();
}

int TForm1::Width() const
{
    return frameGeometry().width();
}

int TForm1::Height() const
{
    return frameGeometry().height();
}

void TForm1::SetBounds(int left, int top, int width, int height)
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    setGeometry(QRect(left, top, width, height).marginsRemoved(margins));
}

bool TForm1::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
        after_show();
        break;
    case QEvent::WindowActivate:
        vistrel::platform::guarded([this] { FormActivate(); });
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
        m_shown_before = true;
    }
    m_services.window->skip_taskbar(*this);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    bool can_close = false;
    vistrel::platform::guarded([&] { can_close = FormCloseQuery(); });
    if (!can_close) {
        event->ignore();
        return;
    }
    event->accept();
    vistrel::platform::guarded([this] { FormClose(); });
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

void TForm1::ToggleBorder1Click()
{
    m_border_shown = !m_border_shown;
    ToggleBorder1->setText(m_border_shown ? QStringLiteral("Hide Border") : QStringLiteral("Show Border"));
    m_services.window->set_border(*this, m_border_shown);
    // A border change leaves the window on top whatever the menu shows, as a new window would be.
    m_services.window->set_topmost(*this, true);
    m_services.window->skip_taskbar(*this);
}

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

void TForm1::Image1DblClick()
{
    HideMenu1Click();
}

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
        m_manual_move_offset = global_position - frameGeometry().topLeft();
    }
}
