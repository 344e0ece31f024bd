/*
 * Builds the list of mounted volumes from the system's mount table. ReadVolumes parses the table
 * into entries, drops the mounts that hold no user files, classifies the others and looks up their
 * labels. Labels and removable flags are both found through a short device name such as "sda1",
 * which DeviceName derives from the mount's source. What cannot be read gives an empty result
 * rather than an error, so it costs a label or a flag but not the list. VolumeText and
 * VolumeIndexFor then work on the finished volumes.
 */
#include "volumes.h"

#include "name_order.h"
#include "name_text.h"
#include "paths.h"

#include "kirlet/path_parts.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace kirlet::controls {

namespace {

struct DirCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Compared with the whole type field, so a FUSE type is listed with its subtype. tmpfs is not here
// because it depends on the mount point, which IsPseudoMount checks.
const QSet<QByteArray> kPseudoTypes{
    "proc",       "sysfs",  "cgroup",   "cgroup2",    "devpts",    "mqueue",    "debugfs",    "tracefs",
    "securityfs", "pstore", "bpf",      "configfs",   "fusectl",   "hugetlbfs", "autofs",     "binfmt_misc",
    "devtmpfs",   "nsfs",   "efivarfs", "rpc_pipefs", "selinuxfs", "nfsd",      "fuse.portal"};

// clang-format off
const QSet<QByteArray> kNetworkTypes{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "coda", "9p", "ceph", "glusterfs", "lustre", "davfs",
    "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs", "fuse.smbnetfs", "fuse.davfs2", "fuse.gvfsd-fuse",
    "fuse.glusterfs", "fuse.gcsfuse"};
// clang-format on

const QSet<QByteArray> kRamTypes{"tmpfs", "ramfs"};
// The type alone decides, so a mounted ISO image counts as optical too.
const QSet<QByteArray> kOpticalTypes{"iso9660", "udf"};

int OctalDigit(char digit) {
    return digit >= '0' && digit <= '7' ? digit - '0' : -1;
}

// mountinfo writes space, tab, newline and backslash as \040, \011, \012 and \134.
QByteArray DecodeMountField(const QByteArray& field) {
    QByteArray decoded;
    for (qsizetype at = 0; at < field.size(); ++at) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. An escape cut short by the end of the
        // field is copied as it stands, and decoded bytes are not looked at again, so "\134040"
        // becomes the text "\040".
        if (field[at] == '\\' && at + 3 < field.size() && OctalDigit(field[at + 1]) >= 0 &&
            OctalDigit(field[at + 2]) >= 0 && OctalDigit(field[at + 3]) >= 0) {
            decoded.append(static_cast<char>(OctalDigit(field[at + 1]) * 64 + OctalDigit(field[at + 2]) * 8 +
                                             OctalDigit(field[at + 3])));
            at += 3;
        } else {
            decoded.append(field[at]);
        }
    }
    return decoded;
}

// Field 4 is the mount point. A varying number of optional fields follows field 5, so the "-" that
// ends them is searched from 6 on, which also passes over a mount point named "-". In "36 35 98:0
// / /home rw - ext4 /dev/sda2 rw" it stands at 6, with the type at 7 and the source at 8. A line
// without a source is refused and leaves mount untouched.
bool ParseMountLine(const QByteArray& line, MountEntry& mount) {
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf("-", 6);
    if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size()) {
        return false;
    }
    mount.mountPoint = DecodeMountField(fields[4]);
    mount.fileSystemType = DecodeMountField(fields[separator + 1]);
    mount.source = DecodeMountField(fields[separator + 2]);
    return true;
}

QByteArray ReadSmallFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The device behind a source such as /dev/mapper/root or /dev/disk/by-uuid/..., by its name ("dm-0").
QByteArray DeviceName(const QByteArray& source) {
    // Sources such as "tmpfs" or a network share have no device; the empty name then finds neither
    // a label nor a removable flag.
    if (!source.startsWith("/dev/")) {
        return {};
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(source.constData(), nullptr),
                                                               &std::free);
    // If the path does not resolve, the last component of the source itself has to do.
    return QByteArray::fromStdString(
        kirlet::BaseName(resolved ? std::string(resolved.get()) : source.toStdString()));
}

bool Exists(const QByteArray& path) {
    return ::access(path.constData(), F_OK) == 0;
}

