// How names that are not UTF-8 are shown: as the Cyrillic that DOS-era programs wrote them in.

#include "name_text.h"

#include <QtTest>

using namespace kirlet::controls;

// Hands raw name bytes to DisplayName and compares the text that comes back. The legacy names are
// spelled in hex, so the encoding of this source file has no say in them.
class NameTextTest : public QObject {
    Q_OBJECT

private slots:
    void namesReadAsWritten_data();
    void namesReadAsWritten();
};

void NameTextTest::namesReadAsWritten_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const QByteArray& bytes, const QString& shown) {
        QTest::newRow(name) << bytes << shown;
    };
    row("UTF-8", QStringLiteral("Привет.txt").toUtf8(), QStringLiteral("Привет.txt"));
    row("ASCII", "LETTER.TXT", QStringLiteral("LETTER.TXT"));
    row("CP866", QByteArray::fromHex("8fe0a8a2a5e22e747874"), QStringLiteral("Привет.txt"));
    row("CP866 capitals", QByteArray::fromHex("8f88919c8c8e2e545854"), QStringLiteral("ПИСЬМО.TXT"));
    // A single byte cannot settle the encoding: fc is № here but ь in the Windows-1251 row for
    // Письмо.txt, and a8 is Ё in Windows-1251 but и in the first CP866 row.
    row("CP866 with Ё and №", QByteArray::fromHex("f0abaaa020fc20322e747874"),
        QStringLiteral("Ёлка № 2.txt"));
    row("Windows-1251", QByteArray::fromHex("cfe8f1fcecee2e747874"), QStringLiteral("Письмо.txt"));
    row("Windows-1251 capitals", QByteArray::fromHex("ced2d7c5d22e545854"), QStringLiteral("ОТЧЕТ.TXT"));
    row("Windows-1251 with Ё and №", QByteArray::fromHex("a8ebeae020b920322e747874"),
        QStringLiteral("Ёлка № 2.txt"));
    // One path mixes two encodings. The CP866 part makes the path as a whole invalid UTF-8, so a
    // single decision for all of it would garble either Письма or Отчёт.
    row("a path, each part read by itself",
        "/home/" + QByteArray::fromHex("8fa8e1ecaca0") + "/" + QStringLiteral("Отчёт").toUtf8(),
        QStringLiteral("/home/Письма/Отчёт"));
    // Control bytes are no part of a name in any of these encodings.
    row("neither", QByteArray("\x01\xff.txt"), QStringLiteral("\x01\uFFFD.txt"));
}

void NameTextTest::namesReadAsWritten() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(DisplayName(bytes), shown);
}

QTEST_MAIN(NameTextTest)
#include "name_text_test.moc"
