#include "message_dialog.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace kirlet::controls {

namespace {

constexpr int kButtonWidth = 75;
// What a title bar holds beside the caption: the window's icon, its buttons and the gaps between
// them, counted in title-bar heights.
constexpr int kTitleBarExtras = 5;

QStyle::StandardPixmap PixmapFor(DialogIcon icon) {
    return icon == DialogIcon::Question ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxCritical;
}

// A box with a short text ("Ok") would be so narrow that the window manager leaves its caption out.
int CaptionRoom(const QString& caption, const QWidget* box) {
    QFont title = box->font();
    title.setBold(true);
    const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    return QFontMetrics(title).horizontalAdvance(caption) + kTitleBarExtras * titleBar;
}

} // namespace

MessageDialog::MessageDialog(const DialogDesign& design, QWidget* parent)
    : QDialog(parent), text_(design.text), answer_(design.escapeAnswer), escapeAnswer_(design.escapeAnswer) {
    setWindowTitle(design.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    row->addStretch();
    addIcon(design.icon, row);
    addText(design.text, row);
    row->addStretch();
    addButtons(design, layout);
    layout->addSpacerItem(new QSpacerItem(CaptionRoom(design.caption, this), 0, QSizePolicy::Fixed));
}

bool MessageDialog::ask() {
    answer_ = escapeAnswer_;
    adjustSize();
    centreOnScreen();
    exec();
    return answer_;
}

void MessageDialog::reject() {
    answer_ = escapeAnswer_;
    QDialog::reject();
}

void MessageDialog::addIcon(DialogIcon icon, QHBoxLayout* row) {
    if (icon == DialogIcon::None) {
        return;
    }
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("icon"));
    label->setPixmap(style()
                         ->standardIcon(PixmapFor(icon), nullptr, this)
                         .pixmap(QSize(extent, extent), devicePixelRatioF()));
    row->addWidget(label, 0, Qt::AlignTop);
    row->addSpacing(extent / 2);
}

// The label gets the size the text takes when wrapped at half the screen's width, so a short text
// keeps the box narrow and a long one never makes it wider than that.
void MessageDialog::addText(const QString& text, QHBoxLayout* row) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    const QScreen* shown = screen();
    const int wrapWidth = shown ? shown->availableGeometry().width() / 2 : 320;
    const QRect bounds =
        label->fontMetrics().boundingRect(QRect(0, 0, wrapWidth, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
    label->setFixedSize(std::min(bounds.width(), wrapWidth), bounds.height());
    row->addWidget(label, 0, Qt::AlignVCenter);
}

void MessageDialog::addButtons(const DialogDesign& design, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (qsizetype index = 0; index < design.buttons.size(); ++index) {
        const DialogButton& button = design.buttons[index];
        auto* pushButton = new QPushButton(button.text, this);
        pushButton->setMinimumWidth(kButtonWidth);
        connect(pushButton, &QPushButton::clicked, this, [this, answer = button.answer] {
            answer_ = answer;
            accept();
        });
        if (index == design.defaultButton) {
            pushButton->setDefault(true);
            pushButton->setFocus();
        }
        row->addWidget(pushButton);
    }
    row->addStretch();
    layout->addLayout(row);
}

// As users paste an error into a letter: the whole text. (A part the mouse has selected is copied by
// the label itself, which then has the focus.)
void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        QGuiApplication::clipboard()->setText(text_);
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen();
}

// The frame's margins are known only once the box has a window on screen, so it is centred again then.
void MessageDialog::centreOnScreen() {
    const QScreen* shown = screen();
    if (!shown) {
        return;
    }
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const QRect area = shown->availableGeometry();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

} // namespace kirlet::controls