// The whole disk a partition belongs to: sdb1 -> sdb, nvme0n1p2 -> nvme0n1, mmcblk0p1 -> mmcblk0.
QByteArray DiskOf(const QByteArray& device, const QByteArray& blockDirectory) {
    // Whole disks must be caught before digits are cut off, or "dm-0" would become "dm-" and
    // "nvme0n1" would become "nvme0n".
    if (Exists(JoinPath(blockDirectory, device))) {
        return device;
    }
    qsizetype end = device.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(device[end - 1]))) {
        --end;
    }
    // The 'p' is a separator only after a digit: "nvme0n1p2" is cut to "nvme0n1p" and then to
    // "nvme0n1", while "sdp1" stops at "sdp", the disk's own name.
    if (end >= 2 && device[end - 1] == 'p' && std::isdigit(static_cast<unsigned char>(device[end - 2]))) {
        --end;
    }
    return device.left(end);
}

// The flag belongs to the disk, not the partition: for "sdb1" the file is sdb/removable, whose "1"
// comes with a newline that has to be trimmed. A missing file reads as empty and so as not
// removable.
bool IsRemovableDevice(const QByteArray& device, const QByteArray& blockDirectory) {
    if (device.isEmpty()) {
        return false;
    }
    const QByteArray flagFile =
        JoinPath(JoinPath(blockDirectory, DiskOf(device, blockDirectory)), "removable");
    return ReadSmallFile(flagFile).trimmed() == "1";
}

QByteArray LinkTargetName(const QByteArray& linkPath) {
    char target[4096];
    // readlink writes no terminating zero, so the name is built from the returned length. A link
    // to "../../sda1" gives "sda1", the form DeviceName produces; an entry that is no link gives
    // an empty name.
    const ssize_t length = ::readlink(linkPath.constData(), target, sizeof target);
    if (length <= 0) {
        return {};
    }
    return QByteArray::fromStdString(kirlet::BaseName(std::string(target, static_cast<std::size_t>(length))));
}

int HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return digit >= 'A' && digit <= 'F' ? digit - 'A' + 10 : -1;
}

// Relies on the order of the mount table, where a later mount on the same point covers the earlier
// one. The later volume takes the earlier one's place, so mount points stay unique in the list.
void KeepTopMounts(QList<Volume>& volumes, const Volume& volume) {
    for (Volume& known : volumes) {
        if (known.mountPoint == volume.mountPoint) {
            known = volume;
            return;
        }
    }
    volumes.append(volume);
}

void SortByMountPoint(QList<Volume>& volumes) {
    // The comparison decodes both names afresh each time, which is acceptable for the few volumes
    // of a system.
    std::sort(volumes.begin(), volumes.end(), [](const Volume& first, const Volume& second) {
        return NameComesBefore(first.mountPoint, second.mountPoint);
    });
}

} // namespace

QList<MountEntry> ParseMountInfo(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        MountEntry mount;
        // Lines that do not parse are dropped, among them the empty piece after the last newline.
        if (ParseMountLine(line, mount)) {
            mounts.append(mount);
        }
    }
    return mounts;
}

// Some types are dropped wherever they are mounted, the others only by their place: a tmpfs on
// /run/user/1000 or /dev/shm goes, a tmpfs on /tmp stays and is later classified as RAM, and a
// vfat stick below /run/media stays.
bool IsPseudoMount(const MountEntry& mount) {
    if (kPseudoTypes.contains(mount.fileSystemType) || PathIsWithin(mount.mountPoint, "/proc") ||
        PathIsWithin(mount.mountPoint, "/sys") || PathIsWithin(mount.mountPoint, "/dev")) {
        return true;
    }
    // The runtime areas of the system and of each session are RAM file systems below /run; sticks that
    // some systems mount below /run/media are not, and stay.
    return kRamTypes.contains(mount.fileSystemType) && PathIsWithin(mount.mountPoint, "/run");
}

