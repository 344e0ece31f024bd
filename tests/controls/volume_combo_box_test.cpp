// The volume selector: it shows the volume of its directory list's directory, follows it, and moves
// it when the user chooses a volume.

#include "box_recorder.h"
#include "directory_list_box.h"
#include "fitted_text.h"
#include "scratch_tree.h"
#include "volume_combo_box.h"

#include <QDir>
#include <QFontMetrics>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace kirlet::controls;

namespace {

// Stand-in volumes mounted at directories of a scratch tree, beside the real root.
QList<Volume> ScratchVolumes(const ScratchTree& tree) {
    // The order fixes the indexes and the texts that entriesShowTheVolumes() expects. "stick" is a
    // leading part of "stick-two" on purpose, to catch matching by bytes instead of by path parts.
    // Listing a volume does not create its mount point; a test that enters one has to build it.
    return {{"/", VolumeKind::Fixed, {}, "root"},
            {tree.path("stick"), VolumeKind::Removable, {}, {}},
            {tree.path("stick-two"), VolumeKind::Removable, {}, {}},
            {tree.path("share"), VolumeKind::Network, "//server/docs", {}}};
}

// A directory list and a volume selector wired together as a pair, with the scratch volumes in
// place of the machine's own mounts.
struct Pane {
    explicit Pane(const ScratchTree& tree) {
        // The reader keeps a reference to the tree, so the tree has to outlive the pane; the tests
        // declare it first. The reader is set before the list is attached, so that the selector
        // has the scratch volumes to match the directory against.
        volumes.setVolumeReader([&tree] { return ScratchVolumes(tree); });
        volumes.setDirectoryList(&directories);
    }

    QByteArray shownMountPoint() const {
        // The index is -1 while no entry is selected, and an empty result stands for that. Entries
        // and volumes() share their positions, so one index serves both.
        return volumes.currentIndex() < 0 ? QByteArray()
                                          : volumes.volumes()[volumes.currentIndex()].mountPoint;
    }

    // What QComboBox does when the user picks an entry.
    void choose(const QByteArray& mountPoint) {
        for (int index = 0; index < volumes.count(); ++index) {
            if (volumes.volumes()[index].mountPoint == mountPoint) {
                volumes.setCurrentIndex(index);
                // setCurrentIndex() does not emit activated, which QComboBox keeps for choices
                // made by the user, so the signal is sent by hand.
                emit volumes.activated(index);
                return;
            }
        }
        // QFAIL returns from choose() only: the test is marked as failed, but its remaining lines
        // still run.
        QFAIL("no such volume");
    }

    // Declared before the selector, so the list is destroyed after it and the selector never holds
    // on to a list that is gone.
    DirectoryListBox directories;
    VolumeComboBox volumes;
};

} // namespace

class VolumeComboBoxTest : public QObject {
    Q_OBJECT

private slots:
    void entriesShowTheVolumes();
    void showsTheVolumeOfTheDirectory_data();
    void showsTheVolumeOfTheDirectory();
    void choosingAVolumeGoesToWhereTheListWasLastOnIt();
    void refusedMoveShowsTheErrorAndGoesBack();
    void tooltipHoldsTheWholeEntry();
    void longEntriesFitTheClosedSelector_data();
    void longEntriesFitTheClosedSelector();
    void realVolumesHoldTheCurrentDirectory_data();
    void realVolumesHoldTheCurrentDirectory();
};

// No directory is built here: the texts come from the reader's volumes alone. A volume with
// neither label nor source shows just its mount point.
void VolumeComboBoxTest::entriesShowTheVolumes() {
    ScratchTree tree;
    Pane pane(tree);
    QStringList texts;
    for (int index = 0; index < pane.volumes.count(); ++index) {
        texts.append(pane.volumes.itemText(index));
    }
    const QString root = QString::fromUtf8(tree.root());
    QCOMPARE(texts,
             (QStringList{"/ [root]", root + "/stick", root + "/stick-two", root + "/share //server/docs"}));
}

