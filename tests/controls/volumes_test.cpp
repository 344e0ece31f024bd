// Which volumes the volume selector offers, how each is shown, and which one holds a directory.

#include "volumes.h"

#include <QtTest>

using namespace kirlet::controls;

namespace {

// The build must define this macro as a string literal naming the fixture directory.
const QByteArray kFixtures = KIRLET_CONTROLS_FIXTURES;

// Only the mount table varies between tests; the labels and block devices come from the same two
// directories each time.
VolumeSources FixtureSources(const QByteArray& mountInfo) {
    return {kFixtures + '/' + mountInfo, kFixtures + "/by-label", kFixtures + "/sys-block"};
}

// Keeps the order of the volumes, so comparing the result checks sorting as well as wording.
QStringList TextsOf(const QList<Volume>& volumes) {
    QStringList texts;
    for (const Volume& volume : volumes) {
        texts.append(VolumeText(volume));
    }
    return texts;
}

// Returns a pointer into the caller's list, or null when no volume has that mount point. The list
// must outlive the pointer, so never pass a temporary.
const Volume* FindVolume(const QList<Volume>& volumes, const QByteArray& mountPoint) {
    for (const Volume& volume : volumes) {
        if (volume.mountPoint == mountPoint) {
            return &volume;
        }
    }
    return nullptr;
}

} // namespace

// Lets VolumeKind serve as a test data column. It must stand outside any namespace and before the
// first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(kirlet::controls::VolumeKind)

class VolumesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in order. One named with _data is no test of its own: it fills the
    // rows for the slot of the same name.
    void mountInfoFields();
    void desktopVolumesAsShown();
    void volumeKinds_data();
    void volumeKinds();
    void containerRootIsAVolume();
    void unreadableMountTableStillOffersTheRoot();
    void labelEscapes_data();
    void labelEscapes();
    void volumeHoldingAPath_data();
    void volumeHoldingAPath();
};

void VolumesTest::mountInfoFields() {
    // The lines carry one, none and three optional fields before the lone dash, so the type and
    // source can't be read at a fixed column. The data holds a backslash and 040, octal for 32, a
    // space.
    const QList<MountEntry> mounts = ParseMountInfo(
        "50 27 8:3 / /mnt/My\\040Archive rw,relatime shared:370 - ext4 /dev/sda3 rw\n"
        "51 27 8:33 / /mnt/plain rw - vfat /dev/sdb1 rw\n"
        "52 27 0:41 / /mnt/share rw shared:1 master:2 propagate_from:3 - cifs //server/a\\040b rw\n"
        "not a mount line\n");
    // The fourth line is dropped, not turned into an empty entry.
    QCOMPARE(mounts.size(), 3);
    QCOMPARE(mounts[0].mountPoint, QByteArray("/mnt/My Archive"));
    QCOMPARE(mounts[0].fileSystemType, QByteArray("ext4"));
    QCOMPARE(mounts[0].source, QByteArray("/dev/sda3"));
    QCOMPARE(mounts[1].mountPoint, QByteArray("/mnt/plain"));
    QCOMPARE(mounts[1].fileSystemType, QByteArray("vfat"));
    QCOMPARE(mounts[2].fileSystemType, QByteArray("cifs"));
    QCOMPARE(mounts[2].source, QByteArray("//server/a b"));
}

// Kernel interfaces, /run's RAM areas and the lower of two mounts on /mnt/usb are not offered.
void VolumesTest::desktopVolumesAsShown() {
    // Sorted by bytes: "My Archive" comes before "nas" because M (0x4D) is below n (0x6E). Network
    // volumes show their source without brackets, and the two removable ones without a label show
    // the mount point alone.
    const QStringList expected{
        "/ [root]",
        "/boot/efi [ - no volume label - ]",
        "/home/user/remote user@host:/home",
        "/media/cdrom [WIN98 CD]",
        "/media/user/KINGSTON",
        "/mnt/My Archive [Архив/2000]",
        "/mnt/nas nas.local:/export/docs",
        "/mnt/share //server/Документы",
        "/mnt/usb",
        "/srv/ram [ - no volume label - ]",
        "/tmp [ - no volume label - ]",
        "/var/lib/images [ - no volume label - ]",
    };
    QCOMPARE(TextsOf(ReadVolumes(FixtureSources("mountinfo-desktop.txt"))), expected);
}

