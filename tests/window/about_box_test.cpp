// The About box: its controls and texts, and the keys that close it or do not.
#include "about_box.h"
#include "tform1.h"
#include "ui_taboutbox.h"
#include "ui_tform1.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

// Qt Test runs the private slots as tests in the order declared, and calls okEnterAndEscClose once
// for each row of its _data slot. Each test makes its own box, so focus and visibility do not
// carry over from one to the next.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void controlsShareThePanelWithoutOverlapping();
    void letteringShowsWhole();
    void textsAreExact();
    void memoHoldsItsNineteenLinesCentredAndReadOnly();
    void okEnterAndEscClose_data();
    void okEnterAndEscClose();
    void enterInTheMemoDoesNothing();
    void tabMovesBetweenMemoAndOk();
    void aboutButtonShowsTheBoxModally();
};

// The picture, the three lines of lettering and the memo share the panel; only the shadow lettering
// lies over the author's line, one pixel down and right.
void AboutBoxTest::controlsShareThePanelWithoutOverlapping() {
    TAboutBox box;
    Ui::TAboutBox& ui = box.ui();
    QCOMPARE(box.size(), QSize(298, 324));
    QVERIFY(box.rect().contains(ui.Panel1->geometry()));
    const QList<QWidget*> parts{ui.ProgramIcon, ui.ProductName, ui.Version,
                                ui.Copyright,   ui.Label3,      ui.Memo1};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The parent is checked first because geometry() is in the parent's coordinates: comparing
        // it with the panel's contents, or with another part, means something only when the panel
        // is the parent of both.
        QCOMPARE(parts[i]->parentWidget(), ui.Panel1);
        QVERIFY2(ui.Panel1->contentsRect().contains(parts[i]->geometry()),
                 qPrintable(parts[i]->objectName()));
        // Starting at i + 1 takes each pair once and never compares a part with itself, which
        // would always intersect; six parts give 15 pairs.
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                     qPrintable(parts[i]->objectName() + u'/' + parts[j]->objectName()));
        }
    }
    QCOMPARE(ui.Label2->geometry(), ui.Copyright->geometry().translated(1, 1));
    // The memo fills the panel's lower part, from side to side.
    const int belowTheMemo = ui.Panel1->contentsRect().bottom() - ui.Memo1->geometry().bottom();
    // A negative gap would mean that the memo runs past the panel's contents; up to two pixels are
    // allowed below it.
    QVERIFY2(belowTheMemo >= 0 && belowTheMemo <= 2, qPrintable(QString::number(belowTheMemo)));
    QVERIFY(ui.Memo1->width() >= ui.Panel1->contentsRect().width() - 4);
    // OK below the panel, in the middle.
    QVERIFY(ui.OKButton->geometry().top() > ui.Panel1->geometry().bottom());
    QVERIFY(box.rect().contains(ui.OKButton->geometry()));
    // QRect::center() rounds to whole pixels, so one pixel of difference is allowed: a box 298
    // wide spans 0 to 297 and has its centre at 148, not 148.5.
    QVERIFY(qAbs(ui.OKButton->geometry().center().x() - box.rect().center().x()) <= 1);
}

void AboutBoxTest::letteringShowsWhole() {
    TAboutBox box;
    Ui::TAboutBox& ui = box.ui();
    for (const QLabel* label : {ui.ProductName, ui.Version, ui.Copyright, ui.Label2, ui.Label3}) {
        // Measured with the label's own font, so a substituted font that is too wide for the fixed
        // layout fails here, and the label's name is reported.
        const QRect needed = label->fontMetrics().boundingRect(label->text());
        QVERIFY2(needed.width() <= label->contentsRect().width(), qPrintable(label->objectName()));
    }
    QVERIFY(ui.ProgramIcon->hasScaledContents()); // the picture stretched to its place
}

void AboutBoxTest::textsAreExact() {
    TAboutBox box;
    Ui::TAboutBox& ui = box.ui();
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(ui.ProductName->text(), QStringLiteral("Кирлет"));
    QCOMPARE(ui.Version->text(), QStringLiteral("Версия  1.00   от   22.04.2000"));
    QCOMPARE(ui.OKButton->text(), QStringLiteral("OK"));
    QVERIFY(!ui.OKButton->icon().isNull());
    QVERIFY(!ui.ProgramIcon->pixmap().isNull());
    // The shadow lettering: the same text one pixel apart.
    QCOMPARE(ui.Label2->text(), ui.Copyright->text());
    QVERIFY(!ui.Copyright->text().isEmpty());
}

