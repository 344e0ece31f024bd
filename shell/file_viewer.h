#pragma once
// The program's own viewer: a read-only window with a file's text in a fixed-width font, the file's
// name in its title and, below, how the text was read. Ctrl+A and Ctrl+C copy, Ctrl+F finds (Enter and
// F3 find the next, Shift with them the one before), Esc closes the search and then the window.

#include "viewer_text.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FileViewer;
}

class FileViewer : public QWidget {
    Q_OBJECT

public:
    FileViewer(const QString& title, const ViewerText& text, QWidget* parent = nullptr);
    ~FileViewer() override;

    Ui::FileViewer& ui() { return *ui_; }

    // Selects the next place of what after the cursor (before it when backwards), going round past
    // the end; false, and the search field marked, where the text has none.
    bool Find(const QString& what, bool backwards);

    // Shows the search field with the focus in it.
    void OpenSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitOnScreen();
    void MarkSearch(bool found);

    std::unique_ptr<Ui::FileViewer> ui_;
};

// Reads the file at path as chosen in side and shows it in a viewer window of its own over parent,
// which it closes with. Throws kirlet::IoError when the file cannot be read.
FileViewer* OpenViewer(const QByteArray& path, ViewedSide side, QWidget* parent);
