#include "tform1.h"

#include "about_box.h"
#include "application.h"
#include "kirlet/code_table.h"
#include "ui_tform1.h"
#include "viewer_launch.h"

#include <QCloseEvent>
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
    ui_->N2->setSeparator(true); // the "-" item of the source menu
    commands_ = std::make_unique<RecodeCommands>(
        RecodePanes{ui_->DirectoryListBox1, ui_->FileListBox1, ui_->DirectoryListBox2, ui_->FileListBox2});
    LinkPanes();
    RouteEvents();
    FormCreate();
}

TForm1::~TForm1() = default;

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
    route(ui.FileListBox1, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N3Click);
    route(ui.FileListBox2, &kirlet::controls::FileListBox::fileDoubleClicked, &TForm1::N4Click);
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

void TForm1::FormCreate() { kirlet::BuildCodeTable(); }

void TForm1::FormCloseQuery(bool& canClose) { canClose = true; }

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

void TForm1::SpeedButton1Click() { commands_->RecodeWholeDirectory(); }

void TForm1::SpeedButton2Click() {
    if (AboutBox != nullptr) {
        AboutBox->exec();
    }
}

void TForm1::N1Click() { commands_->RecodeSelectedFile(); }

void TForm1::N3Click() { ViewSelectedFile(*ui_->FileListBox1); }

void TForm1::N4Click() { ViewSelectedFile(*ui_->FileListBox2); }

void TForm1::ViewSelectedFile(const kirlet::controls::FileListBox& list) {
    RunCommand(true, "START " + list.fileName(), kShowMaximized);
}