void AboutBoxTest::memoHoldsItsNineteenLinesCentredAndReadOnly() {
    TAboutBox box;
    QTextEdit* memo = box.ui().Memo1;
    // split keeps empty parts, so blank lines count towards the nineteen, the one after the last
    // line break included.
    const QStringList lines = memo->toPlainText().split(u'\n');
    // Trailing spaces are part of the expected text. Entry 17 is copied from the memo itself and
    // so always matches; the two checks after the comparison cover it. value() gives an empty
    // string for a memo that is too short, where indexing would run past the end.
    const QStringList expected{
        "Кирлет.",
        "--------------------------",
        "Текст, набранный в WP 4.2 ",
        "(кодировка кириллицы фирмы ",
        "Турбофонтс, 1988 года),",
        "конвертируется в кириллицу ",
        "Windows).",
        "",
        "Программа декодирует ТОЛЬКО ",
        "текстовые (ascii) файлы. При этом ",
        "длина строки должна быть не более ",
        "255 символов.",
        "",
        "Имена файлов должны иметь ",
        "расширение *.txt",
        "",
        "*********",
        lines.value(17), // the name of whom the idea belongs to is the program's own to fill
        "",
    };
    QCOMPARE(lines, expected);
    // Indexing is in range here because QCOMPARE leaves the test unless the list has all nineteen
    // entries.
    QVERIFY(lines[17].startsWith(QStringLiteral("Идея принадлежит : ")));
    QVERIFY(lines[17].size() > QStringLiteral("Идея принадлежит : ").size());
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    box.show();
    // The colour is read after show() because polishing, which is done by the time a widget is
    // shown, may still change its palette.
    QCOMPARE(memo->viewport()->palette().color(memo->viewport()->backgroundRole()),
             QColor(0xC0, 0xC0, 0xC0)); // silver
}

// Enter in the memo has no row here, since there the box has to stay open;
// enterInTheMemoDoesNothing covers it.
void AboutBoxTest::okEnterAndEscClose_data() {
    QTest::addColumn<bool>("inMemo");
    QTest::addColumn<int>("key"); // 0: a click on OK
    QTest::newRow("click") << false << 0;
    QTest::newRow("Enter on OK") << false << int(Qt::Key_Return);
    QTest::newRow("Esc on OK") << false << int(Qt::Key_Escape);
    QTest::newRow("Esc in memo") << true << int(Qt::Key_Escape);
}

void AboutBoxTest::okEnterAndEscClose() {
    QFETCH(bool, inMemo);
    QFETCH(int, key);
    TAboutBox box;
    box.show();
    // Focus belongs to the active window, so focusWidget() can be relied on only once the box is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
    // The cast gives both branches of the conditional one type; pointers to two unrelated widget
    // classes would not compile.
    QWidget* target = inMemo ? static_cast<QWidget*>(box.ui().Memo1) : box.ui().OKButton;
    target->setFocus();
    if (key != 0) {
        QTest::keyClick(target, Qt::Key(key));
    } else {
        QTest::mouseClick(box.ui().OKButton, Qt::LeftButton);
    }
    QVERIFY(!box.isVisible());
}

void AboutBoxTest::enterInTheMemoDoesNothing() {
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.ui().Memo1->setFocus();
    const QString lines = box.ui().Memo1->toPlainText();
    QTest::keyClick(box.ui().Memo1, Qt::Key_Return);
    // Two things could go wrong: the key could reach the dialog and press its default button, or
    // the memo could take it as a line break. Hence both the visibility and the text are checked.
    QVERIFY(box.isVisible());
    QCOMPARE(box.ui().Memo1->toPlainText(), lines);
}

void AboutBoxTest::tabMovesBetweenMemoAndOk() {
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
    QTest::keyClick(box.ui().OKButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.ui().Memo1);
    // A QTextEdit can take Tab as input of its own; here it has to pass the focus on, or the
    // keyboard could not leave the memo this way.
    QTest::keyClick(box.ui().Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
}

void AboutBoxTest::aboutButtonShowsTheBoxModally() {
    TForm1 form;
    // Declared after its parent, the box is destroyed first and takes itself off the form's list
    // of children, so the form does not delete an object on the stack.
    TAboutBox box(&form);
    AboutBox = &box;
    form.show();
    bool wasModal = false;
    // Set before the click, because a modal box keeps the emit below from returning until it
    // closes; the timer fires in the box's own event loop and presses OK. The result is stored and
    // not verified here: a failing QVERIFY would leave the lambda before the click, and the box
    // would stay open.
    QTimer::singleShot(100, &box, [&] {
        wasModal = box.isVisible() && box.isModal() && QApplication::activeModalWidget() == &box;
        QTest::mouseClick(box.ui().OKButton, Qt::LeftButton);
    });
    emit form.ui().SpeedButton2->clicked();
    // Cleared before the checks, since a failing one returns at once and would leave the global
    // pointing at a destroyed box.
    AboutBox = nullptr;
    QVERIFY(wasModal);
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
