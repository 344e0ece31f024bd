// The four message boxes: what they ask through the test seam, how they look and answer when shown
// for real, and how they close by themselves once the program is closing.

#include "application.h"
#include "box_recorder.h"
#include "message_boxes.h"

#include "kirlet/io_error.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace kirlet::controls;

namespace {

// Expected wherever a box falls back to the program's own name. It must equal the name this test
// is built under, so renaming the executable means changing it here.
const QString kExecutable = QStringLiteral("controls_message_boxes_test");

// Shows the box named by which and answers what it answered (true for the boxes without a choice).
bool ShowBox(const QString& which, const QString& text) {
    if (which == "confirmation") {
        return ConfirmOk(text);
    }
    if (which == "plain") {
        ShowMessage(text);
    } else if (which == "error box") {
        ShowErrorBox(text);
    } else {
        ShowErrorDisplay(kirlet::IoError(kirlet::kAccessDenied));
    }
    return true;
}

// What a real box showed while it was open.
struct SeenBox {
    bool seen = false;
    QString caption;
    QString text;
    QStringList buttons; // left to right
    QString defaultButton;
    QString focusedButton;
    QImage icon;
    Qt::WindowModality modality = Qt::NonModal;
    QRect geometry; // of the frame
    QSize textSize;
    bool textFits = false; // the whole text, wrapped at the label's width, fits in the label
    // The title bar has room for the caption beside the window's icon and its buttons: a window
    // manager leaves out a caption it cannot show whole.
    bool captionHasRoom = false;
};

// findChildren goes by the object tree, not by the screen, so the buttons are sorted by position.
// Their x is relative to the parent, so the comparison assumes that all share one, and that the
// box has been laid out.
QList<QPushButton*> ButtonsLeftToRight(QWidget* box) {
    QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

// Has to run while the box is open, since sizes, focus and the frame mean something only then. A
// label is found by its object name; one that is missing leaves its fields at their defaults.
SeenBox Inspect(QDialog* box) {
    SeenBox seen;
    seen.seen = true;
    seen.caption = box->windowTitle();
    seen.modality = box->windowModality();
    seen.geometry = box->frameGeometry();
    // The real title font belongs to the window manager, so the dialog's font in bold serves as an
    // estimate.
    QFont title = box->font();
    title.setBold(true);
    const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    // Four title bar heights are set aside for the icon and the buttons. With a bar of 24 pixels
    // and a caption of 100, the box must be at least 196 wide.
    seen.captionHasRoom = QFontMetrics(title).horizontalAdvance(seen.caption) + 4 * titleBar <= box->width();
    if (const auto* text = box->findChild<QLabel*>(QStringLiteral("text"))) {
        seen.text = text->text();
        seen.textSize = text->size();
        // The width is fixed and the height practically unlimited, so the result is the height the
        // wrapped text needs. A piece that cannot be broken comes out wider than the label, which
        // also counts as not fitting.
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), QWIDGETSIZE_MAX),
                                                              Qt::TextWordWrap, text->text());
        seen.textFits = needed.width() <= text->width() && needed.height() <= text->height();
    }
    if (const auto* icon = box->findChild<QLabel*>(QStringLiteral("icon"))) {
        seen.icon = icon->pixmap().toImage();
    }
    for (QPushButton* button : ButtonsLeftToRight(box)) {
        seen.buttons.append(button->text());
        if (button->isDefault()) {
            seen.defaultButton = button->text();
        }
        // Asks the box for its focus widget, not the application, so the answer does not depend on
        // the box being the active window.
        if (box->focusWidget() == button) {
            seen.focusedButton = button->text();
        }
    }
    return seen;
}

// Presses a key the way a user would: to the focused widget, from where the dialog gets it if unused.
void Act(QDialog* box, const QString& action) {
    // With nothing focused the key goes to the dialog itself, so Enter and Esc still have a
    // receiver.
    QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
    if (action == "Enter") {
        QTest::keyClick(focused, Qt::Key_Return);
    } else if (action == "Esc") {
        QTest::keyClick(focused, Qt::Key_Escape);
    } else if (action == "close") {
        box->close();
    } else if (action == "Ctrl+C") {
        QTest::keySequence(focused, QKeySequence::Copy);
        // Copying leaves the box open, so Enter follows to close it and let the blocked call
        // return.
        QTest::keyClick(focused, Qt::Key_Return);
    } else {
        // Any other action is a button's text, with its "&" if it has one. A text that fits no
        // button does nothing, and the box is then closed as rejected on the next tick.
        for (QPushButton* button : ButtonsLeftToRight(box)) {
            if (button->text() == action) {
                button->click();
            }
        }
    }
}

