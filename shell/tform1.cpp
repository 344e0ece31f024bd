#include "tform1.h"

#include "about_box.h"
#include "application.h"
#include "kirlet/code_table.h"
#include "saved_settings.h"
#include "ui_tform1.h"
#include "viewer_launch.h"
#include "window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

const QByteArray kFileMask = "*.txt";

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    // A fixed window: it can be minimized, never maximized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    PlaceOnScreen();
    // The separators of the source menu are lines only.
    ui_->N2->setSeparator(true);
    ui_->N5->setSeparator(true);
    FormCreate();
    // The recoder takes the code table as it is when made, so it comes after FormCreate.
    commands_ = std::make_unique<RecodeCommands>(RecodePanes{
        ui_->DirectoryListBox1, ui_->FileListBox1, ui_->DirectoryListBox2, ui_->FileListBox2, ui_->Label1});
    ui_->N6->setChecked(SavedWriteUtf8());
    commands_->setOutputEncoding(ui_->N6->isChecked() ? kirlet::OutputEncoding::Utf8
                                                      : kirlet::OutputEncoding::Windows1251);
    commands_->setConvertingChanged([this](bool converting) {
        // A control that is taken away passes the focus on; it comes back to where it was.
        if (converting) {
            focusBeforeConverting_ = focusWidget();
        }
        converting_ = converting;
        EnableCommands();
        if (!converting && focusBeforeConverting_ && focusBeforeConverting_->isEnabled()) {
            focusBeforeConverting_->setFocus(Qt::OtherFocusReason);
        }
    });
    LinkPanes();
    RouteEvents();
    EnableCommands();
}

TForm1::~TForm1() = default;

// The window manager may still put the window elsewhere; the position is only asked for. The frame
// is not known before the window is shown, so the title bar's height stands in for it.
void TForm1::PlaceOnScreen() {
    const QScreen* shown = QGuiApplication::screenAt(kDesignedWindowPosition);
    if (!shown) {
        shown = QGuiApplication::primaryScreen();
    }
    if (!shown) {
        move(kDesignedWindowPosition);
        return;
    }
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize frame = size() + QSize(2 * 2, titleBar + 2 * 2);
    move(KeepOnScreen(kDesignedWindowPosition, frame, shown->availableGeometry()));
}

void TForm1::LinkPanes() {
    Ui::TForm1& ui = *ui_;
    ui.DriveComboBox1->setDirectoryList(ui.DirectoryListBox1);
    ui.DirectoryListBox1->setFileList(ui.FileListBox1);
    ui.FileListBox1->setMask(kFileMask);
    ui.FileListBox1->setPopupMenu(ui.PopupMenu1);
    ui.DriveComboBox2->setDirectoryList(ui.DirectoryListBox2);
    ui.DirectoryListBox2->setFileList(ui.FileListBox2);
    ui.FileListBox2->setMask(kFileMask);
    ui.FileListBox2->setPopupMenu(ui.PopupMenu2);
}

void TForm1::RouteEvents() {
    Ui::TForm1& ui = *ui_;
    const auto route = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Run(handler); });
    };
    route(ui.SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    route(ui.SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    route(ui.N1, &QAction::triggered, &TForm1::N1Click);
    route(ui.N3, &QAction::triggered, &TForm1::N3Click);
    route(ui.N4, &QAction::triggered, &TForm1::N4Click);
    route(ui.N6, &QAction::triggered, &TForm1::N6Click);
    route(ui.FileListBox1, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N3Click);
    route(ui.FileListBox2, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N4Click);
    route(ui.FileListBox1, &kirlet::controls::FileListBox::returnPressed, &TForm1::N3Click);
    // The menus' items follow the selection; the lists' own moves (selectItem, a re-read) are quiet,
    // so the items are looked at again whenever a menu opens.
    for (QListWidget* list :
         {static_cast<QListWidget*>(ui.FileListBox1), static_cast<QListWidget*>(ui.FileListBox2)}) {
        connect(list, &QListWidget::itemSelectionChanged, this, &TForm1::EnableCommands);
    }
    for (QMenu* menu : {ui.PopupMenu1, ui.PopupMenu2}) {
        connect(menu, &QMenu::aboutToShow, this, &TForm1::EnableCommands);
    }
}

// While files are converted, nothing that opens a box of its own may start, so that the conversion
// never waits behind one: not the commands, not the About box, not a pane's move (which may end in
// the error display); and the source list's selection is the conversion's to move. The commands
// that act on a selected file need one.
void TForm1::EnableCommands() {
    Ui::TForm1& ui = *ui_;
    const bool idle = !converting_;
    const bool sourceSelected = !ui.FileListBox1->fileName().isEmpty();
    const bool destinationSelected = !ui.FileListBox2->fileName().isEmpty();
    ui.SpeedButton1->setEnabled(idle);
    ui.SpeedButton2->setEnabled(idle);
    ui.N1->setEnabled(idle && sourceSelected);
    ui.N3->setEnabled(idle && sourceSelected);
    ui.N4->setEnabled(idle && destinationSelected);
    ui.N6->setEnabled(idle);
    for (QWidget* navigation : std::initializer_list<QWidget*>{ui.DriveComboBox1, ui.DirectoryListBox1,
                                                               ui.DriveComboBox2, ui.DirectoryListBox2}) {
        navigation->setEnabled(idle);
    }
    ui.FileListBox1->setSelectionLocked(!idle);
}

// Every handler runs guarded: an I/O error escaping it goes to the error display. A close asked for
// while a conversion ran takes effect once the handler that ran it has returned.
void TForm1::Run(void (TForm1::*handler)()) {
    kirlet::controls::RunGuarded([this, handler] { (this->*handler)(); });
    if (closeRequested_ && !commands_->running()) {
        closeRequested_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TForm1::FormCreate() {
    kirlet::BuildCodeTable();
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose && commands_->running()) {
        // The conversion runs to its end; every box it shows from now on closes by itself.
        kirlet::controls::SetTerminating(true);
        closeRequested_ = true;
        canClose = false;
    }
    event->setAccepted(canClose);
}

void TForm1::SpeedButton1Click() {
    commands_->RecodeWholeDirectory();
}

void TForm1::SpeedButton2Click() {
    if (AboutBox != nullptr && !commands_->running()) {
        AboutBox->exec();
    }
}

void TForm1::N1Click() {
    commands_->RecodeSelectedFile();
}

void TForm1::N3Click() {
    ViewSelectedFile(*ui_->FileListBox1);
}

void TForm1::N4Click() {
    ViewSelectedFile(*ui_->FileListBox2);
}

void TForm1::N6Click() {
    const bool utf8 = ui_->N6->isChecked();
    commands_->setOutputEncoding(utf8 ? kirlet::OutputEncoding::Utf8 : kirlet::OutputEncoding::Windows1251);
    SaveWriteUtf8(utf8);
}

// A failed launch shows a box, which must not stop a conversion: a double click or Enter is ignored
// while one runs.
void TForm1::ViewSelectedFile(const kirlet::controls::FileListBox& list) {
    if (commands_->running()) {
        return;
    }
    RunCommand(true, "START " + list.fileName(), kShowMaximized);
}