void VolumeComboBoxTest::showsTheVolumeOfTheDirectory_data() {
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("volume");
    // This directory lies below both "/" and stick, and the deeper mount point has to win.
    QTest::newRow("below a volume") << QByteArray("stick/letters") << QByteArray("stick");
    QTest::newRow("a volume's mount point") << QByteArray("stick") << QByteArray("stick");
    QTest::newRow("name that only begins like a volume")
        << QByteArray("stick-two") << QByteArray("stick-two");
    // "sticky" begins with the bytes of "stick" but is a sibling of it, so it belongs to the root
    // volume. The empty value stands for "/".
    QTest::newRow("name that only begins like a mount point") << QByteArray("sticky") << QByteArray();
    QTest::newRow("outside every scratch volume") << QByteArray("elsewhere") << QByteArray();
}

void VolumeComboBoxTest::showsTheVolumeOfTheDirectory() {
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, volume);
    ScratchTree tree;
    tree.build({"d:stick", "d:stick/letters", "d:stick-two", "d:sticky", "d:elsewhere"});
    Pane pane(tree);
    pane.directories.setDirectory(tree.path(directory));
    // Empty has to be translated to "/" first, because tree.path("") would answer the tree's root,
    // which is not among the mount points.
    QCOMPARE(pane.shownMountPoint(), volume.isEmpty() ? QByteArray("/") : tree.path(volume));
}

// Visits a directory on each of two volumes, then chooses the volumes in turn. Each choice has to
// lead back to the visited directory, stick/letters or share/in, and not to the mount point
// itself.
void VolumeComboBoxTest::choosingAVolumeGoesToWhereTheListWasLastOnIt() {
    ScratchTree tree;
    tree.build({"d:stick", "d:stick/letters", "d:share", "d:share/in"});
    Pane pane(tree);
    pane.directories.setDirectory(tree.path("stick/letters"));
    pane.directories.setDirectory(tree.path("share/in"));
    QCOMPARE(pane.shownMountPoint(), tree.path("share"));
    pane.choose(tree.path("stick"));
    QCOMPARE(pane.directories.directory(), tree.path("stick/letters"));
    pane.choose(tree.path("share"));
    QCOMPARE(pane.directories.directory(), tree.path("share/in"));
    QCOMPARE(pane.shownMountPoint(), tree.path("share"));
}

void VolumeComboBoxTest::refusedMoveShowsTheErrorAndGoesBack() {
    ScratchTree tree;
    tree.build({"d:stick", "d:share"});
    Pane pane(tree);
    pane.directories.setDirectory(tree.path("stick"));
    // Has to exist before the choice is made, since the error box that the refused move raises is
    // looked up in its requests.
    const BoxRecorder boxes;
    pane.choose(tree.path("stick-two")); // never mounted: its mount point does not exist
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().kind, BoxKind::ErrorDisplay);
    QCOMPARE(boxes.requests().first().text, QStringLiteral("Invalid filename."));
    QCOMPARE(pane.directories.directory(), tree.path("stick"));
    // choose() has already moved the selector to stick-two, so this holds only if the refusal also
    // sets the entry back.
    QCOMPARE(pane.shownMountPoint(), tree.path("stick"));
}

void VolumeComboBoxTest::tooltipHoldsTheWholeEntry() {
    ScratchTree tree;
    tree.build({"d:stick", "d:share"});
    Pane pane(tree);
    // Checked before any directory is set, so the tooltip has to be filled from the start and not
    // only after a move.
    QCOMPARE(pane.volumes.toolTip(), QStringLiteral("/ [root]"));
    pane.directories.setDirectory(tree.path("share"));
    QCOMPARE(pane.volumes.toolTip(),
             QString::fromUtf8(tree.path("share")) + QStringLiteral(" //server/docs"));
}

// The room the closed selector of the window has for its text beside the picture.
void VolumeComboBoxTest::longEntriesFitTheClosedSelector_data() {
    QTest::addColumn<QString>("text");
    // "whole" means that the text comes back unchanged, "narrowed" that the font was condensed.
    // The last row expects both steps: narrowing is not enough there, so the text is shortened as
    // well.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("short: as it is") << "/ [root]" << true << false;
    QTest::newRow("no label: narrowed, whole") << "/ [ - no volume label - ]" << true << true;
    QTest::newRow("long path: elided in the middle")
        << "/media/user/KINGSTON-DATA-2000 [ - no volume label - ]" << false << true;
}