// Answers the next modal box of one test: notes what it shows and acts on it. A box still open after
// that is closed, so that a failing test cannot hang; the answering ends with the test.
class BoxAnswerer {
public:
    explicit BoxAnswerer(const QString& action) : action_(action) {
        poll_.setInterval(10);
        // The lambda uses this object, but the timer is a member, so the connection ends with it
        // and no tick can arrive later.
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }

    const SeenBox& seen() const { return seen_; }

private:
    void answer() {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // Something was already noted on an earlier tick, so the action did not close the box, or
        // another one has opened. Rejecting it lets the blocked call return.
        if (seen_.seen) {
            box->done(QDialog::Rejected);
            return;
        }
        // The look comes before the action, because most actions close the box and its focus and
        // geometry could no longer be trusted.
        seen_ = Inspect(box);
        Act(box, action_);
    }

    QString action_;
    SeenBox seen_;
    QTimer poll_;
};

// Builds the expected icon in the size the style gives to message boxes and at the screen's pixel
// ratio. The images are compared whole, so a box using another size or ratio would not match.
QImage StandardIcon(QStyle::StandardPixmap which) {
    QStyle* style = QApplication::style();
    const int extent = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(which).pixmap(QSize(extent, extent), qApp->devicePixelRatio()).toImage();
}

} // namespace

// The boxes depend on state shared by the whole program: the title, the closing flag and the
// interceptor. Tests may change these freely because cleanup puts them back.
class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void requestsThroughTheSeam_data();
    void requestsThroughTheSeam();
    void confirmationAnswers_data();
    void confirmationAnswers();
    void errorDisplayCaption_data();
    void errorDisplayCaption();
    void errorDisplayText_data();
    void errorDisplayText();
    void boxesCloseAtOnceWhileClosing_data();
    void boxesCloseAtOnceWhileClosing();
    void realBoxesCloseAtOnceWhileClosing();
    void realBoxes_data();
    void realBoxes();
    void longTextWrapsAtHalfTheScreen_data();
    void longTextWrapsAtHalfTheScreen();
    void ctrlCCopiesTheWholeText_data();
    void ctrlCCopiesTheWholeText();
};

// Runs once before the first test, where cleanup has not yet run; together they give each test the
// same title to start with.
void MessageBoxesTest::initTestCase() {
    SetApplicationTitle(QStringLiteral("Kirlet"));
}

// Qt Test calls this after each test and each data row, failed ones too. A closing flag left on
// would make the later boxes close unseen, and an interceptor left in place would keep real ones
// from showing.
void MessageBoxesTest::cleanup() {
    SetTerminating(false);
    SetBoxInterceptor({});
    SetApplicationTitle(QStringLiteral("Kirlet"));
}

// The captions come from three sources: the plain box shows the executable's name, the
// confirmation and the error box a fixed word, and the error display the application's title.
void MessageBoxesTest::requestsThroughTheSeam_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<BoxKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "plain" << BoxKind::Plain << kExecutable << "Ok";
    QTest::newRow("confirmation") << "confirmation" << BoxKind::Confirmation << "Confirm"
                                  << "Перекодируем?";
    QTest::newRow("error box") << "error box" << BoxKind::Error << "Error"
                               << "ОШИБКА ЗАПУСКА : START ";
    QTest::newRow("error display") << "error display" << BoxKind::ErrorDisplay << "Kirlet"
                                   << "File access denied.";
}

void MessageBoxesTest::requestsThroughTheSeam() {
    QFETCH(QString, which);
    QFETCH(BoxKind, kind);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    // From here the request goes to the recorder and no window opens, so no answerer is needed. It
    // must exist before the box is asked for.
    const BoxRecorder boxes;
    ShowBox(which, text);
    // Exactly one request, checked before first() is used, which needs a list that is not empty.
    QCOMPARE(boxes.requests().size(), 1);
    const BoxRequest& request = boxes.requests().first();
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.caption, caption);
    QCOMPARE(request.text, text);
    QVERIFY(!request.closedAtOnce);
}

void MessageBoxesTest::confirmationAnswers_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void MessageBoxesTest::confirmationAnswers() {
    QFETCH(bool, answer);
    // The recorder gives its answer in place of a user, and ConfirmOk must hand it on unchanged in
    // both cases.
    const BoxRecorder boxes(answer);
    QCOMPARE(ConfirmOk(QStringLiteral("?")), answer);
}

void MessageBoxesTest::errorDisplayCaption_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("short") << "Kirlet"
                           << "Kirlet";
    // The longest title that stays whole; the next row shows that longer ones are cut to the same
    // 63.
    QTest::newRow("63 characters kept") << QString(63, u'x') << QString(63, u'x');
    QTest::newRow("70 characters cut") << QString(70, u'x') << QString(63, u'x');
    // This letter takes two bytes in UTF-8, so a cut at 63 bytes would leave 31 letters and half
    // of another.
    QTest::newRow("cut by characters, not bytes") << QString(70, u'Ж') << QString(63, u'Ж');
    // Qt tells a null string from an empty one, so both are tried: either must lead to the
    // executable's name.
    QTest::newRow("no title: the executable's name") << QString() << kExecutable;
    QTest::newRow("empty title: the executable's name") << QString("") << kExecutable;
}