QByteArray DecodeLabelEscapes(const QByteArray& escaped) {
    QByteArray decoded;
    for (qsizetype at = 0; at < escaped.size(); ++at) {
        // "MY\x20DISK" becomes "MY DISK": 2 * 16 + 0 = 32. As with mount fields, an incomplete
        // escape is copied unchanged.
        if (escaped[at] == '\\' && at + 3 < escaped.size() && escaped[at + 1] == 'x' &&
            HexDigit(escaped[at + 2]) >= 0 && HexDigit(escaped[at + 3]) >= 0) {
            decoded.append(static_cast<char>(HexDigit(escaped[at + 2]) * 16 + HexDigit(escaped[at + 3])));
            at += 3;
        } else {
            decoded.append(escaped[at]);
        }
    }
    return decoded;
}

QHash<QByteArray, QByteArray> ReadVolumeLabels(const QByteArray& labelDirectory) {
    QHash<QByteArray, QByteArray> labels;
    const std::unique_ptr<DIR, DirCloser> directory(::opendir(labelDirectory.constData()));
    // A system without the label directory simply has no labels.
    if (!directory) {
        return labels;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        // The name is copied because the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray device = LinkTargetName(JoinPath(labelDirectory, name));
        if (!device.isEmpty()) {
            labels.insert(device, DecodeLabelEscapes(name));
        }
    }
    return labels;
}

// The order of the tests decides. Network types come first, so a share is never looked up as a
// device. What is left after the optical and RAM tests goes by the disk's flag, and a source
// without a device ends as fixed.
VolumeKind ClassifyMount(const MountEntry& mount, const QByteArray& blockDirectory) {
    if (kNetworkTypes.contains(mount.fileSystemType)) {
        return VolumeKind::Network;
    }
    const QByteArray device = DeviceName(mount.source);
    // An optical drive says it is removable too, so it is recognised first.
    if (kOpticalTypes.contains(mount.fileSystemType) || device.startsWith("sr")) {
        return VolumeKind::Optical;
    }
    if (kRamTypes.contains(mount.fileSystemType)) {
        return VolumeKind::Ram;
    }
    return IsRemovableDevice(device, blockDirectory) ? VolumeKind::Removable : VolumeKind::Fixed;
}

QList<Volume> ReadVolumes(const VolumeSources& sources) {
    const QHash<QByteArray, QByteArray> labels = ReadVolumeLabels(sources.labelDirectory);
    QList<Volume> volumes;
    for (const MountEntry& mount : ParseMountInfo(ReadSmallFile(sources.mountInfoFile))) {
        if (IsPseudoMount(mount)) {
            continue;
        }
        const VolumeKind kind = ClassifyMount(mount, sources.blockDirectory);
        // A source without a device looks up the empty name, which ReadVolumeLabels does not
        // store, so its label is empty as well.
        const QByteArray label =
            kind == VolumeKind::Network ? QByteArray() : labels.value(DeviceName(mount.source));
        KeepTopMounts(volumes, Volume{mount.mountPoint, kind, mount.source, label});
    }
    // This also covers a table in which all mounts were skipped, so callers can count on at least
    // one entry.
    if (volumes.isEmpty()) {
        volumes.append(Volume{"/", VolumeKind::Fixed, {}, {}});
    }
    SortByMountPoint(volumes);
    return volumes;
}

// A removable volume shows its mount point alone even when it has a label; the kinds that reach
// the default branch show the label or say that there is none.
QString VolumeText(const Volume& volume) {
    const QString mountPoint = DisplayName(volume.mountPoint);
    switch (volume.kind) {
    case VolumeKind::Removable:
        return mountPoint;
    case VolumeKind::Network:
        return mountPoint + u' ' + DisplayName(volume.source);
    default:
        break;
    }
    if (volume.label.isEmpty()) {
        return mountPoint + QStringLiteral(" [ - no volume label - ]");
    }
    return mountPoint + QStringLiteral(" [") + DisplayName(volume.label) + u']';
}

qsizetype VolumeIndexFor(const QList<Volume>& volumes, const QByteArray& path) {
    qsizetype best = -1;
    for (qsizetype index = 0; index < volumes.size(); ++index) {
        const QByteArray& mountPoint = volumes[index].mountPoint;
        // For "/home/u" both "/" and "/home" match, and the longer one, 5 bytes against 1, wins
        // wherever it stands in the list. Testing best for -1 first keeps volumes[best] in range.
        if (PathIsWithin(path, mountPoint) &&
            (best < 0 || mountPoint.size() > volumes[best].mountPoint.size())) {
            best = index;
        }
    }
    return best;
}

} // namespace kirlet::controls