void VolumeComboBoxTest::longEntriesFitTheClosedSelector() {
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QFETCH(bool, narrowed);
    // The expected outcomes depend on the glyph widths of this font and size; with another one a
    // row could fall on the other side of the limit.
    QFont font(QStringLiteral("Liberation Sans"), 10);
    const int room = 98;
    const FittedText fitted = FitText(text, font, room);
    // Measured with the font that FitText returned, because the text may fit only in its narrowed
    // form.
    QVERIFY2(QFontMetrics(fitted.font).horizontalAdvance(fitted.text) <= room, qPrintable(fitted.text));
    QCOMPARE(fitted.text == text, whole);
    // AnyStretch is 0 and Unstretched is 100, so a font whose stretch was never set would pass the
    // first comparison; the second keeps it from counting as narrowed.
    QCOMPARE(fitted.font.stretch() < QFont::Unstretched && fitted.font.stretch() != QFont::AnyStretch,
             narrowed);
    QVERIFY(fitted.font.stretch() == QFont::AnyStretch || fitted.font.stretch() >= kNarrowestStretch);
    if (!whole) {
        QVERIFY2(fitted.text.contains(QChar(0x2026)), qPrintable(fitted.text));
        // Both ends have to survive the shortening, so that the start of the path and the end of
        // the label stay readable.
        QVERIFY(fitted.text.startsWith(QStringLiteral("/med")));
        QVERIFY(fitted.text.endsWith(QStringLiteral("label - ]")));
    }
}

void VolumeComboBoxTest::realVolumesHoldTheCurrentDirectory_data() {
    QTest::addColumn<QByteArray>("directory");
    QTest::newRow("current directory") << QDir::currentPath().toUtf8();
    QTest::newRow("temporary directory") << QDir::tempPath().toUtf8();
    QTest::newRow("home") << QDir::homePath().toUtf8();
}

// findmnt, which reads the same mount table its own way, says which mount holds the directory.
void VolumeComboBoxTest::realVolumesHoldTheCurrentDirectory() {
    QFETCH(QByteArray, directory);
    const QString findmnt = QStandardPaths::findExecutable(QStringLiteral("findmnt"));
    if (findmnt.isEmpty()) {
        QSKIP("findmnt is not installed");
    }
    QProcess lookup;
    // Prints one bare value: -n drops the header, -o TARGET keeps only the mount point, and -T
    // accepts any path and finds the mount that holds it. The output ends in a newline, hence the
    // trimming below.
    lookup.start(findmnt, {"-n", "-o", "TARGET", "-T", QString::fromUtf8(directory)});
    QVERIFY(lookup.waitForFinished());
    const QByteArray expected = lookup.readAllStandardOutput().trimmed();
    QVERIFY(!expected.isEmpty());
    DirectoryListBox directories;
    // The reverse of the order in most tests here: the directory is set before the selector is
    // attached, so the selector has to pick it up on attaching. No reader is set, so the volumes
    // are the machine's own.
    directories.setDirectory(directory);
    VolumeComboBox volumes;
    volumes.setDirectoryList(&directories);
    const bool listed = std::any_of(volumes.volumes().begin(), volumes.volumes().end(),
                                    [&](const Volume& volume) { return volume.mountPoint == expected; });
    if (!listed) {
        QSKIP("the directory lies on a system mount, which the selector leaves out");
    }
    // Has to come before the next line, which would otherwise index the list with -1 when nothing
    // is selected.
    QVERIFY(volumes.currentIndex() >= 0);
    QCOMPARE(volumes.volumes()[volumes.currentIndex()].mountPoint, expected);
    QCOMPARE(volumes.currentText(), VolumeText(volumes.volumes()[volumes.currentIndex()]));
}

QTEST_MAIN(VolumeComboBoxTest)
#include "volume_combo_box_test.moc"