void MessageBoxesTest::errorDisplayCaption() {
    QFETCH(QString, title);
    QFETCH(QString, caption);
    SetApplicationTitle(title);
    const BoxRecorder boxes;
    ShowErrorDisplay(kirlet::IoError(kirlet::kAccessDenied));
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().caption, caption);
}

void MessageBoxesTest::errorDisplayText_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("access denied") << int{kirlet::kAccessDenied} << "File access denied.";
    QTest::newRow("invalid filename") << int{kirlet::kPathNotFound} << "Invalid filename.";
    QTest::newRow("invalid drive") << int{kirlet::kInvalidDrive} << "Invalid drive.";
    // A code without a text of its own must still be shown by number, so the user has something to
    // report.
    QTest::newRow("code without a message") << 1005 << "I/O error 1005.";
}

void MessageBoxesTest::errorDisplayText() {
    QFETCH(int, code);
    QFETCH(QString, text);
    const BoxRecorder boxes;
    // The error carries a path, but the expected text does not contain it: the error display shows
    // the message alone.
    ShowErrorDisplay(kirlet::IoError(code, "/some/file"));
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().text, text);
}

// The answer matters for the confirmation only; for the other boxes ShowBox returns true whatever
// happens.
void MessageBoxesTest::boxesCloseAtOnceWhileClosing_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("answer");
    QTest::newRow("plain") << "plain" << true;
    QTest::newRow("confirmation is not confirmed") << "confirmation" << false;
    QTest::newRow("error box") << "error box" << true;
    QTest::newRow("error display") << "error display" << true;
}

// The recorder would confirm; a box that closes by itself must not.
void MessageBoxesTest::boxesCloseAtOnceWhileClosing() {
    QFETCH(QString, which);
    QFETCH(bool, answer);
    const BoxRecorder boxes(true);
    SetTerminating(true);
    QCOMPARE(ShowBox(which, QStringLiteral("Ok")), answer);
    // A box that closes by itself still reports its request, marked as closed at once, so tests
    // can tell what would have been shown.
    QCOMPARE(boxes.requests().size(), 1);
    QVERIFY(boxes.requests().first().closedAtOnce);
}

void MessageBoxesTest::realBoxesCloseAtOnceWhileClosing() {
    SetTerminating(true);
    // Would press OK in any box that opened, turning the confirmation true. So the false answer
    // and the unseen box together show that nothing waited for a user.
    const BoxAnswerer answerer(QStringLiteral("&OK"));
    QVERIFY(!ConfirmOk(QStringLiteral("Перекодируем весь каталог ?")));
    ShowMessage(QStringLiteral("Ok"));
    QVERIFY(!answerer.seen().seen);
}

void MessageBoxesTest::realBoxes_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("icon"); // a QStyle::StandardPixmap, or -1 for none
    const QStringList ok{"&OK"};
    const QStringList okCancel{"&OK", "&Cancel"};
    // Real icons are numbered from 0, so -1 cannot be mistaken for one.
    const int none = -1;
    const int question = QStyle::SP_MessageBoxQuestion;
    const int stop = QStyle::SP_MessageBoxCritical;
    QTest::newRow("plain, Enter") << "plain"
                                  << "Enter" << true << kExecutable << ok << none;
    QTest::newRow("plain, Esc") << "plain"
                                << "Esc" << true << kExecutable << ok << none;
    QTest::newRow("confirmation, Enter") << "confirmation"
                                         << "Enter" << true << "Confirm" << okCancel << question;
    QTest::newRow("confirmation, OK") << "confirmation"
                                      << "&OK" << true << "Confirm" << okCancel << question;
    QTest::newRow("confirmation, Cancel") << "confirmation"
                                          << "&Cancel" << false << "Confirm" << okCancel << question;
    QTest::newRow("confirmation, Esc") << "confirmation"
                                       << "Esc" << false << "Confirm" << okCancel << question;
    QTest::newRow("confirmation, closed") << "confirmation"
                                          << "close" << false << "Confirm" << okCancel << question;
    QTest::newRow("error box, Enter") << "error box"
                                      << "Enter" << true << "Error" << ok << stop;
    QTest::newRow("error box, Esc") << "error box"
                                    << "Esc" << true << "Error" << ok << stop;
    // The error display's button has no "&", unlike the OK of the other boxes, so its text needs a
    // list of its own.
    QTest::newRow("error display, Enter") << "error display"
                                          << "Enter" << true << "Kirlet" << QStringList{"OK"} << stop;
    QTest::newRow("error display, Esc") << "error display"
                                        << "Esc" << true << "Kirlet" << QStringList{"OK"} << stop;
}

