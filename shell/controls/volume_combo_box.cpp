/*
 * Keeps a combo box and a directory list in step. Reading the volumes fills volumes_ and then the
 * entries in the same order, so an entry's index is also its volume's index. A change of directory
 * in the list selects the volume that holds it and remembers the directory for that volume; a
 * choice by the user sends the list to the remembered directory. Entries are set with the box's
 * signals blocked, and the closed box is painted here so that long text can be fitted.
 */
#include "volume_combo_box.h"

#include "application.h"
#include "directory_list_box.h"
#include "fitted_text.h"

#include <QAbstractItemView>
#include <QFile>
#include <QIcon>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kirlet::controls {

namespace {

constexpr int kMinimumShownCharacters = 8;
// Between the picture and the text, as the style puts it.
constexpr int kIconSpacing = 4;

QString IconFileFor(VolumeKind kind) {
    switch (kind) {
    case VolumeKind::Removable:
        return QStringLiteral(":/icons/drive-removable.png");
    case VolumeKind::Network:
        return QStringLiteral(":/icons/drive-network.png");
    case VolumeKind::Optical:
        return QStringLiteral(":/icons/drive-optical.png");
    case VolumeKind::Ram:
        return QStringLiteral(":/icons/drive-ram.png");
    case VolumeKind::Fixed:
        break;
    }
    return QStringLiteral(":/icons/drive-fixed.png");
}

// A program built without its pictures still lists the volumes, only without them.
QIcon IconFor(VolumeKind kind) {
    const QString file = IconFileFor(kind);
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

} // namespace

// The reader is wrapped in a lambda because ReadVolumes has a parameter with a default, while a
// VolumeReader is called with no arguments.
VolumeComboBox::VolumeComboBox(QWidget* parent)
    : QComboBox(parent), readVolumes_([] { return ReadVolumes(); }) {
    // Entries can be long ("/media/user/KINGSTON", network shares); the popup shows them whole, while the
    // closed selector keeps the width its window gives it.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kMinimumShownCharacters);
    // activated comes from the user's choice and not from setCurrentIndex, so showing an entry
    // does not move the list.
    connect(this, &QComboBox::activated, this, &VolumeComboBox::moveToVolume);
    refreshVolumes();
}

void VolumeComboBox::setDirectoryList(DirectoryListBox* directoryList) {
    // A list that has been destroyed reads as null here, and its connections went with it.
    if (directoryList_) {
        disconnect(directoryList_, nullptr, this, nullptr);
    }
    directoryList_ = directoryList;
    if (directoryList) {
        connect(directoryList, &DirectoryListBox::directoryChanged, this, &VolumeComboBox::followDirectory);
        followDirectory(directoryList->directory());
    }
}

void VolumeComboBox::setVolumeReader(VolumeReader reader) {
    readVolumes_ = std::move(reader);
    refreshVolumes();
}

void VolumeComboBox::refreshVolumes() {
    // Taken before the volumes are replaced, since the current index belongs to the old ones.
    const QByteArray shownMountPoint =
        currentIndex() >= 0 ? volumes_[currentIndex()].mountPoint : QByteArray();
    volumes_ = readVolumes_();
    showVolumes();
    if (directoryList_) {
        followDirectory(directoryList_->directory());
        return;
    }
    for (qsizetype index = 0; index < volumes_.size(); ++index) {
        if (volumes_[index].mountPoint == shownMountPoint) {
            showEntry(static_cast<int>(index));
        }
    }
}

void VolumeComboBox::showPopup() {
    // Read first, so that the width below is measured from the new entries.
    refreshVolumes();
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void VolumeComboBox::followDirectory(const QByteArray& directory) {
    const qsizetype index = VolumeIndexFor(volumes_, directory);
    // When no volume holds the directory, nothing is remembered and the index of -1 leaves the box
    // without a selected entry.
    if (index >= 0) {
        lastDirectoryOnVolume_.insert(volumes_[index].mountPoint, directory);
    }
    showEntry(static_cast<int>(index));
}

// A refused move has been shown to the user; the entry goes back to the list's own volume.
void VolumeComboBox::moveToVolume(int index) {
    if (!directoryList_ || index < 0 || index >= volumes_.size()) {
        return;
    }
    const QByteArray& mountPoint = volumes_[index].mountPoint;
    // The first visit to a volume goes to its mount point, later ones to where the list last was
    // on it.
    const QByteArray target = lastDirectoryOnVolume_.value(mountPoint, mountPoint);
    RunGuarded([this, &target] { directoryList_->setDirectory(target); });
    followDirectory(directoryList_->directory());
}

void VolumeComboBox::showEntry(int index) {
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    setToolTip(currentText());
}

void VolumeComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The text is taken out of the option before the style draws, or the style's own copy would
    // show beneath the fitted one.
    const QString text = option.currentText;
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option); // the picture alone
    QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) {
        // A picture 16 wide moves the text's left edge by 16 + 4 = 20, before the margin of 1 on
        // each side.
        room.setLeft(room.left() + option.iconSize.width() + kIconSpacing);
    }
    room.adjust(1, 0, -1, 0);
    const FittedText fitted = FitText(text, font(), room.width());
    painter.setFont(fitted.font);
    painter.drawItemText(room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), fitted.text);
}

void VolumeComboBox::showVolumes() {
    // Clearing and refilling changes the current index several times, which listeners should not
    // see.
    const QSignalBlocker blocker(this);
    clear();
    for (const Volume& volume : volumes_) {
        addItem(IconFor(volume.kind), VolumeText(volume));
    }
    setToolTip(currentText());
}

} // namespace kirlet::controls
