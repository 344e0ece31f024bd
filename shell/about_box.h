#pragma once
// The About box: the program's name, version and what it converts. OK, Esc and the window's Close
// command close it; Enter in the memo stays there.

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox& ui() { return *ui_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

// Created hidden at start-up; the About button shows it.
extern TAboutBox* AboutBox;