void MessageBoxesTest::realBoxes() {
    QFETCH(QString, which);
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    QFETCH(int, icon);
    // Set up first because the next call does not return until the box is closed, and the answerer
    // is what closes it.
    const BoxAnswerer answerer(action);
    const QString text =
        which == "error display" ? QStringLiteral("File access denied.") : QStringLiteral("Ok");
    QCOMPARE(ShowBox(which, text), answer);
    const SeenBox& seen = answerer.seen();
    QVERIFY(seen.seen);
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.text, text);
    QVERIFY(seen.textFits);
    QVERIFY(seen.captionHasRoom);
    QCOMPARE(seen.buttons, buttons);
    // The first button is both default and focused, so Enter means OK right after the box opens.
    QCOMPARE(seen.defaultButton, buttons.first());
    QCOMPARE(seen.focusedButton, buttons.first());
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    if (icon < 0) {
        // A plain box may have no icon label or an empty one; both leave the image null.
        QVERIFY(seen.icon.isNull());
    } else {
        QCOMPARE(seen.icon, StandardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    }
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const QRect& frame = seen.geometry;
    // The box is centred when the margins on both sides are equal, within one pixel for an odd
    // remainder: a frame 301 wide on a screen 800 wide leaves 249 and 250. The line below does the
    // same for the height.
    QVERIFY(qAbs((frame.left() - screen.left()) - (screen.right() - frame.right())) <= 1);
    QVERIFY(qAbs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())) <= 1);
}

// The two texts wrap differently: the first can break at any blank, while the second has a path of
// 30 levels without one and must be broken inside it.
void MessageBoxesTest::longTextWrapsAtHalfTheScreen_data() {
    QTest::addColumn<QString>("text");
    QString words;
    for (int word = 0; word < 60; ++word) {
        words += QStringLiteral("Перекодировать ");
    }
    QString path = QStringLiteral("ОШИБКА ЗАПУСКА : START ");
    for (int level = 0; level < 30; ++level) {
        path += QStringLiteral("/Каталог") + QString::number(level);
    }
    QTest::newRow("many words") << words.trimmed();
    QTest::newRow("a long path without blanks") << path + QStringLiteral("/LETTER.TXT  (КодОшибки=2)");
}

void MessageBoxesTest::longTextWrapsAtHalfTheScreen() {
    QFETCH(QString, text);
    const BoxAnswerer answerer(QStringLiteral("Enter"));
    ShowMessage(text);
    const SeenBox& seen = answerer.seen();
    QVERIFY(seen.seen);
    const int halfScreen = QApplication::primaryScreen()->availableGeometry().width() / 2;
    QVERIFY2(seen.textSize.width() <= halfScreen, qPrintable(QString::number(seen.textSize.width())));
    // Sets a lower limit as well, so the text uses the room it may take: on a screen 800 wide the
    // label must be over 300 and at most 400 pixels. A narrow, tall column would fail.
    QVERIFY(seen.textSize.width() > halfScreen * 3 / 4);
    // More than three lines of the application's font, which shows that the text really was
    // wrapped and not cut off.
    QVERIFY(seen.textSize.height() > 3 * QFontMetrics(QApplication::font()).height());
    QVERIFY(seen.textFits);
}

void MessageBoxesTest::ctrlCCopiesTheWholeText_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("plain") << "plain";
    QTest::newRow("confirmation") << "confirmation";
    QTest::newRow("error box") << "error box";
    QTest::newRow("error display") << "error display";
}

// As users paste an error into a letter: Ctrl+C takes the box's whole text, lines and all.
void MessageBoxesTest::ctrlCCopiesTheWholeText() {
    QFETCH(QString, which);
    // Puts a known text on the clipboard first, so a box that copies nothing cannot pass with what
    // an earlier row left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString text =
        QStringLiteral("Disk full.\n\nФайл: /home/ivan/письма/b.txt\nПричина: No space left on device");
    const BoxAnswerer answerer(QStringLiteral("Ctrl+C"));
    // ShowBox would replace the text by that of a fixed error, so the error display gets this one
    // with several lines directly.
    if (which == "error display") {
        ShowErrorDisplayText(text);
    } else {
        ShowBox(which, text);
    }
    QVERIFY(answerer.seen().seen);
    QCOMPARE(answerer.seen().text, text);
    // The line breaks must survive too, the empty line among them, so the text is compared as a
    // whole.
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

// Real boxes, icons and the clipboard need a full QApplication, which this main function creates.
QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
