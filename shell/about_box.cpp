/*
 * Sets up a fixed-size dialog around a centred memo and an OK button, and on each showing centres
 * it on its screen and gives OK the focus.
 */
#include "about_box.h"

#include "ui_taboutbox.h"

#include <QKeyEvent>
#include <QScreen>
#include <QTextOption>

TAboutBox* AboutBox = nullptr;

namespace {

bool IsEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    // CustomizeWindowHint turns off the default decorations, so just the hints listed here are
    // asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Must follow setupUi, which gives the dialog its designed size.
    setFixedSize(size());
    ui_->Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    ui_->Memo1->installEventFilter(this);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui::TAboutBox to delete it.
TAboutBox::~TAboutBox() = default;

// Enter stays with the memo while it has the focus: it does not press OK.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Memo1 && IsEnter(event)) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        // With a 1920x1080 area at the origin and a 400x300 box, (959,539) - (199,149) places it
        // at (760,390).
        move(screen->availableGeometry().center() - rect().center());
    }
    ui_->OKButton->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}
