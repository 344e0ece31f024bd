#pragma once
// The volume selector of a pane, what the drive selector was under DOS: one entry per mounted volume that
// holds files, with a picture of its kind. It shows the volume of its directory list's directory and
// moves that list when the user chooses another volume.

#include "directory_list_box.h"
#include "volumes.h"

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QPointer>

#include <functional>

namespace kirlet::controls {

class VolumeComboBox : public QComboBox {
    Q_OBJECT

public:
    using VolumeReader = std::function<QList<Volume>()>;

    explicit VolumeComboBox(QWidget* parent = nullptr);

    // The directory list this selector shows the volume of and moves.
    void setDirectoryList(DirectoryListBox* directoryList);
    DirectoryListBox* directoryList() const { return directoryList_; }

    // Where the volumes come from (ReadVolumes by default); reads them at once.
    void setVolumeReader(VolumeReader reader);

    // Reads the volumes again, keeping the entry of the directory list's volume.
    void refreshVolumes();

    const QList<Volume>& volumes() const { return volumes_; }

    // Volumes come and go (a stick is plugged in), so the list is read again each time it opens.
    void showPopup() override;

protected:
    // The closed selector shows the whole entry, narrowed or elided in the middle where it is long;
    // its tooltip holds the whole text.
    void paintEvent(QPaintEvent* event) override;

private:
    void followDirectory(const QByteArray& directory);
    void moveToVolume(int index);
    void showVolumes();
    void showEntry(int index);

    VolumeReader readVolumes_;
    QList<Volume> volumes_;
    QHash<QByteArray, QByteArray> lastDirectoryOnVolume_; // by mount point, for this run
    QPointer<DirectoryListBox> directoryList_;
};

} // namespace kirlet::controls
