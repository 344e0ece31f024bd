// The About box: its controls and texts, and the keys that close it or do not.
#include "about_box.h"
#include "tform1.h"
#include "ui_taboutbox.h"
#include "ui_tform1.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveTheirPlacesAndSizes_data();
    void controlsHaveTheirPlacesAndSizes();
    void textsAreExact();
    void memoHoldsItsNineteenLinesCentredAndReadOnly();
    void okAndEnterOnOkClose_data();
    void okAndEnterOnOkClose();
    void escapeAndEnterInTheMemoDoNothing_data();
    void escapeAndEnterInTheMemoDoNothing();
    void tabMovesBetweenMemoAndOk();
    void aboutButtonShowsTheBoxModally();
};

void AboutBoxTest::controlsHaveTheirPlacesAndSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    const auto row = [](const char* name, const char* parent, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry;
    };
    row("Panel1", "TAboutBox", {8, 8, 281, 281});
    row("ProgramIcon", "Panel1", {8, 8, 65, 57});
    row("ProductName", "Panel1", {88, 16, 91, 13});
    row("Version", "Panel1", {88, 40, 178, 13});
    row("Copyright", "Panel1", {8, 72, 134, 13});
    row("Label2", "Panel1", {9, 73, 134, 13});
    row("Label3", "Panel1", {8, 85, 122, 16});
    row("Memo1", "Panel1", {2, 104, 277, 175});
    row("OKButton", "TAboutBox", {111, 294, 77, 27});
}

void AboutBoxTest::controlsHaveTheirPlacesAndSizes() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TAboutBox box;
    const auto* control = box.findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(box.size(), QSize(298, 324));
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
    const QStringList lines = memo->toPlainText().split(u'\n');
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
    QVERIFY(lines[17].startsWith(QStringLiteral("Идея принадлежит : ")));
    QVERIFY(lines[17].size() > QStringLiteral("Идея принадлежит : ").size());
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    box.show();
    QCOMPARE(memo->viewport()->palette().color(memo->viewport()->backgroundRole()),
             QColor(0xC0, 0xC0, 0xC0)); // silver
}

void AboutBoxTest::okAndEnterOnOkClose_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void AboutBoxTest::okAndEnterOnOkClose() {
    QFETCH(bool, byKey);
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
    if (byKey) {
        QTest::keyClick(box.ui().OKButton, Qt::Key_Return);
    } else {
        QTest::mouseClick(box.ui().OKButton, Qt::LeftButton);
    }
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void AboutBoxTest::escapeAndEnterInTheMemoDoNothing_data() {
    QTest::addColumn<bool>("inMemo");
    QTest::addColumn<int>("key");
    QTest::newRow("Esc on OK") << false << int(Qt::Key_Escape);
    QTest::newRow("Esc in memo") << true << int(Qt::Key_Escape);
    QTest::newRow("Enter in memo") << true << int(Qt::Key_Return);
}

void AboutBoxTest::escapeAndEnterInTheMemoDoNothing() {
    QFETCH(bool, inMemo);
    QFETCH(int, key);
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QWidget* target = inMemo ? static_cast<QWidget*>(box.ui().Memo1) : box.ui().OKButton;
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(box.isVisible());
}

void AboutBoxTest::tabMovesBetweenMemoAndOk() {
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
    QTest::keyClick(box.ui().OKButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.ui().Memo1);
    QTest::keyClick(box.ui().Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.ui().OKButton);
}

void AboutBoxTest::aboutButtonShowsTheBoxModally() {
    TForm1 form;
    TAboutBox box(&form);
    AboutBox = &box;
    form.show();
    bool wasModal = false;
    QTimer::singleShot(100, &box, [&] {
        wasModal = box.isVisible() && box.isModal() && QApplication::activeModalWidget() == &box;
        QTest::mouseClick(box.ui().OKButton, Qt::LeftButton);
    });
    emit form.ui().SpeedButton2->clicked();
    AboutBox = nullptr;
    QVERIFY(wasModal);
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
