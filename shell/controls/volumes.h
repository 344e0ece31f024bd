#pragma once
// The mounted volumes a user can keep files on, what the drives were under DOS:
// read from /proc/self/mountinfo, with labels from /dev/disk/by-label and the removable flag from
// /sys/block. Nothing here opens a device, so reading never blocks on a slow or empty drive.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace kirlet::controls {

enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

struct MountEntry {
    QByteArray mountPoint;
    QByteArray fileSystemType;
    QByteArray source; // the device, or the share of a network volume
};

struct Volume {
    QByteArray mountPoint;
    VolumeKind kind = VolumeKind::Fixed;
    QByteArray source;
    QByteArray label; // empty when the volume has none
};

// Where the system describes its volumes; tests point these at fixtures.
struct VolumeSources {
    QByteArray mountInfoFile = "/proc/self/mountinfo";
    QByteArray labelDirectory = "/dev/disk/by-label";
    QByteArray blockDirectory = "/sys/block";
};

// Every mount in mountinfo text, in its order, with the \040-style escapes of its fields decoded.
QList<MountEntry> ParseMountInfo(const QByteArray& text);

// Whether a mount holds no user files: kernel interfaces (proc, sysfs, cgroup ...), anything mounted
// inside /proc, /sys or /dev, and the RAM runtime areas below /run.
bool IsPseudoMount(const MountEntry& mount);

// Label of each device by its name ("sda1"), from the links of a by-label directory.
QHash<QByteArray, QByteArray> ReadVolumeLabels(const QByteArray& labelDirectory);

// A by-label link name with udev's \x20-style escapes decoded.
QByteArray DecodeLabelEscapes(const QByteArray& escaped);

// Optical, network, RAM, removable (by /sys/block/<disk>/removable) or else fixed.
VolumeKind ClassifyMount(const MountEntry& mount, const QByteArray& blockDirectory);

// The volumes that hold files, sorted by mount point; a mount point mounted over shows the top mount.
// Never empty: "/" stands in when the mount table cannot be read.
QList<Volume> ReadVolumes(const VolumeSources& sources = {});

// The entry text: the mount point, then nothing (removable), a blank and the share (network), or
// " [label]" / " [ - no volume label - ]" (fixed, optical, RAM).
QString VolumeText(const Volume& volume);

// The index of the volume holding path: the longest mount point that path lies within; -1 if none.
qsizetype VolumeIndexFor(const QList<Volume>& volumes, const QByteArray& path);

} // namespace kirlet::controls
