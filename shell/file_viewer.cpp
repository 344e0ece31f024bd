/*
 * Shows a text in a window of its own, with a search bar that stays hidden until it is asked for.
 * OpenViewer reads the file and makes the window; the constructor fills the widgets, wires the
 * keys and sizes the window. Typing in the search field, Enter and the shortcuts all end in Find,
 * which moves the text's cursor and has MarkSearch show the outcome. The text's cursor is the only
 * search position kept, so a click in the text also changes where the next search starts.
 */
#include "file_viewer.h"

#include "name_text.h"
#include "ui_file_viewer.h"

#include "kirlet/path_parts.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A screen of the old editor, and some room.
constexpr int kColumns = 84;
constexpr int kRows = 30;
constexpr double kMostOfTheScreen = 0.9;

QFont FixedWidthFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    // The font system may put another font in place of a missing one, so the font really chosen is
    // checked, and the system's fixed one is used if columns would not line up.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setPointSize(10);
    return font;
}

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

FileViewer::FileViewer(const QString& title, const ViewerText& text, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::FileViewer>()) {
    ui_->setupUi(this);
    // Closing the window deletes it, so a pointer from OpenViewer must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    ui_->Text->setFont(FixedWidthFont());
    ui_->Text->setPlainText(text.text);
    ui_->Note->setText(ViewerNote(text));
    ui_->FindBar->hide();
    // The filter sees the field's keys before the field does, which lets Enter and Esc be taken
    // there.
    ui_->FindText->installEventFilter(this);
    connect(ui_->FindText, &QLineEdit::textEdited, this, [this](const QString& what) {
        // Each letter typed looks again from where the search stood.
        QTextCursor cursor = ui_->Text->textCursor();
        // Going back to the start of the selection lets a longer word match in place: with "a"
        // found at 5, typing "ab" searches from 5 again, not from 6.
        cursor.setPosition(cursor.selectionStart());
        ui_->Text->setTextCursor(cursor);
        if (!what.isEmpty()) {
            Find(what, false);
        }
    });
    const auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* made = new QShortcut(keys, this);
        // The keys work whichever widget of the window has the focus.
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence::Find, [this] { OpenSearch(); });
    shortcut(QKeySequence::FindNext, [this] { Find(ui_->FindText->text(), false); });
    shortcut(QKeySequence::FindPrevious, [this] { Find(ui_->FindText->text(), true); });
    ui_->Text->setFocus(Qt::OtherFocusReason);
    FitOnScreen();
}

// Defined here, where Ui::FileViewer is a complete type; unique_ptr cannot delete it where it is
// only declared.
FileViewer::~FileViewer() = default;

// The old editor's screen of text and the text area's own edges; the note below; then the window's
// margins. At most most of the screen, in its middle.
void FileViewer::FitOnScreen() {
    const QPlainTextEdit& text = *ui_->Text;
    const QFontMetrics metrics(text.font());
    // The frame and the document's margin lie on both sides, hence twice.
    const int edges = 2 * (text.frameWidth() + static_cast<int>(text.document()->documentMargin()));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QMargins margins = layout()->contentsMargins();
    QSize wanted(metrics.horizontalAdvance(QLatin1Char('M')) * kColumns + edges + scrollBar,
                 metrics.lineSpacing() * kRows + edges + layout()->spacing() +
                     ui_->Note->sizeHint().height());
    wanted += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        resize(wanted.boundedTo(area.size() * kMostOfTheScreen));
        // Must follow resize, since rect() has to be of the final size for the window to be
        // centred.
        move(area.center() - rect().center());
        return;
    }
    resize(wanted);
}

void FileViewer::OpenSearch() {
    ui_->FindBar->show();
    ui_->FindText->setFocus(Qt::ShortcutFocusReason);
    ui_->FindText->selectAll();
}

// An empty search opens the search field instead, so F3 before any search asks what to find.
bool FileViewer::Find(const QString& what, bool backwards) {
    if (what.isEmpty()) {
        OpenSearch();
        return false;
    }
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = ui_->Text->find(what, flags);
    if (!found) {
        // Kept so that a search without a match, which has moved the cursor to the start or the
        // end, leaves it and its selection where they were.
        const QTextCursor from = ui_->Text->textCursor();
        QTextCursor round(ui_->Text->document());
        round.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        ui_->Text->setTextCursor(round);
        found = ui_->Text->find(what, flags);
        if (!found) {
            ui_->Text->setTextCursor(from);
        }
    }
    MarkSearch(found);
    return found;
}

void FileViewer::MarkSearch(bool found) {
    // An empty style sheet takes the red background off again.
    ui_->FindText->setStyleSheet(found ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
    ui_->FindResult->setText(found ? QStringLiteral("Enter - дальше, Shift+Enter - назад, Esc - закрыть")
                                   : QStringLiteral("Не найдено"));
}

// Enter in the search field finds the next place (Shift+Enter the one before); Esc there closes the
// search and gives the text the focus back.
bool FileViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->FindText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (IsEnter(key)) {
            Find(ui_->FindText->text(), key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ui_->FindBar->hide();
            ui_->Text->setFocus(Qt::OtherFocusReason);
            // Taken here, Esc does not reach keyPressEvent, which would close the whole window; it
            // takes a second Esc to do that.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

FileViewer* OpenViewer(const QByteArray& path, ViewedSide side, QWidget* parent) {
    // Read before the window is made, so an exception from reading leaves no window behind.
    const ViewerText text = ReadForViewing(path, side);
    const QString title =
        kirlet::controls::DisplayName(QByteArray::fromStdString(kirlet::BaseName(path.toStdString())));
    auto* viewer = new FileViewer(title, text, parent);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}
