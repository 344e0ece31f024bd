#pragma once
// The main window: a source pane on the left, a destination pane on the right, the toolbar with the
// whole-directory and About buttons, a status line, and the popup menus of the two file lists. Its
// handlers are thin: the work they start lives in the command files.

#include "recode_commands.h"
#include "viewer_text.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class QShortcut;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1& ui() { return *ui_; }
    RecodeCommands& commands() { return *commands_; }

    // Event handlers, named after their control and event.
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void N1Click();
    void N3Click();
    void N4Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void FileListBox1Enter();
    void FileListBox2Enter();
    void EscapePress();
    void F5Press();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceOnScreen();
    void LinkPanes();
    void RouteEvents();
    void Run(void (TForm1::*handler)());
    void RestoreDirectories();
    void ViewSelectedFile(const kirlet::controls::FileListBox& list, ViewedSide side);
    void ShowInViewer(const kirlet::controls::FileListBox& list, ViewedSide side);
    void EnableCommands();

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<RecodeCommands> commands_;
    QShortcut* stop_ = nullptr;   // Esc while files are converted
    QShortcut* reread_ = nullptr; // F5
    bool converting_ = false;
    QPointer<QWidget> focusBeforeConverting_;
    bool closeRequested_ = false; // while a conversion ran
};

// The program's main window, created at start-up.
extern TForm1* Form1;
