#include "tform1.h"

#include "about_box.h"
#include "application.h"
#include "failure_report.h"
#include "file_viewer.h"
#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "message_boxes.h"
#include "paths.h"
#include "saved_settings.h"
#include "ui_tform1.h"
#include "viewer_launch.h"
#include "window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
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
            // The directories of the last run are where the next start begins.
            SaveDirectories({ui_->DirectoryListBox1->directory(), ui_->DirectoryListBox2->directory()});
        }
        converting_ = converting;
        EnableCommands();
        if (!converting && focusBeforeConverting_ && focusBeforeConverting_->isEnabled()) {
            focusBeforeConverting_->setFocus(Qt::OtherFocusReason);
        }
    });
    LinkPanes();
    RestoreDirectories();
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

// Each pane starts where the last run had it, if that directory is still there.
void TForm1::RestoreDirectories() {
    const PaneDirectories saved = SavedDirectories();
    for (const auto& [list, directory] : {std::pair{ui_->DirectoryListBox1, saved.source},
                                          std::pair{ui_->DirectoryListBox2, saved.destination}}) {
        if (directory.isEmpty()) {
            continue;
        }
        try {
            list->setDirectory(directory);
        } catch (const kirlet::IoError&) {
            // Gone, or no longer readable: the pane stays in the current directory.
        }
    }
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
    route(ui.N7, &QAction::triggered, &TForm1::N7Click);
    route(ui.N8, &QAction::triggered, &TForm1::N8Click);
    // F3 views the file of the list that has the focus.
    ui.FileListBox1->addAction(ui.N7);
    ui.FileListBox2->addAction(ui.N8);
    route(ui.FileListBox1, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N3Click);
    route(ui.FileListBox2, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N4Click);
    route(ui.FileListBox1, &kirlet::controls::FileListBox::returnPressed, &TForm1::FileListBox1Enter);
    route(ui.FileListBox2, &kirlet::controls::FileListBox::returnPressed, &TForm1::FileListBox2Enter);
    stop_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    route(stop_, &QShortcut::activated, &TForm1::EscapePress);
    reread_ = new QShortcut(QKeySequence(Qt::Key_F5), this);
    route(reread_, &QShortcut::activated, &TForm1::F5Press);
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
    ui.N7->setEnabled(idle && sourceSelected);
    ui.N8->setEnabled(idle && destinationSelected);
    stop_->setEnabled(!idle);
    reread_->setEnabled(idle);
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

// Closing during a run stops it after the files being written, which are complete or left as they
// were; every box it shows from then on closes by itself, and the window closes when it has ended.
void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose && commands_->running()) {
        commands_->Stop();
        kirlet::controls::SetTerminating(true);
        closeRequested_ = true;
        canClose = false;
    }
    event->setAccepted(canClose);
}

// The keyboard's focus is shown from the start, not only once Tab has been pressed.
void TForm1::showEvent(QShowEvent* event) {
    setAttribute(Qt::WA_KeyboardFocusChange);
    QWidget::showEvent(event);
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
    ViewSelectedFile(*ui_->FileListBox1, ViewedSide::Source);
}

void TForm1::N4Click() {
    ViewSelectedFile(*ui_->FileListBox2, ViewedSide::Destination);
}

void TForm1::N6Click() {
    const bool utf8 = ui_->N6->isChecked();
    commands_->setOutputEncoding(utf8 ? kirlet::OutputEncoding::Utf8 : kirlet::OutputEncoding::Windows1251);
    SaveWriteUtf8(utf8);
}

void TForm1::N7Click() {
    ShowInViewer(*ui_->FileListBox1, ViewedSide::Source);
}

void TForm1::N8Click() {
    ShowInViewer(*ui_->FileListBox2, ViewedSide::Destination);
}

// Enter views the selected file as a double click does; with none selected it does nothing.
void TForm1::FileListBox1Enter() {
    if (!ui_->FileListBox1->fileName().isEmpty()) {
        N3Click();
    }
}

void TForm1::FileListBox2Enter() {
    if (!ui_->FileListBox2->fileName().isEmpty()) {
        N4Click();
    }
}

void TForm1::EscapePress() {
    commands_->Stop();
}

// Both panes read again what is on disk: volumes, directories and files. A pane whose directory has
// gone moves to the nearest one above it that is still there.
void TForm1::F5Press() {
    if (commands_->running()) {
        return;
    }
    for (kirlet::controls::VolumeComboBox* volumes : {ui_->DriveComboBox1, ui_->DriveComboBox2}) {
        kirlet::controls::DirectoryListBox* list = volumes->directoryList();
        const QList<QByteArray> upwards = kirlet::controls::PathChain(list->directory());
        for (auto directory = upwards.rbegin(); directory != upwards.rend(); ++directory) {
            try {
                list->setDirectory(*directory);
                break;
            } catch (const kirlet::IoError&) {
                // gone too: one higher
            }
        }
        volumes->refreshVolumes();
    }
}

// A failed launch shows a box, which must not stop a conversion: a double click or Enter is ignored
// while one runs. Where the desktop has no program for the file, the program's own viewer shows it.
void TForm1::ViewSelectedFile(const kirlet::controls::FileListBox& list, ViewedSide side) {
    if (commands_->running()) {
        return;
    }
    const QByteArray path = list.fileName();
    RunCommand(true, "START " + path, kShowMaximized, [this, &path, side](int result) {
        if (result != kLaunchNoAssociation) {
            return false;
        }
        try {
            OpenViewer(path, side, this);
            return true;
        } catch (const kirlet::IoError&) {
            return false; // the launch's own error says what there is to say
        }
    });
}

void TForm1::ShowInViewer(const kirlet::controls::FileListBox& list, ViewedSide side) {
    const QByteArray path = list.fileName();
    if (commands_->running() || path.isEmpty()) {
        return;
    }
    try {
        OpenViewer(path, side, this);
    } catch (const kirlet::IoError& error) {
        kirlet::controls::ShowErrorDisplayText(QString::fromUtf8(error.what()) + QStringLiteral(".\n") +
                                               FailureDetails(error));
    }
}