void VolumesTest::volumeKinds_data() {
    QTest::addColumn<QByteArray>("mountPoint");
    QTest::addColumn<VolumeKind>("kind");
    QTest::newRow("disk partition") << QByteArray("/") << VolumeKind::Fixed;
    QTest::newRow("NVMe partition") << QByteArray("/boot/efi") << VolumeKind::Fixed;
    QTest::newRow("stick partition") << QByteArray("/media/user/KINGSTON") << VolumeKind::Removable;
    // Two mounts share this point, so the kind shows that the upper one was kept.
    QTest::newRow("stick mounted over a disk") << QByteArray("/mnt/usb") << VolumeKind::Removable;
    // The drive also reports itself removable; Optical has to win over that.
    QTest::newRow("CD drive, removable as it says") << QByteArray("/media/cdrom") << VolumeKind::Optical;
    QTest::newRow("UDF image") << QByteArray("/var/lib/images") << VolumeKind::Optical;
    QTest::newRow("NFS") << QByteArray("/mnt/nas") << VolumeKind::Network;
    QTest::newRow("SMB") << QByteArray("/mnt/share") << VolumeKind::Network;
    QTest::newRow("SSH over FUSE") << QByteArray("/home/user/remote") << VolumeKind::Network;
    QTest::newRow("tmpfs") << QByteArray("/tmp") << VolumeKind::Ram;
    QTest::newRow("ramfs") << QByteArray("/srv/ram") << VolumeKind::Ram;
}

void VolumesTest::volumeKinds() {
    QFETCH(QByteArray, mountPoint);
    QFETCH(VolumeKind, kind);
    // Held in a named variable because FindVolume points into it.
    const QList<Volume> volumes = ReadVolumes(FixtureSources("mountinfo-desktop.txt"));
    const Volume* volume = FindVolume(volumes, mountPoint);
    // Leaves the test on failure, before the null pointer would be read.
    QVERIFY(volume);
    QCOMPARE(volume->kind, kind);
}

void VolumesTest::containerRootIsAVolume() {
    const QStringList expected{"/ [ - no volume label - ]", "/data [ - no volume label - ]"};
    QCOMPARE(TextsOf(ReadVolumes(FixtureSources("mountinfo-container.txt"))), expected);
}

void VolumesTest::unreadableMountTableStillOffersTheRoot() {
    const QList<Volume> volumes = ReadVolumes(FixtureSources("no-such-mountinfo.txt"));
    // Must come before first(), which needs a list that isn't empty.
    QCOMPARE(volumes.size(), 1);
    QCOMPARE(volumes.first().mountPoint, QByteArray("/"));
}

void VolumesTest::labelEscapes_data() {
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("space") << QByteArray("WIN98\\x20CD") << QByteArray("WIN98 CD");
    QTest::newRow("slash") << QByteArray("A\\x2fB") << QByteArray("A/B");
    QTest::newRow("upper-case hex") << QByteArray("A\\x2FB") << QByteArray("A/B");
    // Each escape gives one byte, and the two bytes D0 90 together make one Cyrillic letter.
    QTest::newRow("UTF-8 bytes") << QByteArray("\\xd0\\x90") << QByteArray("А");
    QTest::newRow("plain") << QByteArray("DATA") << QByteArray("DATA");
    // One hex digit is too few for an escape, so the text stays as it was.
    QTest::newRow("cut escape kept") << QByteArray("bad\\x2") << QByteArray("bad\\x2");
    QTest::newRow("not hex kept") << QByteArray("\\xzz") << QByteArray("\\xzz");
}

void VolumesTest::labelEscapes() {
    QFETCH(QByteArray, escaped);
    QFETCH(QByteArray, label);
    QCOMPARE(DecodeLabelEscapes(escaped), label);
}

void VolumesTest::volumeHoldingAPath_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("mountPoint");
    QTest::newRow("below a mount") << QByteArray("/home/user/docs") << QByteArray("/home");
    QTest::newRow("the mount point itself") << QByteArray("/media/usb") << QByteArray("/media/usb");
    QTest::newRow("longest mount wins")
        << QByteArray("/home/user/remote/x") << QByteArray("/home/user/remote");
    // "/homework" starts with "/home", but the next character is w and not a slash, so only the
    // root holds it.
    QTest::newRow("by whole components") << QByteArray("/homework") << QByteArray("/");
    QTest::newRow("root") << QByteArray("/") << QByteArray("/");
}

void VolumesTest::volumeHoldingAPath() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, mountPoint);
    // Deliberately unsorted. For /home/user/docs the first match would be "/", and for
    // /home/user/remote/x the last match would be "/home"; both are wrong, so the lookup must
    // compare lengths.
    const QList<Volume> volumes{{"/home/user/remote", VolumeKind::Network, "h:/", {}},
                                {"/", VolumeKind::Fixed, {}, {}},
                                {"/media/usb", VolumeKind::Removable, {}, {}},
                                {"/home", VolumeKind::Fixed, {}, {}}};
    const qsizetype index = VolumeIndexFor(volumes, path);
    // A negative index would mean that no volume was found, and must not reach the list below.
    QVERIFY(index >= 0);
    QCOMPARE(volumes[index].mountPoint, mountPoint);
}

QTEST_GUILESS_MAIN(VolumesTest)
#include "volumes_test.moc"
